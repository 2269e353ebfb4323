#include "PictureRegistry.h"

#include "BitmapPicture.h"
#include "Files.h"
#include "GifPicture.h"
#include "IconPicture.h"
#include "JpegPicture.h"
#include "PngLoader.h"
#include "TiffPicture.h"

#include <algorithm>
#include <utility>

namespace {

char lowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string lowerAscii(std::string_view text) {
    std::string lower(text);
    std::ranges::transform(lower, lower.begin(), [](char c) { return lowerAscii(c); });
    return lower;
}

// The metafile players check what they play themselves, record by record.
Picture loadMetafilePicture(std::span<const std::uint8_t> bytes, const PlatformDecoder& decode) {
    return decodeWith(decode, bytes, PictureFailure::MetafileNotValid);
}

// The platform's reader checks the size it finds against the budget.
Picture loadWebpPicture(std::span<const std::uint8_t> bytes, const PlatformDecoder& decode) {
    return decodeWith(decode, bytes, PictureFailure::WebpNotValid);
}

// The platform's renderer checks the drawing's natural size against the
// budget before it draws.
Picture loadSvgPicture(std::span<const std::uint8_t> bytes, const PlatformDecoder& decode) {
    return decodeWith(decode, bytes, PictureFailure::SvgNotValid);
}

} // namespace

void PictureRegistry::add(std::string_view extension, std::string_view description,
                          PictureLoader load) {
    formats_.push_back({lowerAscii(extension), std::string(description), std::move(load)});
}

const PictureFormat* PictureRegistry::find(std::string_view extension) const {
    const std::string wanted = lowerAscii(extension);
    const auto found = std::find_if(formats_.rbegin(), formats_.rend(),
                                    [&](const PictureFormat& f) { return f.extension == wanted; });
    return found == formats_.rend() ? nullptr : &*found;
}

PictureRegistry makePictureRegistry(const PlatformDecoders& platform) {
    // Each loader holds its own copy of the platform's decoder.
    const auto with = [](Picture (*load)(std::span<const std::uint8_t>, const PlatformDecoder&),
                         PlatformDecoder decode) {
        return [load, decode = std::move(decode)](std::span<const std::uint8_t> bytes) {
            return load(bytes, decode);
        };
    };
    PictureRegistry registry;
    // The GDI+ layer of the component pack registered PNG first; its entry is
    // kept because its description is what the open and save dialogs show.
    // (Its other entry, "All graphics" for the string "TIF;*.GIF;*.PNG", can
    // match no single extension and is left out.)
    registry.add("png", "PNG graphics from DevExpress", loadPngPicture);
    registry.add("wmf", "Metafiles", with(loadMetafilePicture, platform.metafile));
    registry.add("emf", "Enhanced Metafiles", with(loadMetafilePicture, platform.metafile));
    registry.add("ico", "Icons", with(loadIconPicture, platform.icon));
    registry.add("tiff", "TIFF Images", with(loadTiffPicture, platform.tiff));
    registry.add("tif", "TIFF Images", with(loadTiffPicture, platform.tiff));
    registry.add("bmp", "Bitmaps", with(loadBitmapPicture, platform.bitmap));
    // Formats the classic tool did not read, where the platform reads them.
    // The dialogs' filter does not name them: they come by drop, paste or
    // the command line.
    if (platform.jpeg) {
        registry.add("jpg", "JPEG Images", with(loadJpegPicture, platform.jpeg));
        registry.add("jpeg", "JPEG Images", with(loadJpegPicture, platform.jpeg));
    }
    if (platform.gif)
        registry.add("gif", "GIF Images", with(loadGifPicture, platform.gif));
    if (platform.webp)
        registry.add("webp", "WebP Images", with(loadWebpPicture, platform.webp));
    if (platform.svg)
        registry.add("svg", "SVG Drawings", with(loadSvgPicture, platform.svg));
    registry.add("png", "Portable Network Graphics", loadPngPicture);
    return registry;
}

std::string pictureExtension(const std::filesystem::path& fileName) {
    // The last component as the system separates folders: on Linux '\' is an
    // ordinary character of a name, on Windows it separates folders like '/'.
    const std::string name = pathToUtf8(fileName.filename());
    const auto dot = name.rfind('.');
    return dot == std::string::npos ? std::string() : name.substr(dot + 1);
}
