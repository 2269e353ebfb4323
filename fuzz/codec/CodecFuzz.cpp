// Differential fuzzing of the codec: every code path must agree with the
// portable one, decoding must follow the documented rules, and encoding must
// round-trip. The input is used both as text to decode and as bytes to encode.

#include "Base64.h"

#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

void check(bool ok) {
    if (!ok)
        std::abort();
}

std::vector<std::uint8_t> bytesOf(const LargeBuffer& buffer) {
    return {buffer.data(), buffer.data() + buffer.size()};
}

std::vector<Base64Path> paths() {
    std::vector<Base64Path> all;
    for (auto p : {Base64Path::Scalar, Base64Path::Ssse3, Base64Path::Avx2, Base64Path::Avx512})
        if (base64PathSupported(p))
            all.push_back(p);
    return all;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::vector<Base64Path> all = paths();
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::u16string wide(text.begin(), text.end());

    selectBase64Path(Base64Path::Scalar);
    const std::vector<std::uint8_t> decoded = bytesOf(DecodeBase64(text));
    const LargeBuffer wrapped = EncodeBase64(data, std::int64_t(size));
    const LargeBuffer line = encodeBase64Line(data, std::int64_t(size));
    check(bytesOf(DecodeBase64(asText(wrapped))) == std::vector<std::uint8_t>(data, data + size));

    for (Base64Path path : all) {
        selectBase64Path(path);
        check(bytesOf(DecodeBase64(text)) == decoded);
        check(bytesOf(DecodeBase64(std::u16string_view(wide))) == decoded);
        check(asText(EncodeBase64(data, std::int64_t(size))) == asText(wrapped));
        check(asText(encodeBase64Line(data, std::int64_t(size))) == asText(line));
        // Pieces cut at an input-chosen place give the same bytes, written
        // into the rooms the decoder asks for and no more, so that
        // AddressSanitizer sees a write past the last one.
        const std::size_t cut = size ? data[0] % (size + 1) : 0;
        const auto roomFor = [](std::size_t length) {
            return std::size_t(Base64ChunkDecoder::roomFor(std::int64_t(length)));
        };
        Base64ChunkDecoder decoder;
        std::vector<std::uint8_t> pieces(roomFor(cut) + roomFor(size - cut) + roomFor(0));
        std::int64_t count = decoder.decode(text.substr(0, cut), pieces.data());
        count += decoder.decode(text.substr(cut), pieces.data() + count);
        count += decoder.finish(pieces.data() + count);
        pieces.resize(std::size_t(count));
        check(pieces == decoded);
    }
    return 0;
}
