// The portable part of the file layer, over InputFile and AtomicFile.

#include "Files.h"

#include "Platform.h"
#include "SysError.h"

#include <cstring>

namespace {

// Pipes and devices have no size to trust, and some files (those under
// /proc) report 0 yet have content: read in pieces up to the limit, then
// into one buffer of the exact size.
LargeBuffer readSequential(InputFile& in, const std::filesystem::path& path, std::uint64_t limit) {
    constexpr std::size_t piece = std::size_t{1} << 20;
    std::vector<LargeBuffer> pieces;
    std::uint64_t total = 0;
    for (;;) {
        LargeBuffer next(piece);
        const std::size_t got = in.read(next.data(), piece);
        next.shrink(got);
        total += got;
        if (total > limit)
            throw SysError(SysFailure::FileTooLarge, displayName(path));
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
    const std::uint64_t size = in.sizeHint();
    if (size > limit)
        throw SysError(SysFailure::FileTooLarge, displayName(path));
    if (size == 0)
        return readSequential(in, path, limit);
    LargeBuffer bytes(static_cast<std::size_t>(size));
    // A file that shrank since we asked its size keeps what is there.
    bytes.shrink(in.read(bytes.data(), bytes.size()));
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
