#include "FileStreams.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace {
std::string reason(int error) {
    return std::strerror(error);
}
} // namespace

InputFile::InputFile(const std::string& path) {
    if (path == "-") {
        file_ = stdin;
        name_ = "standard input";
        return;
    }
    name_ = "'" + path + "'";
    file_ = std::fopen(path.c_str(), "rb");
    if (!file_)
        throw CliError("cannot open " + name_ + ": " + reason(errno));
    owned_ = true;
    struct stat info {};
    if (fstat(fileno(file_), &info) == 0 && S_ISDIR(info.st_mode)) {
        std::fclose(file_);
        file_ = nullptr;
        throw CliError("cannot read " + name_ + ": " + reason(EISDIR));
    }
}

InputFile::~InputFile() {
    if (owned_ && file_)
        std::fclose(file_);
}

std::size_t InputFile::readFull(char* buffer, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        const std::size_t got = std::fread(buffer + done, 1, size - done, file_);
        done += got;
        if (got == 0) {
            if (std::ferror(file_))
                throw CliError("cannot read " + name_ + ": " + reason(errno));
            break;
        }
    }
    return done;
}

std::uint64_t InputFile::sizeHint() const {
    struct stat info {};
    if (fstat(fileno(file_), &info) != 0 || !S_ISREG(info.st_mode))
        return 0;
    return static_cast<std::uint64_t>(info.st_size);
}

AtomicOutputFile::AtomicOutputFile(const std::string& path)
    : path_(path) {
    tempPath_ = path + ".XXXXXX";
    const int fd = mkstemp(tempPath_.data());
    if (fd < 0)
        throw CliError("cannot write '" + path_ + "': " + reason(errno));
    file_ = fdopen(fd, "wb");
    if (!file_) {
        const int error = errno;
        close(fd);
        fail(error);
    }
}

AtomicOutputFile::~AtomicOutputFile() {
    if (file_) {
        std::fclose(file_);
        std::remove(tempPath_.c_str());
    }
}

void AtomicOutputFile::fail(int error) {
    if (file_)
        std::fclose(file_);
    file_ = nullptr;
    std::remove(tempPath_.c_str());
    throw CliError("cannot write '" + path_ + "': " + reason(error));
}

void AtomicOutputFile::write(const void* data, std::size_t size) {
    if (size > 0 && std::fwrite(data, 1, size, file_) != size)
        fail(errno);
}

void AtomicOutputFile::commit() {
    // mkstemp makes the file private; give it the mode a new file would get.
    const mode_t mask = umask(0);
    umask(mask);
    if (std::fflush(file_) != 0 || fchmod(fileno(file_), 0666 & ~mask) != 0)
        fail(errno);
    std::FILE* file = file_;
    file_ = nullptr;
    if (std::fclose(file) != 0 || std::rename(tempPath_.c_str(), path_.c_str()) != 0) {
        const int error = errno;
        std::remove(tempPath_.c_str());
        throw CliError("cannot write '" + path_ + "': " + reason(error));
    }
}

void writeStdout(const void* data, std::size_t size) {
    if (size > 0 && std::fwrite(data, 1, size, stdout) != size)
        throw CliError("cannot write to standard output: " + reason(errno));
}

void flushStdout() {
    if (std::fflush(stdout) != 0)
        throw CliError("cannot write to standard output: " + reason(errno));
}
