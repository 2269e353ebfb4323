// The picture formats without a toolkit: the registry with a scripted set of
// platform decoders, so that every test sees which decoder got which bytes,
// and our own PNG loader. Runs under Wine too.

#include "PictureRegistry.h"
#include "Files.h"
#include "JpegPicture.h"
#include "PictureFile.h"
#include "PictureLimits.h"

#include "TestData.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

using Bytes = std::vector<std::uint8_t>;

Bytes fixture(const char* name) {
    return testdata::readFile(testdata::ownDir() / "graphics" / name);
}

LargeBuffer bufferOf(const Bytes& bytes) {
    LargeBuffer buffer(bytes.size());
    if (!bytes.empty())
        std::memcpy(buffer.data(), bytes.data(), bytes.size());
    return buffer;
}

Bytes bytesOf(const LargeBuffer& buffer) {
    return {buffer.data(), buffer.data() + buffer.size()};
}

Bytes rgbaOf(const Picture& picture) {
    Bytes rgba;
    for (std::uint32_t y = 0; y < picture.height(); ++y)
        rgba.insert(rgba.end(), picture.row(y), picture.row(y) + picture.width() * 4);
    return rgba;
}

// A platform that records which decoder got which bytes and answers what the
// test tells it: by default a gray picture of 2 x 1 pixels.
struct ScriptedPlatform {
    std::vector<std::string> calls;
    Bytes lastBytes;
    Picture answer;
    std::string failure; // when set, the decoder throws this instead

    ScriptedPlatform() {
        static const std::uint8_t gray[] = {10, 200};
        answer = Picture(2, 1, 2, PixelFormat::Gray8, gray, nullptr);
    }

    PlatformDecoder decoder(const char* name) {
        return [this, name](std::span<const std::uint8_t> bytes) {
            calls.emplace_back(name);
            lastBytes.assign(bytes.begin(), bytes.end());
            if (!failure.empty())
                throw std::runtime_error(failure);
            return answer;
        };
    }

    PlatformDecoders decoders() {
        return {decoder("metafile"), decoder("icon"), decoder("tiff"), decoder("bitmap")};
    }
};

const Bytes GrayAsRgba = {10, 10, 10, 255, 200, 200, 200, 255};

// small.png and small.bmp: red, green, blue over white, black and slate.
const Bytes SmallRgba = {255, 0,   0,   255, 0, 255, 0, 255, 0,  0,  255, 255,
                         255, 255, 255, 255, 0, 0,   0, 255, 10, 20, 30,  255};

class TempDir {
public:
    TempDir() {
        const std::string name = "pngb64-pictures-" + std::to_string(std::random_device()());
        path_ = fs::absolute(fs::temp_directory_path() / name).lexically_normal();
        fs::create_directories(path_);
    }
    ~TempDir() {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    // `utf8Name` inside the folder, written with `bytes` unless nullptr.
    fs::path file(const char* utf8Name, const Bytes* bytes = nullptr) const {
        const fs::path path = path_ / pathFromUtf8(utf8Name);
        if (bytes) {
            std::ofstream out(path, std::ios::binary);
            out.write(reinterpret_cast<const char*>(bytes->data()),
                      static_cast<std::streamsize>(bytes->size()));
        }
        return path;
    }

private:
    fs::path path_;
};

class PictureLoading : public testing::Test {
protected:
    ScriptedPlatform platform;
    PictureRegistry registry = makePictureRegistry(platform.decoders());
    TempDir dir;

    std::string messageOfBytes(const Bytes& bytes, const char* extension) {
        try {
            loadPictureBytes(bufferOf(bytes), extension, registry);
        } catch (const std::exception& e) {
            return e.what();
        }
        return "loaded without error";
    }

    std::string messageOfFile(const fs::path& path) {
        try {
            loadPictureFile(path, registry);
        } catch (const std::exception& e) {
            return e.what();
        }
        return "loaded without error";
    }
};

TEST_F(PictureLoading, FormatsInTheirOrderWithTheLaterPngEntryWinning) {
    std::string seen;
    for (const PictureFormat& f : registry.formats())
        seen += (seen.empty() ? "" : "|") + f.extension + '=' + f.description;
    EXPECT_EQ(seen,
              "png=PNG graphics from DevExpress|wmf=Metafiles|emf=Enhanced Metafiles|ico=Icons|"
              "tiff=TIFF Images|tif=TIFF Images|bmp=Bitmaps|png=Portable Network Graphics");
    const struct {
        const char* extension;
        const char* description; // nullptr: no format
    } cases[] = {{"png", "Portable Network Graphics"},
                 {"PNG", "Portable Network Graphics"},
                 {"BmP", "Bitmaps"},
                 {"TIFF", "TIFF Images"},
                 {"Tif", "TIFF Images"},
                 {"eMf", "Enhanced Metafiles"},
                 {"jpg", nullptr},
                 {"png ", nullptr},
                 {".png", nullptr},
                 {"", nullptr}};
    for (const auto& c : cases) {
        const PictureFormat* format = registry.find(c.extension);
        if (c.description) {
            ASSERT_NE(format, nullptr) << c.extension;
            EXPECT_EQ(format->description, c.description) << c.extension;
        } else {
            EXPECT_EQ(format, nullptr) << c.extension;
        }
    }
}

TEST(PictureRegistry, LaterEntryWinsWhateverTheCase) {
    const auto sized = [](std::uint32_t width) {
        return [width](std::span<const std::uint8_t>) {
            return Picture::fromRgba(width, 1, LargeBuffer(std::size_t{width} * 4));
        };
    };
    PictureRegistry registry;
    registry.add("Abc", "first", sized(1));
    registry.add("aBC", "second", sized(2));
    registry.add("other", "third", sized(3));
    ASSERT_NE(registry.find("ABC"), nullptr);
    EXPECT_EQ(registry.find("ABC")->description, "second");
    EXPECT_EQ(registry.find("abc")->extension, "abc");
    EXPECT_EQ(registry.find("abc")->load({}).width(), 2U);
    EXPECT_EQ(registry.find("OTHER")->load({}).width(), 3U);
}

// Each extension reaches its platform decoder with the file's bytes (an icon
// with the one entry chosen), and what the decoder gives comes back as RGBA.
TEST_F(PictureLoading, EachFormatReachesItsDecoder) {
    const Bytes anything = {1, 2, 3, 4, 5};
    const struct {
        const char* extension;
        Bytes bytes;
        const char* decoder;
        const char* description;
    } cases[] = {
        {"wmf", anything, "metafile", "Metafiles"},
        {"EMF", anything, "metafile", "Enhanced Metafiles"},
        {"tif", anything, "tiff", "TIFF Images"},
        {"Tiff", anything, "tiff", "TIFF Images"},
        {"bmp", fixture("small.bmp"), "bitmap", "Bitmaps"},
        {"ico", fixture("several.ico"), "icon", "Icons"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.extension);
        platform.calls.clear();
        const LoadedPicture loaded = loadPictureBytes(bufferOf(c.bytes), c.extension, registry);
        EXPECT_EQ(platform.calls, std::vector<std::string>{c.decoder});
        if (std::string(c.decoder) != "icon") {
            EXPECT_EQ(platform.lastBytes, c.bytes);
        }
        EXPECT_EQ(bytesOf(loaded.bytes), c.bytes) << "the bytes encoded are the bytes given";
        EXPECT_EQ(loaded.description, c.description);
        ASSERT_EQ(loaded.picture.format(), PixelFormat::Rgba8);
        EXPECT_EQ(loaded.picture.width(), 2U);
        EXPECT_EQ(rgbaOf(loaded.picture), GrayAsRgba);
    }
}

// The decoder gets a file of the chosen entry alone: the 32 x 32 entry with
// the most colours (the third of four), its data right after the directory.
TEST_F(PictureLoading, IconDecoderGetsTheChosenEntryAlone) {
    const Bytes icon = fixture("several.ico");
    loadPictureBytes(bufferOf(icon), "ico", registry);
    const Bytes& single = platform.lastBytes;
    ASSERT_GT(single.size(), 22U);
    const Bytes header(single.begin(), single.begin() + 6);
    EXPECT_EQ(header, (Bytes{0, 0, 1, 0, 1, 0})) << "an icon directory of one entry";
    const std::size_t entry = 6 + 2 * 16;
    EXPECT_EQ(Bytes(single.begin() + 6, single.begin() + 18),
              Bytes(icon.begin() + entry, icon.begin() + entry + 12));
    EXPECT_EQ(Bytes(single.begin() + 18, single.begin() + 22), (Bytes{22, 0, 0, 0}));
    const std::size_t size = icon[entry + 8] | icon[entry + 9] << 8;
    const std::size_t offset = icon[entry + 12] | icon[entry + 13] << 8;
    EXPECT_EQ(Bytes(single.begin() + 22, single.end()),
              Bytes(icon.begin() + offset, icon.begin() + offset + size));
}

TEST_F(PictureLoading, NothingReadableFromTheDecoderIsTheFormatsOwnError) {
    platform.answer = Picture();
    const struct {
        const char* extension;
        Bytes bytes;
        const char* message;
    } cases[] = {
        {"wmf", {1, 2, 3}, "Metafile is not valid"},
        {"emf", {1, 2, 3}, "Metafile is not valid"},
        {"tiff", {1, 2, 3}, "TIFF image is not valid"},
        {"bmp", fixture("small.bmp"), "Bitmap image is not valid"},
        {"ico", fixture("several.ico"), "Icon image is not valid"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(messageOfBytes(c.bytes, c.extension), c.message) << c.extension;
}

TEST_F(PictureLoading, DecodersOwnErrorReachesTheCaller) {
    platform.failure = "TIFF images cannot be read here";
    EXPECT_EQ(messageOfBytes({1, 2, 3}, "tif"), "TIFF images cannot be read here");
}

// Bytes with their first `at` bytes kept, or `patch` written at `at`.
Bytes cut(Bytes bytes, std::size_t at) {
    bytes.resize(at);
    return bytes;
}

Bytes patched(Bytes bytes, std::size_t at, const Bytes& patch) {
    std::copy(patch.begin(), patch.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
    return bytes;
}

// Where the data of an icon's entry starts.
std::size_t entryData(const Bytes& icon, std::size_t index) {
    const std::size_t at = 6 + index * 16 + 12;
    return icon[at] | icon[at + 1] << 8 | icon[at + 2] << 16;
}

void put(Bytes& bytes, std::uint64_t value, int size, bool bigEndian) {
    for (int i = 0; i < size; ++i) {
        const int shift = bigEndian ? 8 * (size - 1 - i) : 8 * i;
        bytes.push_back(static_cast<std::uint8_t>(value >> shift));
    }
}

enum TiffType : std::uint16_t { Short = 3, Long = 4, Long8 = 16 };

// A TIFF file (BigTIFF when `big`) whose first directory declares only a
// width and a height, both of `type`.
Bytes tiffDeclaring(bool bigEndian, bool big, TiffType type, std::uint64_t width,
                    std::uint64_t height) {
    Bytes tiff = bigEndian ? Bytes{'M', 'M'} : Bytes{'I', 'I'};
    const int offsetSize = big ? 8 : 4;
    put(tiff, big ? 43 : 42, 2, bigEndian);
    if (big) {
        put(tiff, 8, 2, bigEndian);
        put(tiff, 0, 2, bigEndian);
    }
    put(tiff, tiff.size() + offsetSize, offsetSize, bigEndian);
    put(tiff, 2, big ? 8 : 2, bigEndian);
    const int valueSize = type == Short ? 2 : type == Long ? 4 : 8;
    for (const auto& [tag, value] : {std::pair{256, width}, std::pair{257, height}}) {
        put(tiff, tag, 2, bigEndian);
        put(tiff, type, 2, bigEndian);
        put(tiff, 1, offsetSize, bigEndian);
        put(tiff, value, valueSize, bigEndian); // left-justified in the value field
        put(tiff, 0, offsetSize - valueSize, bigEndian);
    }
    put(tiff, 0, offsetSize, bigEndian); // no further page
    return tiff;
}

// Our checks refuse these before the platform's decoder sees a byte.
TEST_F(PictureLoading, LimitsAndHeadersAreCheckedBeforeDecoding) {
    const Bytes bmp = fixture("small.bmp");
    const Bytes pngIcon = fixture("png-entry.ico"); // the 256 x 256 PNG entry is chosen
    const Bytes dibIcon = fixture("several.ico");   // the 32 x 32 bitmap entry is chosen
    const char* const tooLarge =
        "Picture is too large to show: 40000 x 40000 pixels need more than 1 GiB of memory";
    const Bytes width40000 = {0x40, 0x9c, 0, 0};
    const Bytes height80000 = {0x80, 0x38, 0x01, 0}; // colour rows and mask rows
    const struct {
        const char* name;
        Bytes bytes;
        const char* extension;
        const char* message;
    } cases[] = {
        {"BitmapCutShort", fixture("truncated.bmp"), "bmp", "Stream read error"},
        {"BitmapShorterThanItsHeader", cut(bmp, 5), "bmp", "Stream read error"},
        {"BitmapWithImpossibleDepth", fixture("bad-depth.bmp"), "bmp", "Bitmap image is not valid"},
        {"PngUnderBitmapName", fixture("small.png"), "bmp", "Bitmap image is not valid"},
        {"BitmapClaimingTooManyPixels", patched(bmp, 18, {0x40, 0x9c, 0, 0, 0x40, 0x9c, 0, 0}),
         "bmp", tooLarge},
        {"BitmapTopDownClaimingTooManyPixels",
         patched(bmp, 18, {0x40, 0x9c, 0, 0, 0xc0, 0x63, 0xff, 0xff}), "bmp", tooLarge},
        {"IconWithoutUsableEntry", fixture("garbage.ico"), "ico", "Icon image is not valid"},
        {"EmptyIcon", {}, "ico", "Icon image is not valid"},
        {"IconPngEntryClaimingTooManyPixels",
         patched(pngIcon, entryData(pngIcon, 1) + 16, {0, 0, 0x9c, 0x40, 0, 0, 0x9c, 0x40}), "ico",
         tooLarge},
        {"IconBitmapEntryClaimingTooManyPixels",
         patched(patched(dibIcon, entryData(dibIcon, 2) + 4, width40000), entryData(dibIcon, 2) + 8,
                 height80000),
         "ico", tooLarge},
        {"TiffClaimingTooManyPixels", tiffDeclaring(false, false, Long, 40000, 40000), "tif",
         tooLarge},
        {"TiffInMotorolaOrderClaimingTooManyPixels",
         tiffDeclaring(true, false, Short, 40000, 40000), "tiff", tooLarge},
        {"TiffOneRowOverTheBudget", tiffDeclaring(false, false, Long, 16384, 16385), "tif",
         "Picture is too large to show: 16384 x 16385 pixels need more than 1 GiB of memory"},
        {"BigTiffClaimingMorePixelsThan64BitsHold",
         tiffDeclaring(true, true, Long8, std::uint64_t{1} << 40, std::uint64_t{1} << 40), "tif",
         "Picture is too large to show: 1099511627776 x 1099511627776 pixels need more than "
         "1 GiB of memory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        platform.calls.clear();
        EXPECT_EQ(messageOfBytes(c.bytes, c.extension), c.message);
        EXPECT_TRUE(platform.calls.empty())
            << "reached the " << platform.calls.front() << " decoder";
    }
}

// Sizes within the budget, or a directory we cannot read, are the decoder's
// to judge.
TEST_F(PictureLoading, TiffWithinTheBudgetOrUnreadableReachesTheDecoder) {
    const struct {
        const char* name;
        Bytes bytes;
    } cases[] = {
        {"LargestWithinTheBudget", tiffDeclaring(false, false, Long, 16384, 16384)},
        {"BigTiffWithinTheBudget", tiffDeclaring(false, true, Long8, 1, std::uint64_t{1} << 28)},
        {"DirectoryCutShort", cut(tiffDeclaring(false, false, Long, 40000, 40000), 20)},
        {"DirectoryOutsideTheFile",
         patched(tiffDeclaring(false, false, Long, 40000, 40000), 4, {0xff, 0xff, 0xff, 0x7f})},
        {"SizeOfUnknownType", patched(tiffDeclaring(false, false, Long, 40000, 40000), 12, {7})},
        {"NoTiffAtAll", {'G', 'I', 'F', '8', '9', 'a', 0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        platform.calls.clear();
        EXPECT_EQ(messageOfBytes(c.bytes, "tif"), "loaded without error");
        EXPECT_EQ(platform.calls, std::vector<std::string>{"tiff"});
    }
}

// A platform that reads the formats the classic tool did not.
class PhotoLoading : public PictureLoading {
protected:
    PhotoLoading() {
        PlatformDecoders decoders = platform.decoders();
        decoders.jpeg = platform.decoder("jpeg");
        decoders.gif = platform.decoder("gif");
        decoders.webp = platform.decoder("webp");
        decoders.svg = platform.decoder("svg");
        registry = makePictureRegistry(decoders);
    }
};

TEST_F(PhotoLoading, EachFormatReachesItsDecoderAndNamesItsOwnFailure) {
    std::string seen;
    for (const PictureFormat& f : registry.formats())
        seen += (seen.empty() ? "" : "|") + f.extension;
    EXPECT_EQ(seen, "png|wmf|emf|ico|tiff|tif|bmp|jpg|jpeg|gif|webp|svg|png");
    const struct {
        const char* extension;
        const char* decoder;
        const char* message;
    } cases[] = {
        {"JPG", "jpeg", "JPEG image is not valid"}, {"jpeg", "jpeg", "JPEG image is not valid"},
        {"gif", "gif", "GIF image is not valid"},   {"webp", "webp", "WebP image is not valid"},
        {"svg", "svg", "SVG drawing is not valid"},
    };
    const Picture gray = platform.answer;
    for (const auto& c : cases) {
        platform.calls.clear();
        platform.answer = gray;
        EXPECT_EQ(messageOfBytes({1, 2, 3}, c.extension), "loaded without error");
        platform.answer = Picture();
        EXPECT_EQ(messageOfBytes({1, 2, 3}, c.extension), c.message);
        EXPECT_EQ(platform.calls, (std::vector<std::string>{c.decoder, c.decoder}));
    }
}

// The Exif orientation is ours to apply: the decoder gives the rows as stored.
TEST_F(PhotoLoading, JpegIsTurnedByItsExifOrientation) {
    const LoadedPicture loaded =
        loadPictureBytes(bufferOf(fixture("orient6.jpg")), "jpg", registry);
    EXPECT_EQ(loaded.picture.width(), 1U);
    EXPECT_EQ(loaded.picture.height(), 2U);
    EXPECT_EQ(rgbaOf(loaded.picture), GrayAsRgba) << "the left pixel on top";
    EXPECT_EQ(jpegOrientation(fixture("orient6.jpg")), 6);
    EXPECT_EQ(jpegOrientation(fixture("photo.jpg")), 1);
    EXPECT_EQ(jpegOrientation(cut(fixture("orient6.jpg"), 30)), 1) << "Exif segment cut short";
}

TEST_F(PhotoLoading, DeclaredSizesAreCheckedBeforeDecoding) {
    const Bytes jpeg = fixture("photo.jpg");
    const Bytes frameMarker = {0xff, 0xc0};
    const auto frame = static_cast<std::size_t>(
        std::search(jpeg.begin(), jpeg.end(), frameMarker.begin(), frameMarker.end()) -
        jpeg.begin());
    ASSERT_LT(frame, jpeg.size());
    const char* const tooLarge =
        "Picture is too large to show: 40000 x 40000 pixels need more than 1 GiB of memory";
    const struct {
        const char* name;
        Bytes bytes;
        const char* extension;
    } cases[] = {
        // Marker, length, precision, then height and width, high byte first.
        {"JpegFrameClaimingTooManyPixels", patched(jpeg, frame + 5, {0x9c, 0x40, 0x9c, 0x40}),
         "jpg"},
        {"GifScreenClaimingTooManyPixels",
         {'G', 'I', 'F', '8', '9', 'a', 0x40, 0x9c, 0x40, 0x9c, 0, 0, 0},
         "gif"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        platform.calls.clear();
        EXPECT_EQ(messageOfBytes(c.bytes, c.extension), tooLarge);
        EXPECT_TRUE(platform.calls.empty());
    }
}

TEST_F(PictureLoading, EmptyBitmapIsAnEmptyPictureWithoutDecoding) {
    const LoadedPicture loaded = loadPictureBytes(LargeBuffer(), "bmp", registry);
    EXPECT_TRUE(loaded.picture.empty());
    EXPECT_EQ(loaded.description, "Bitmaps");
    EXPECT_TRUE(platform.calls.empty());
}

// PNG files are ours on every platform: no decoder of the platform is asked.
TEST_F(PictureLoading, PngIsReadByOurReader) {
    const Bytes png = fixture("small.png");
    const LoadedPicture loaded = loadPictureBytes(bufferOf(png), "Png", registry);
    EXPECT_TRUE(platform.calls.empty());
    EXPECT_EQ(loaded.description, "Portable Network Graphics");
    ASSERT_EQ(loaded.picture.width(), 3U);
    ASSERT_EQ(loaded.picture.height(), 2U);
    EXPECT_EQ(loaded.picture.format(), PixelFormat::Rgba8);
    EXPECT_EQ(rgbaOf(loaded.picture), SmallRgba);
    EXPECT_EQ(messageOfBytes(fixture("small.bmp"), "png"),
              "The file being read is not a valid \"Portable Network Graphics\" image because "
              "it contains an invalid header. This file may be corrupted, try obtaining it again");
}

TEST_F(PictureLoading, FileIsLoadedFromItsUtf8Name) {
    const Bytes png = fixture("small.png");
    const fs::path path = dir.file("\xea\xb7\xb8\xeb\xa6\xbc.PNG", &png); // 그림.PNG
    const LoadedPicture loaded = loadPictureFile(path, registry);
    EXPECT_EQ(bytesOf(loaded.bytes), png);
    EXPECT_EQ(rgbaOf(loaded.picture), SmallRgba);
}

// In this order: the extension (the file is not looked at), opening, the
// size limit (nothing is read), then the format's own checks.
TEST_F(PictureLoading, FileChecksComeInTheirOrder) {
    const Bytes bmp = fixture("bad-depth.bmp");
    const struct {
        const char* name;
        const char* fileName; // UTF-8
        const char* message;  // "{file}" stands for the file's full name
        bool folder = false;
        bool exists = false;
    } cases[] = {
        {"UnknownExtensionOfMissingFile", "missing.gif", "Unknown picture file extension (.gif)"},
        {"UnknownExtensionOfFolder", "folder.jpg", "Unknown picture file extension (.jpg)", true},
        {"ExtensionKeepsItsCase", "photo.JPG", "Unknown picture file extension (.JPG)"},
        {"NoExtension", "picture", "Unknown picture file extension (.)"},
        {"ExtensionOutsideAscii", "picture.\xea\xb7\xb8",
         "Unknown picture file extension (.\xea\xb7\xb8)"},
        {"MissingFile", "missing.png", "Cannot open file \"{file}\". "},
        {"MissingFileNamedOutsideAscii", "\xea\xb7\xb8\xeb\xa6\xbc.bmp",
         "Cannot open file \"{file}\". "},
        {"Folder", "folder.bmp", "Cannot open file \"{file}\". ", true},
        {"ContentLast", "bad.bmp", "Bitmap image is not valid", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path path = dir.file(c.fileName, c.exists ? &bmp : nullptr);
        if (c.folder)
            fs::create_directory(path);
        std::string expected = c.message;
        if (const auto at = expected.find("{file}"); at != std::string::npos)
            expected.replace(at, 6, pathToUtf8(path));
        const std::string message = messageOfFile(path);
        if (expected.ends_with(". ")) { // then the system's reason, in its own words
            EXPECT_EQ(message.substr(0, expected.size()), expected);
            EXPECT_GT(message.size(), expected.size());
        } else {
            EXPECT_EQ(message, expected);
        }
        EXPECT_TRUE(platform.calls.empty());
    }
}

TEST_F(PictureLoading, FileAboveTheLimitIsRefusedBeforeReading) {
    const fs::path path = dir.file("huge.bmp", nullptr);
    std::ofstream(path, std::ios::binary).put('B');
    fs::resize_file(path, MaxPictureFileSize + 1); // sparse: no disk space, nothing to read
    EXPECT_EQ(messageOfFile(path), "File \"" + pathToUtf8(path) +
                                       "\" is larger than the limit of 1 GiB (1073741824 bytes) "
                                       "and cannot be encoded");
    EXPECT_TRUE(platform.calls.empty());
}

TEST_F(PictureLoading, BytesFromElsewhereNeedAKnownExtension) {
    EXPECT_EQ(messageOfBytes({1, 2, 3}, "gif"), "Unknown picture file extension (.gif)");
    EXPECT_EQ(messageOfBytes({1, 2, 3}, ""), "Unknown picture file extension (.)");
    EXPECT_TRUE(platform.calls.empty());
}

TEST(PictureExtension, TextAfterTheLastDotOfTheLastComponent) {
    const struct {
        const char* fileName; // UTF-8
        const char* extension;
    } cases[] = {
        {"/home/me/picture.png", "png"},
        {"/home/me/picture.PNG", "PNG"},
        {"/home/me/archive.tar.bmp", "bmp"},
        {"/home/me/.png", "png"},
        {"/home/me.d/picture", ""},
        {"/home/me/picture.", ""},
        {"picture", ""},
        {"C:/Pictures/icon.Ico", "Ico"},
        {"/home/me/\xea\xb7\xb8\xeb\xa6\xbc.\xea\xb7\xb8", "\xea\xb7\xb8"},
#ifdef _WIN32
        {"C:\\My.Pictures\\icon", ""}, // '\' separates folders on Windows only
#else
        {"/home/me/My.Pictures\\icon", "Pictures\\icon"},
#endif
    };
    for (const auto& c : cases)
        EXPECT_EQ(pictureExtension(pathFromUtf8(c.fileName)), c.extension) << c.fileName;
}

} // namespace
