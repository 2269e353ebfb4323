#pragma once

// Files as the commands need them: a whole file in one exactly sized buffer,
// a file or standard input read in pieces, and files written whole or not at
// all. Every failure is a SysError with the system's reason.

#include "LargeBuffer.h"
#include "SysError.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The whole file, read once, in a buffer of exactly its size. Pipes and
// devices, and files that report no size, are read in pieces up to the
// limit. A file that shrinks while it is read yields the bytes that were
// there. Throws SysError: CannotOpen (also for a folder), FileTooLarge
// (above `limit`, before reading), ReadFailed, OutOfMemory.
LargeBuffer readWholeFile(const std::filesystem::path& path,
                          std::uint64_t limit = maxWholeFileBytes);

class InputFile;

// What is left of `in`, after the `head` bytes the caller read from it
// already, with them in front, read as readWholeFile reads. Throws SysError:
// FileTooLarge naming `name` (above `limit` bytes in all, before reading
// where the size is known), ReadFailed, OutOfMemory.
LargeBuffer readRest(InputFile& in, std::span<const std::uint8_t> head, std::uint64_t limit,
                     const std::string& name = {});

// A file, or standard input, read front to back.
class InputFile {
public:
    // Throws SysError(CannotOpen).
    explicit InputFile(const std::filesystem::path& path);
    static InputFile standardInput();
    ~InputFile();
    InputFile(InputFile&& other) noexcept;
    InputFile& operator=(InputFile&&) = delete;
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    // Fills `buffer` with up to `size` bytes, fewer only at the end of the
    // input. Throws SysError(ReadFailed) with the reason.
    std::size_t read(void* buffer, std::size_t size);
    // The size of a regular file, 0 for anything else (a pipe, a terminal):
    // a hint for sizing buffers, never a limit.
    std::uint64_t sizeHint() const;

private:
    InputFile() = default;
    std::intptr_t handle_ = -1;
    bool owned_ = false;
};

// Writes a new file beside the target and puts it in the target's place on
// commit(), so that the target holds either its old bytes or all the new
// ones. A target that is a symbolic link is written through: the link stays
// and its target is replaced. A replaced file keeps its permission bits; a
// new file gets the ones the user's umask allows. Without commit() nothing
// changes. Every failure throws SysError(CannotCreate) naming `path`.
class AtomicFile {
public:
    explicit AtomicFile(const std::filesystem::path& path);
    ~AtomicFile();
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    void write(const void* data, std::size_t size);
    void commit();

private:
    [[noreturn]] void fail(int error);
    void discard() noexcept;

    std::filesystem::path path_;   // as the caller named it, for messages
    std::filesystem::path target_; // the file that gets replaced
    std::filesystem::path temp_;
    std::intptr_t handle_ = -1;
};

void writeFileAtomically(const std::filesystem::path& path, std::span<const std::uint8_t> bytes);

// Standard output in binary mode: no byte is translated on any system.
// Throws SysError(WriteFailed) with the reason.
void writeStandardOutput(const void* data, std::size_t size);
void flushStandardOutput();
// Puts standard input and output into binary mode where the system has a
// text mode; call once at start-up.
void useBinaryStandardStreams();

// File names travel as UTF-8 between the layers; these convert at the edge.
std::filesystem::path pathFromUtf8(std::string_view name);
std::string pathToUtf8(const std::filesystem::path& path);
// The name users see in messages: absolute, in the system's own form.
std::string displayName(const std::filesystem::path& path);
// The program's arguments in UTF-8, without the program's name.
std::vector<std::string> commandLineArguments(int argc, char** argv);
