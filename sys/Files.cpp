// The portable part of the file layer, over InputFile and AtomicFile.

#include "Files.h"

#include "Platform.h"
#include "SysError.h"

#include <cstring>

namespace {

// Pipes and devices have no size to trust, and some files (those under
// /proc) report 0 yet have content: read in pieces up to the limit, then
// into one buffer of the exact size.
LargeBuffer readSequential(InputFile& in, std::span<const std::uint8_t> head, std::uint64_t limit,
                           const std::string& name) {
    constexpr std::size_t piece = std::size_t{1} << 20;
    std::vector<LargeBuffer> pieces;
    pieces.emplace_back(head.size());
    if (!head.empty())
        std::memcpy(pieces[0].data(), head.data(), head.size());
    std::uint64_t total = head.size();
    if (total > limit)
        throw SysError(SysFailure::FileTooLarge, name);
    for (;;) {
        LargeBuffer next(piece);
        const std::size_t got = in.read(next.data(), piece);
        next.shrink(got);
        total += got;
        if (total > limit)
            throw SysError(SysFailure::FileTooLarge, name);
        pieces.push_back(std::move(next));
        if (got < piece)
            break;
    }
    LargeBuffer whole(static_cast<std::size_t>(total));
    std::size_t at = 0;
    for (const LargeBuffer& p : pieces) {
        if (!p.empty())
            std::memcpy(whole.data() + at, p.data(), p.size());
        at += p.size();
    }
    return whole;
}

} // namespace

LargeBuffer readWholeFile(const std::filesystem::path& path, std::uint64_t limit) {
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec))
        throw SysError(SysFailure::CannotOpen, displayName(path),
                       systemReason(sysplatform::folderError()));
    InputFile in(path);
    return readRest(in, {}, limit, displayName(path));
}

LargeBuffer readRest(InputFile& in, std::span<const std::uint8_t> head, std::uint64_t limit,
                     const std::string& name) {
    const std::uint64_t size = in.sizeHint();
    if (size > limit)
        throw SysError(SysFailure::FileTooLarge, name);
    if (size <= head.size())
        return readSequential(in, head, limit, name);
    LargeBuffer bytes(static_cast<std::size_t>(size));
    if (!head.empty())
        std::memcpy(bytes.data(), head.data(), head.size());
    // A file that shrank since we asked its size keeps what is there.
    bytes.shrink(head.size() + in.read(bytes.data() + head.size(), bytes.size() - head.size()));
    return bytes;
}

void writeFileAtomically(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
    AtomicFile file(path);
    file.write(bytes.data(), bytes.size());
    file.commit();
}

std::string displayName(const std::filesystem::path& path) {
    std::error_code ec;
    const std::filesystem::path full = std::filesystem::absolute(path, ec);
    return pathToUtf8(ec ? path : full.lexically_normal());
}
