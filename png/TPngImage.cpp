#include "TPngImage.h"

#include "Files.h"
#include "PngReader.h"
#include "PngRgba.h"
#include "PngWriter.h"
#include "SysError.h"

#include <algorithm>
#include <cstring>
#include <istream>
#include <iterator>
#include <limits>
#include <ostream>

TPngImage::TPngImage() = default;

TPngImage TPngImage::fromRgba8(std::uint32_t width, std::uint32_t height,
                               const std::uint8_t* pixels, std::size_t stride) {
    if (width > 65535 || height > 65535)
        throw PngError(PngFailure::SizeTooLarge);
    const std::uint64_t rowBytes = std::uint64_t{width} * 4;
    if (rowBytes * height > maxPixelBytes)
        throw PngError(PngFailure::TooManyPixels);
    TPngImage picture;
    picture.header_ = {width, height, 8, png::Rgba, 0, 0, 0};
    picture.stride_ = static_cast<std::size_t>(rowBytes) + 1;
    picture.pixels_ = ByteBuffer(picture.stride_ * height);
    for (std::uint32_t y = 0; y < height; ++y)
        std::memcpy(picture.pixels_.data() + std::size_t{y} * picture.stride_ + 1,
                    pixels + std::size_t{y} * stride, static_cast<std::size_t>(rowBytes));
    picture.chunks_.push_back({"IDAT", {}});
    return picture;
}

void TPngImage::loadFromMemory(std::span<const std::uint8_t> bytes) {
    *this = PngReader(bytes).read();
}

void TPngImage::loadFromScratch(std::span<std::uint8_t> bytes) {
    *this = PngReader(bytes, PngReader::Scratch{}).read();
}

void TPngImage::loadFromStream(std::istream& in) {
    std::vector<std::uint8_t> bytes;
    char buffer[1 << 16];
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
        const auto* p = reinterpret_cast<const std::uint8_t*>(buffer);
        bytes.insert(bytes.end(), p, p + in.gcount());
    }
    if (in.bad())
        throw SysError(SysFailure::ReadFailed);
    loadFromMemory(bytes);
}

void TPngImage::loadFromFile(const std::filesystem::path& path) {
    // No limit of its own: the reader refuses pictures too large to hold.
    LargeBuffer bytes = readWholeFile(path, std::numeric_limits<std::uint64_t>::max());
    loadFromScratch({bytes.data(), bytes.size()});
}

std::vector<std::uint8_t> TPngImage::saveToMemory() const {
    if (empty())
        throw PngError(PngFailure::EmptyImage);
    std::vector<std::uint8_t> out;
    PngWriter(*this).write([&out](const std::uint8_t* data, std::size_t size) {
        out.insert(out.end(), data, data + size);
    });
    return out;
}

void TPngImage::saveToStream(std::ostream& out) const {
    if (empty())
        throw PngError(PngFailure::EmptyImage);
    PngWriter(*this).write([&out](const std::uint8_t* data, std::size_t size) {
        if (!out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size)))
            throw SysError(SysFailure::WriteFailed);
    });
}

void TPngImage::saveToFile(const std::filesystem::path& path) const {
    if (empty())
        throw PngError(PngFailure::EmptyImage);
    AtomicFile file(path);
    PngWriter(*this).write(
        [&file](const std::uint8_t* data, std::size_t size) { file.write(data, size); });
    file.commit();
}

// ---- pixels as RGBA ---------------------------------------------------------

namespace {

inline std::uint16_t sampleAt(const std::uint8_t* row, std::uint32_t i, int depth) {
    switch (depth) {
    case 16:
        return static_cast<std::uint16_t>(row[2 * i] << 8 | row[2 * i + 1]);
    case 8:
        return row[i];
    default: {
        const std::size_t bit = std::size_t{i} * depth;
        return static_cast<std::uint16_t>((row[bit / 8] >> (8 - depth - bit % 8)) &
                                          ((1u << depth) - 1));
    }
    }
}

} // namespace

// Calls emit(x, r, g, b, a) with 16-bit values for every pixel of row y.
template <class Emit>
static void forEachPixel(const png::Header& h, const std::uint8_t* row,
                         const std::vector<std::uint8_t>& palette,
                         const std::vector<std::uint8_t>& paletteAlpha, bool keyed,
                         const std::uint16_t* key, Emit emit) {
    const int d = h.bitDepth;
    const std::uint32_t scale = 65535u / ((1u << d) - 1u);
    const std::size_t entries = palette.size() / 3;
    for (std::uint32_t x = 0; x < h.width; ++x) {
        switch (h.colorType) {
        case png::Gray: {
            const std::uint16_t g = sampleAt(row, x, d);
            const std::uint32_t v = g * scale;
            emit(x, v, v, v, keyed && g == key[0] ? 0u : 65535u);
            break;
        }
        case png::Rgb: {
            const std::uint16_t r = sampleAt(row, 3 * x, d), g = sampleAt(row, 3 * x + 1, d),
                                b = sampleAt(row, 3 * x + 2, d);
            const bool clear = keyed && r == key[0] && g == key[1] && b == key[2];
            emit(x, r * scale, g * scale, b * scale, clear ? 0u : 65535u);
            break;
        }
        case png::Palette: {
            const std::uint16_t i = sampleAt(row, x, d);
            const std::uint32_t a = i < paletteAlpha.size() ? paletteAlpha[i] * 257u : 65535u;
            if (i < entries)
                emit(x, palette[3 * i] * 257u, palette[3 * i + 1] * 257u, palette[3 * i + 2] * 257u,
                     a);
            else
                emit(x, 0u, 0u, 0u, 65535u); // beyond the palette: opaque black
            break;
        }
        case png::GrayAlpha: {
            const std::uint32_t v = sampleAt(row, 2 * x, d) * scale;
            emit(x, v, v, v, sampleAt(row, 2 * x + 1, d) * scale);
            break;
        }
        default:
            emit(x, sampleAt(row, 4 * x, d) * scale, sampleAt(row, 4 * x + 1, d) * scale,
                 sampleAt(row, 4 * x + 2, d) * scale, sampleAt(row, 4 * x + 3, d) * scale);
            break;
        }
    }
}

void TPngImage::toRgba8(std::uint8_t* out, std::size_t stride, png::RgbaPath path) const {
    if (empty())
        return;
    png::RgbaSource source;
    source.header = header_;
    source.pixels = pixels_.data() + 1;
    source.stride = stride_;
    source.palette = palette_.data();
    source.paletteBytes = palette_.size();
    source.paletteAlpha = paletteAlpha_.data();
    source.paletteAlphaBytes = paletteAlpha_.size();
    source.keyed = hasTransparentColor_;
    std::copy(std::begin(transparent_), std::end(transparent_), source.key);
    png::toRgba8(source, out, stride, path);
}

std::vector<std::uint8_t> TPngImage::toRgba8() const {
    std::vector<std::uint8_t> out(std::size_t{header_.width} * header_.height * 4);
    toRgba8(out.data(), std::size_t{header_.width} * 4);
    return out;
}

std::vector<std::uint16_t> TPngImage::toRgba16() const {
    std::vector<std::uint16_t> out(std::size_t{header_.width} * header_.height * 4);
    for (std::uint32_t y = 0; y < header_.height; ++y) {
        std::uint16_t* dst = out.data() + std::size_t{y} * header_.width * 4;
        forEachPixel(header_, row(y), palette_, paletteAlpha_, hasTransparentColor_, transparent_,
                     [dst](std::uint32_t x, std::uint32_t r, std::uint32_t g, std::uint32_t b,
                           std::uint32_t a) {
                         std::uint16_t* p = dst + 4 * std::size_t{x};
                         p[0] = static_cast<std::uint16_t>(r);
                         p[1] = static_cast<std::uint16_t>(g);
                         p[2] = static_cast<std::uint16_t>(b);
                         p[3] = static_cast<std::uint16_t>(a);
                     });
    }
    return out;
}
