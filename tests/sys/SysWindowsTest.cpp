// The Windows side of the system layer: libraries loaded by name come from
// the system folder only once the program has said so.

#include "LibrarySearch.h"

#include <gtest/gtest.h>

#include <filesystem>

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

namespace fs = std::filesystem;

namespace {

// The planted library in a folder of its own, made the current folder, so
// that only the current folder offers it (its built copy has another name).
class PlantedFolder {
public:
    PlantedFolder() {
        path_ = fs::temp_directory_path() / "pngb64-sys-planted";
        fs::remove_all(path_);
        fs::create_directories(path_);
        fs::copy_file(PNGB64_PLANTED_LIBRARY, path_ / "pngb64-planted.dll");
        previous_ = fs::current_path();
        fs::current_path(path_);
    }
    ~PlantedFolder() {
        fs::current_path(previous_);
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    PlantedFolder(const PlantedFolder&) = delete;
    PlantedFolder& operator=(const PlantedFolder&) = delete;

private:
    fs::path path_;
    fs::path previous_;
};

bool loads(const wchar_t* name) {
    HMODULE module = LoadLibraryW(name);
    if (module == nullptr)
        return false;
    FreeLibrary(module);
    return true;
}

} // namespace

TEST(LibrarySearch, ALibraryInTheCurrentFolderIsNoLongerLoaded) {
    PlantedFolder folder;
    // Without the setting the current folder is searched: the plant works.
    ASSERT_TRUE(loads(L"pngb64-planted.dll"));

    ASSERT_TRUE(useSystemLibraryFolderOnly());
    EXPECT_FALSE(loads(L"pngb64-planted.dll"));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
    // The system's own libraries still load by name.
    EXPECT_TRUE(loads(L"version.dll"));
}
