// What only POSIX systems have: permission bits, symbolic links and pipes.

#include "Files.h"
#include "SysError.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// A folder named after the running test. It is emptied on construction too, because a run that was
// killed never reaches the destructor.
struct Folder {
    Folder() {
        path = fs::temp_directory_path() /
               ("pngb64-sysposix-" +
                std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(path);
        fs::create_directories(path);
    }
    ~Folder() { fs::remove_all(path); }
    fs::path path;
};

// The full sequence of a successful write. Without the commit the target would stay as it was; a
// SysError from any of the steps reaches the caller.
void save(const fs::path& path, const std::string& bytes) {
    AtomicFile file(path);
    file.write(bytes.data(), bytes.size());
    file.commit();
}

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

mode_t modeOf(const fs::path& path) {
    struct stat info {};
    ::stat(path.c_str(), &info);
    // Drops the file type bits that st_mode also carries: a regular file's 0100640 becomes 0640.
    return info.st_mode & 07777;
}

} // namespace

TEST(AtomicFilePosix, ReplacedFileKeepsItsPermissionBitsAndANewOneFollowsTheUmask) {
    Folder dir;
    const fs::path old = dir.path / "old.png";
    std::ofstream(old) << "old";
    // 0640 differs from the 0644 a new file gets under the common umask 022, so a replacement that
    // lost the old bits would show.
    ASSERT_EQ(::chmod(old.c_str(), 0640), 0);
    save(old, "new");
    EXPECT_EQ(modeOf(old), 0640u);

    // The umask belongs to the whole process, so it is set for this one save and put back. Under
    // 022 a new file's 0666 becomes 0644.
    const mode_t mask = ::umask(022);
    save(dir.path / "new.png", "new");
    ::umask(mask);
    EXPECT_EQ(modeOf(dir.path / "new.png"), 0644u);
}

TEST(AtomicFilePosix, WritesThroughASymbolicLinkToItsTarget) {
    Folder dir;
    fs::create_directory(dir.path / "real");
    std::ofstream(dir.path / "real" / "target.png") << "old";
    // A relative link target is resolved from the link's own folder, not from the current one.
    fs::create_symlink("real/target.png", dir.path / "link.png");
    save(dir.path / "link.png", "new");
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(dir.path / "link.png")));
    EXPECT_EQ(readFile(dir.path / "real" / "target.png"), "new");
    // A dangling link gets its target created.
    fs::create_symlink("real/later.png", dir.path / "dangling.png");
    save(dir.path / "dangling.png", "made");
    EXPECT_EQ(readFile(dir.path / "real" / "later.png"), "made");
    // Only target.png and later.png may be there; a temporary left beside the target would make it
    // three.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path / "real"), {}), 2);
}

TEST(AtomicFilePosix, ReadOnlyFolderGivesTheSystemsReason) {
    if (::geteuid() == 0)
        GTEST_SKIP() << "permissions do not stop root";
    Folder dir;
    // Read and search without write permission: the folder can be entered, but no entry can be
    // created in it. The mode is restored at the end so that Folder can remove it.
    ASSERT_EQ(::chmod(dir.path.c_str(), 0500), 0);
    try {
        save(dir.path / "out.png", "x");
        ADD_FAILURE() << "written";
    } catch (const SysError& e) {
        EXPECT_EQ(e.kind(), SysFailure::CannotCreate);
        EXPECT_EQ(e.reason(), "Permission denied");
    }
    ::chmod(dir.path.c_str(), 0700);
}

TEST(ReadWholeFilePosix, PipeIsReadToItsEnd) {
    Folder dir;
    const fs::path pipe = dir.path / "pipe";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    const std::string bytes(3 << 20, 'x'); // more than one piece
    // Opening a pipe blocks until its other end is opened too, so writer and reader need separate
    // threads. A pipe also has no size to ask for beforehand, so the reader has to go on until the
    // end of the data.
    std::thread writer([&] { std::ofstream(pipe, std::ios::binary) << bytes; });
    const LargeBuffer got = readWholeFile(pipe);
    writer.join();
    EXPECT_EQ(got.size(), bytes.size());
}

TEST(SystemReason, IsTheSystemsTextWithoutItsFullStop) {
    EXPECT_EQ(systemReason(ENOENT), "No such file or directory");
    EXPECT_EQ(systemReason(EISDIR), "Is a directory");
}
