// Pictures loaded the way the Windows window loads them: our checks in
// front/, then the Windows Imaging Component. Every fixture gives the same
// outcome as on Linux (tests/graphics/PictureFileTest.cpp): the same size,
// pixels and message.

#include "WindowsPictures.h"
#include "PictureFile.h"
#include "PictureRegistry.h"
#include "TestData.h"

#include <gtest/gtest.h>

#include <objbase.h>
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace {

struct Pixel {
    std::uint32_t x, y;
    std::uint32_t colour; // 0xAARRGGBB
};

// One row: a fixture copied under a chosen name, and either the exact message
// or the picture expected.
struct FileCase {
    const char* name;
    const char* fixture; // in tests/data/graphics; "name#N" keeps the first N bytes
    const char* fileName;
    const char* message;
    std::uint32_t width = 0, height = 0;
    std::vector<Pixel> pixels = {};
    const char* description = nullptr;
    // Where Wine's WIC departs from what Windows documents: the row is
    // skipped under Wine with this reason, and runs everywhere else.
    const char* wineDiffers = nullptr;
};

constexpr std::uint32_t Red = 0xffff0000, Green = 0xff00ff00, Blue = 0xff0000ff, White = 0xffffffff,
                        Black = 0xff000000, Slate = 0xff0a141e, DarkCyan = 0xff008083;

const char* const PngHeaderMessage =
    "The file being read is not a valid \"Portable Network Graphics\" image because it "
    "contains an invalid header. This file may be corrupted, try obtaining it again";

const std::vector<Pixel> SmallPixels = {{0, 0, Red},   {1, 0, Green}, {2, 0, Blue},
                                        {0, 1, White}, {1, 1, Black}, {2, 1, Slate}};

// Seen a quarter turn clockwise: the stored bottom row becomes the left column.
const std::vector<Pixel> TurnedPixels = {{0, 0, White}, {1, 0, Red},   {0, 1, Black},
                                         {1, 1, Green}, {0, 2, Slate}, {1, 2, Blue}};

const FileCase fileCases[] = {
    {"Bitmap", "small.bmp", "small.bmp", nullptr, 3, 2, SmallPixels, "Bitmaps"},
    {"EmptyBitmapIsEmptyPicture", "empty.bmp", "empty.bmp", nullptr, 0, 0, {}, "Bitmaps"},
    {"BitmapCutShort", "truncated.bmp", "truncated.bmp", "Stream read error"},
    {"BitmapShorterThanItsHeader", "small.bmp#5", "short.bmp", "Stream read error"},
    {"BitmapWithImpossibleDepth", "bad-depth.bmp", "bad-depth.bmp", "Bitmap image is not valid"},
    {"BitmapWithJpegInside", "jpeg-inside.bmp", "jpeg-inside.bmp", "Bitmap image is not valid"},
    {"PngUnderBitmapName", "small.png", "picture.bmp", "Bitmap image is not valid"},
    {"PngInCapitals", "small.png", "SMALL.PNG", nullptr, 3, 2, SmallPixels,
     "Portable Network Graphics"},
    {"BitmapUnderPngName", "small.bmp", "picture.png", PngHeaderMessage},
    {"GarbageIcon", "garbage.ico", "garbage.ico", "Icon image is not valid"},
    {"EmptyIcon", "empty.bmp", "empty.ico", "Icon image is not valid"},
    {"Icon32x32WithMostColours",
     "several.ico",
     "several.ico",
     nullptr,
     32,
     32,
     {{0, 0, Blue}, {31, 31, Blue}},
     "Icons"},
    {"IconWithout32x32ShowsLargest",
     "no32.ico",
     "no32.ico",
     nullptr,
     48,
     48,
     {{0, 0, Green}, {47, 47, Green}}},
    {"IconClaimingMoreEntriesThanItHolds",
     "overcounted.ico",
     "overcounted.ico",
     nullptr,
     16,
     16,
     {{0, 0, Green}}},
    {"IconEntryOutsideTheFileIsPassedOver",
     "broken-entry.ico",
     "broken.ico",
     nullptr,
     32,
     32,
     {{0, 0, Green}}},
    {"IconEntryStoredAsPng",
     "png-entry.ico",
     "png-entry.ico",
     nullptr,
     256,
     256,
     {{0, 0, Green}, {255, 255, Green}}},
    {"TiffFirstPageTurnedByItsOrientation", "orient6.tif", "orient6.tif", nullptr, 2, 3,
     TurnedPixels, "TIFF Images"},
    {"TiffLongExtension", "orient6.tif", "orient6.Tiff", nullptr, 2, 3, TurnedPixels},
    {"TiffCompressedAsJpeg",
     "jpeg.tif",
     "jpeg.tif",
     nullptr,
     4,
     4,
     {{0, 0, DarkCyan}},
     nullptr,
     "Wine 8's TIFF decoder reads neither JPEG-compressed strips nor YCbCr pages (photometric "
     "interpretation 6) and CreateDecoderFromStream fails; Windows documents its TIFF codec as "
     "following TIFF 6.0, which defines both"},
    {"TiffNotValid", "bad.tif", "bad.tif", "TIFF image is not valid"},
    {"EmptyMetafile", "empty.bmp", "empty.wmf", "Metafile is not valid"},
    {"JpegIsUnknown", "small.png", "photo.jpg", "Unknown picture file extension (.jpg)"},
    {"ExtensionKeepsItsCaseInTheMessage", "small.png", "photo.JPG",
     "Unknown picture file extension (.JPG)"},
    {"NoExtension", "small.png", "picture", "Unknown picture file extension (.)"},
    // The system's decoders go by content; a file of another format under
    // the name is refused as the name's format, as on Linux.
    {"PngUnderTiffName", "small.png", "picture.tif", "TIFF image is not valid"},
    {"JpegUnderTiffName", "photo.jpg", "photo.tif", "TIFF image is not valid"},
    {"BitmapUnderTiffName", "small.bmp", "picture.tiff", "TIFF image is not valid"},
};

bool runningUnderWine() {
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version");
}

// A folder of its own for one test, removed with everything in it.
class ScratchFolder {
public:
    ScratchFolder()
        : path_(std::filesystem::temp_directory_path() /
                ("pngb64-wic-" + std::to_string(GetCurrentProcessId()) + "-" +
                 std::to_string(GetTickCount64()))) {
        std::filesystem::create_directories(path_);
    }
    ~ScratchFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

std::vector<unsigned char> fixtureBytes(const std::string& fixture) {
    std::string name = fixture;
    std::size_t keep = std::string::npos;
    if (const auto hash = name.find('#'); hash != std::string::npos) {
        keep = std::stoul(name.substr(hash + 1));
        name.resize(hash);
    }
    std::vector<unsigned char> bytes = testdata::readFile(testdata::ownDir() / "graphics" / name);
    if (keep < bytes.size())
        bytes.resize(keep);
    return bytes;
}

void writeFile(const std::filesystem::path& path, const std::vector<unsigned char>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

std::uint32_t argbAt(const Picture& picture, std::uint32_t x, std::uint32_t y) {
    const std::uint8_t* p = picture.row(y) + 4 * x;
    return std::uint32_t{p[3]} << 24 | std::uint32_t{p[0]} << 16 | std::uint32_t{p[1]} << 8 | p[2];
}

const PictureRegistry& windowsRegistry() {
    static const PictureRegistry registry = makePictureRegistry(windowsPictureDecoders());
    return registry;
}

// The row's name in test output, instead of its bytes.
void PrintTo(const FileCase& c, std::ostream* out) {
    *out << c.name;
}

class WindowsPictureTable : public testing::TestWithParam<FileCase> {};

TEST_P(WindowsPictureTable, LoadsOrRejectsWithItsMessage) {
    const FileCase& c = GetParam();
    if (c.wineDiffers && runningUnderWine())
        GTEST_SKIP() << "Wine differs from Windows here: " << c.wineDiffers;
    const ScratchFolder folder;
    const std::filesystem::path path = folder.path() / c.fileName;
    const std::vector<unsigned char> bytes = fixtureBytes(c.fixture);
    ASSERT_FALSE(bytes.empty() && std::string(c.fixture) != "empty.bmp") << c.fixture;
    writeFile(path, bytes);

    if (c.message) {
        try {
            loadPictureFile(path, windowsRegistry());
            FAIL() << "loaded without error";
        } catch (const std::exception& e) { // PictureError, PngError or SysError
            EXPECT_EQ(e.what(), std::string(c.message));
        }
        return;
    }
    const LoadedPicture loaded = loadPictureFile(path, windowsRegistry());
    EXPECT_EQ(
        std::vector<unsigned char>(loaded.bytes.data(), loaded.bytes.data() + loaded.bytes.size()),
        bytes)
        << "the bytes shown are the bytes encoded";
    EXPECT_EQ(loaded.picture.width(), c.width);
    EXPECT_EQ(loaded.picture.height(), c.height);
    if (c.description) {
        EXPECT_EQ(loaded.description, c.description);
    }
    if (loaded.picture.width() != c.width || loaded.picture.height() != c.height)
        return;
    for (const Pixel& p : c.pixels)
        EXPECT_EQ(argbAt(loaded.picture, p.x, p.y), p.colour) << "at " << p.x << "," << p.y;
}

INSTANTIATE_TEST_SUITE_P(Files, WindowsPictureTable, testing::ValuesIn(fileCases),
                         [](const auto& row) { return std::string(row.param.name); });

// Runs `work` on a new thread of the system's own (the threads a window's
// worker would use) and waits for it.
void onNewThread(const std::function<void()>& work) {
    const auto run = [](void* argument) -> DWORD {
        (*static_cast<const std::function<void()>*>(argument))();
        return 0;
    };
    HANDLE thread =
        CreateThread(nullptr, 0, run, const_cast<std::function<void()>*>(&work), 0, nullptr);
    ASSERT_NE(thread, nullptr);
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
}

std::uint32_t loadedWidth(const char* fixture, const char* extension) {
    const std::vector<unsigned char> source = fixtureBytes(fixture);
    LargeBuffer bytes(source.size());
    std::copy(source.begin(), source.end(), bytes.data());
    return loadPictureBytes(std::move(bytes), extension, windowsRegistry()).picture.width();
}

TEST(WindowsPictureCom, ThreadWithoutComIsLeftWithout) {
    onNewThread([] {
        EXPECT_EQ(loadedWidth("small.bmp", "bmp"), 3U);
        // Had the decoder left its apartment behind, this would answer
        // S_FALSE or RPC_E_CHANGED_MODE.
        const HRESULT result = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        EXPECT_EQ(result, S_OK);
        if (SUCCEEDED(result))
            CoUninitialize();
    });
}

TEST(WindowsPictureCom, ThreadsApartmentIsKeptWhateverItsKind) {
    for (const COINIT kind : {COINIT_MULTITHREADED, COINIT_APARTMENTTHREADED}) {
        onNewThread([kind] {
            ASSERT_EQ(CoInitializeEx(nullptr, kind), S_OK);
            EXPECT_EQ(loadedWidth("orient6.tif", "tif"), 2U);
            EXPECT_EQ(loadedWidth("several.ico", "ico"), 32U);
            // Still the apartment it was: asking for the same kind again
            // answers S_FALSE.
            const HRESULT again = CoInitializeEx(nullptr, kind);
            EXPECT_EQ(again, S_FALSE);
            if (SUCCEEDED(again))
                CoUninitialize();
            CoUninitialize();
        });
    }
}

} // namespace
