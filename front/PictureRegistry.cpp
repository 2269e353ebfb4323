#include "PictureRegistry.h"

#include "BitmapPicture.h"
#include "Files.h"
#include "IconPicture.h"
#include "PngLoader.h"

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
    const auto refusing = [](PlatformDecoder decode, PictureFailure notValid) {
        return [decode = std::move(decode), notValid](std::span<const std::uint8_t> bytes) {
            return decodeWith(decode, bytes, notValid);
        };
    };
    PictureRegistry registry;
    // The GDI+ layer of the component pack registered PNG first; its entry is
    // kept because its description is what the open and save dialogs show.
    // (Its other entry, "All graphics" for the string "TIF;*.GIF;*.PNG", can
    // match no single extension and is left out.)
    registry.add("png", "PNG graphics from DevExpress", loadPngPicture);
    registry.add("wmf", "Metafiles", refusing(platform.metafile, PictureFailure::MetafileNotValid));
    registry.add("emf", "Enhanced Metafiles",
                 refusing(platform.metafile, PictureFailure::MetafileNotValid));
    registry.add("ico", "Icons", [decode = platform.icon](std::span<const std::uint8_t> bytes) {
        return loadIconPicture(bytes, decode);
    });
    registry.add("tiff", "TIFF Images", refusing(platform.tiff, PictureFailure::TiffNotValid));
    registry.add("tif", "TIFF Images", refusing(platform.tiff, PictureFailure::TiffNotValid));
    registry.add("bmp", "Bitmaps", [decode = platform.bitmap](std::span<const std::uint8_t> bytes) {
        return loadBitmapPicture(bytes, decode);
    });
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
