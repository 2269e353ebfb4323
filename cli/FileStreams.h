#pragma once

// Files for the command-line tool: input read in bounded pieces from a file or
// standard input, and output files that appear whole or not at all.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string>

// An error whose text is the whole message shown to the user.
class CliError : public std::runtime_error {
public:
    explicit CliError(const std::string& message, int exitCode = 1)
        : std::runtime_error(message)
        , exitCode_(exitCode) {}
    int exitCode() const { return exitCode_; }

private:
    int exitCode_;
};

// Reads a file, or standard input for "-".
class InputFile {
public:
    explicit InputFile(const std::string& path);
    ~InputFile();
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    // Fills buffer with up to size bytes, fewer only at the end of the input.
    std::size_t readFull(char* buffer, std::size_t size);
    // The size of a regular file, 0 for anything else (a pipe, a terminal):
    // a hint for sizing buffers, never a limit.
    std::uint64_t sizeHint() const;
    const std::string& name() const { return name_; }

private:
    std::FILE* file_ = nullptr;
    bool owned_ = false;
    std::string name_;
};

// Writes to a temporary file beside the target and renames it over the target
// on commit(); without commit() the temporary file is removed.
class AtomicOutputFile {
public:
    explicit AtomicOutputFile(const std::string& path);
    ~AtomicOutputFile();
    AtomicOutputFile(const AtomicOutputFile&) = delete;
    AtomicOutputFile& operator=(const AtomicOutputFile&) = delete;

    void write(const void* data, std::size_t size);
    void commit();

private:
    [[noreturn]] void fail(int error);

    std::string path_;
    std::string tempPath_;
    std::FILE* file_ = nullptr;
};

// Writes to standard output, reporting a failed write.
void writeStdout(const void* data, std::size_t size);
void flushStdout();
