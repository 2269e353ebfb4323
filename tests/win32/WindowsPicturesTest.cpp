// Pictures loaded the way the Windows window loads them: our checks in
// front/, then the Windows Imaging Component. Every row of the table the
// Linux window's test runs too (PictureFileCases.h) gives the same size,
// pixels and message.

#include "WindowsPictures.h"
#include "PictureFile.h"
#include "PictureFileCases.h"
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
#include <string>
#include <vector>

namespace {

using picturecases::FileCase;
using picturecases::Pixel;

// Wine's ntdll.dll exports wine_get_version and Windows' own does not, so finding the export is
// enough; it is not called.
bool runningUnderWine() {
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version");
}

// A folder of its own for one test, removed with everything in it.
class ScratchFolder {
public:
    // Process id and tick count keep runs in different processes apart. Two folders made by one
    // process within the same tick would share a path, so hold one at a time.
    ScratchFolder()
        : path_(std::filesystem::temp_directory_path() /
                ("pngb64-wic-" + std::to_string(GetCurrentProcessId()) + "-" +
                 std::to_string(GetTickCount64()))) {
        std::filesystem::create_directories(path_);
    }
    ~ScratchFolder() {
        // The overload with an error code does not throw when something cannot be removed; an
        // exception leaving a destructor would end the program.
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// A fixture may name only the start of a file: "a.png#20" stands for the first 20 bytes of a.png.
// Without a '#', keep stays at npos and the whole file is used.
std::vector<unsigned char> fixtureBytes(const std::string& fixture) {
    std::string name = fixture;
    std::size_t keep = std::string::npos;
    if (const auto hash = name.find('#'); hash != std::string::npos) {
        keep = std::stoul(name.substr(hash + 1));
        name.resize(hash);
    }
    std::vector<unsigned char> bytes = testdata::readFile(testdata::ownDir() / "graphics" / name);
    // Only ever shortens: a count beyond the file's end must not pad it with zeros.
    if (keep < bytes.size())
        bytes.resize(keep);
    return bytes;
}

void writeFile(const std::filesystem::path& path, const std::vector<unsigned char>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Rows hold four bytes a pixel, red first and alpha last. The bytes 10 20 30 ff (hex) come out as
// 0xff102030.
std::uint32_t argbAt(const Picture& picture, std::uint32_t x, std::uint32_t y) {
    const std::uint8_t* p = picture.row(y) + 4 * x;
    return std::uint32_t{p[3]} << 24 | std::uint32_t{p[0]} << 16 | std::uint32_t{p[1]} << 8 | p[2];
}

const PictureRegistry& windowsRegistry() {
    // Built on first use by whichever thread asks first, then shared with the threads of the COM
    // tests below.
    static const PictureRegistry registry = makePictureRegistry(windowsPictureDecoders());
    return registry;
}

class WindowsPictureTable : public testing::TestWithParam<FileCase> {};

TEST_P(WindowsPictureTable, LoadsOrRejectsWithItsMessage) {
    const FileCase& c = GetParam();
    if (c.wineDiffers && runningUnderWine())
        GTEST_SKIP() << "Wine differs from Windows here: " << c.wineDiffers;
    const ScratchFolder folder;
    const std::filesystem::path path = folder.path() / c.fileName;
    const std::vector<unsigned char> bytes = fixtureBytes(c.fixture);
    // Only empty.bmp may have no bytes; any other row without them stops here instead of testing
    // an empty file.
    ASSERT_FALSE(bytes.empty() && std::string(c.fixture) != "empty.bmp") << c.fixture;
    writeFile(path, bytes);

    // A message for Windows goes before the one shared with the other table users. A row with
    // neither has to load.
    if (const char* message = c.windowsMessage ? c.windowsMessage : c.message) {
        try {
            loadPictureFile(path, windowsRegistry());
            // FAIL returns from the test rather than throwing, so the handler below does not catch
            // it.
            FAIL() << "loaded without error";
        } catch (const std::exception& e) { // PictureError, PngError or SysError
            // One side must be a std::string: two char pointers would be compared by address.
            EXPECT_EQ(e.what(), std::string(message));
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
    // The wrong size is already reported, and the sample points could lie outside the picture.
    if (loaded.picture.width() != c.width || loaded.picture.height() != c.height)
        return;
    for (const Pixel& p : c.pixels)
        EXPECT_EQ(argbAt(loaded.picture, p.x, p.y), p.colour) << "at " << p.x << "," << p.y;
}

INSTANTIATE_TEST_SUITE_P(Files, WindowsPictureTable, testing::ValuesIn(picturecases::fileCases),
                         [](const auto& row) { return std::string(row.param.name); });

// Runs `work` on a new thread of the system's own (the threads a window's
// worker would use) and waits for it.
void onNewThread(const std::function<void()>& work) {
    // A lambda without captures converts to the plain function pointer CreateThread takes, so the
    // work travels through the argument.
    const auto run = [](void* argument) -> DWORD {
        (*static_cast<const std::function<void()>*>(argument))();
        return 0;
    };
    // The thread gets the address of the caller's object, which stays valid because this function
    // waits for the thread to end.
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
    // A new thread has not initialized COM, whatever earlier tests did on the main one.
    onNewThread([] {
        EXPECT_EQ(loadedWidth("small.bmp", "bmp"), 3U);
        // Had the decoder left its apartment behind, this would answer
        // S_FALSE or RPC_E_CHANGED_MODE.
        const HRESULT result = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        EXPECT_EQ(result, S_OK);
        // Each successful CoInitializeEx needs its own CoUninitialize, S_FALSE included.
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
            // A decoder that called CoUninitialize once too often would have closed the apartment,
            // and this would be S_OK.
            EXPECT_EQ(again, S_FALSE);
            if (SUCCEEDED(again))
                CoUninitialize();
            // Balances the first CoInitializeEx; the one above balances the second.
            CoUninitialize();
        });
    }
}

} // namespace
