// The system layer on any system: large buffers, whole-file reads, files
// written whole or not at all, and the texts of its failures.

#include "Files.h"
#include "LargeBuffer.h"
#include "Sanitizers.h"
#include "SysError.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <thread>

namespace fs = std::filesystem;

namespace {

// Gives each test an empty folder named after its suite and name, cleared both before and after
// use. Tests count its entries to show that no temporary file was left.
class TempFolder {
public:
    TempFolder() {
        const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
        path_ = fs::temp_directory_path() /
                ("pngb64-sys-" + std::string(test->test_suite_name()) + "-" + test->name());
        fs::remove_all(path_);
        fs::create_directories(path_);
    }
    ~TempFolder() { fs::remove_all(path_); }
    fs::path operator/(const std::string& name) const { return path_ / name; }
    // The names in the folder, for a readable failure.
    std::string names() const {
        std::string all;
        for (const auto& entry : fs::directory_iterator(path_))
            all += entry.path().filename().string() + " ";
        return all;
    }
    std::size_t fileCount() const {
        // Counts direct entries only, and subfolders count as one each.
        return static_cast<std::size_t>(std::distance(fs::directory_iterator(path_), {}));
    }

private:
    fs::path path_;
};

// Noise seeded by its own size: the same size gives the same bytes on every run, and zeros and
// line ends may occur anywhere in it, which shows up text-mode or zero-terminated handling.
std::string pattern(std::size_t size) {
    std::string s(size, '\0');
    std::mt19937 random(static_cast<unsigned>(size));
    for (char& c : s)
        c = static_cast<char>(random());
    return s;
}

void writeFile(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string asString(const LargeBuffer& buffer) {
    return std::string(asText(buffer));
}

// Runs f and hands back the SysError it throws, so that a test can check its parts. If nothing is
// thrown, the test is marked as failed and a placeholder lets it run on; its kind may match what
// the caller expects, but the failure stands. Other exceptions pass through.
template <class F> SysError errorOf(F f) {
    try {
        f();
    } catch (const SysError& e) {
        return e;
    }
    ADD_FAILURE() << "no SysError";
    return SysError(SysFailure::OutOfMemory);
}

} // namespace

// Each side of where blocks start being mapped alone (2 MiB); blocks whose
// last huge page would hold just under and just over 256 KiB (left on plain
// pages, rounded up); past the threshold, blocks that end past their last
// whole huge page.
TEST(LargeBuffer, SmallAndHugePageSizesHoldTheirBytesAndMove) {
    constexpr std::size_t mib = std::size_t{1} << 20;
    for (const std::size_t size :
         {std::size_t{0}, std::size_t{1}, std::size_t{4095}, 2 * mib - 1, 2 * mib,
          2 * mib + mib / 4 - 1, 2 * mib + mib / 4, 3 * mib + 1, hugePageThreshold - 1,
          hugePageThreshold, (std::size_t{4} << 20) + 100, std::size_t{9} << 20}) {
        LargeBuffer buffer(size);
        ASSERT_EQ(buffer.size(), size);
        // An empty buffer has no last byte, and size - 1 would wrap round.
        if (size > 0) {
            std::memset(buffer.data(), 0x5a, size);
            EXPECT_EQ(buffer.data()[size - 1], 0x5a);
        }
        const LargeBuffer copy = buffer.clone();
        EXPECT_EQ(asString(copy), asString(buffer)) << size;
        LargeBuffer moved(std::move(buffer));
        EXPECT_EQ(moved.size(), size);
        EXPECT_TRUE(buffer.empty()); // NOLINT(bugprone-use-after-move): the moved-from state
        // Assigns over a buffer that still owns a block, so the old block has to give way to the
        // new one.
        moved = LargeBuffer(16);
        EXPECT_EQ(moved.size(), 16u);
    }
}

#if PNGB64_ASAN
// Whichever way the block was had (heap, mapped alone, aligned), a byte
// written past its end is caught.
TEST(LargeBufferDeathTest, WritePastTheEndIsCaughtUnderAddressSanitizer) {
    constexpr std::size_t mib = std::size_t{1} << 20;
    // 1 MiB lies below the 2 MiB from which blocks are mapped alone, 3 MiB + 1 above it, and the
    // last size just past hugePageThreshold. The statement runs in a child process, so the crash
    // does not end the test program.
    for (const std::size_t size : {mib, 3 * mib + 1, hugePageThreshold + 1}) {
        EXPECT_DEATH(
            {
                LargeBuffer buffer(size);
                buffer.data()[size] = 1; // NOLINT: the fault under test
            },
            "AddressSanitizer")
            << size;
    }
}
#endif

// Prefaulting runs ahead of another thread's writes and over bytes written
// already, from starts and to ends off page boundaries: every byte stays.
TEST(LargeBuffer, PrefaultKeepsEveryByteWhileAnotherThreadWrites) {
    constexpr std::size_t size = (std::size_t{6} << 20) + 100;
    constexpr std::size_t piece = (std::size_t{1} << 20) + 7;
    LargeBuffer buffer(size);
    std::uint8_t* bytes = buffer.data();
    // A value that depends on the position, cut to a byte: i = 2 gives 269, stored as 13.
    // Neighbouring bytes differ, so zeroed or misplaced bytes are noticed.
    auto expected = [](std::size_t i) {
        return static_cast<std::uint8_t>(i * 131 + 7);
    };
    std::thread writer([&] {
        for (std::size_t i = 0; i < size; ++i)
            bytes[i] = expected(i);
    });
    // A length of zero must be accepted as well.
    prefault(bytes, 0);
    // Starting at 3 with pieces of 1 MiB + 7 keeps the starts off page boundaries. Six full pieces
    // leave 55 bytes, and the min keeps that last call inside the buffer.
    for (std::size_t at = 3; at < size; at += piece)
        prefault(bytes + at, std::min(piece, size - at));
    // The writer must be done before the bytes are compared; the prefault after it then covers
    // memory that is completely written.
    writer.join();
    prefault(bytes + 1, size - 1);
    for (std::size_t i = 0; i < size; ++i)
        ASSERT_EQ(bytes[i], expected(i)) << i;
}

TEST(LargeBuffer, ImpossibleSizeIsOutOfMemory) {
    // With a 64-bit size_t this is 2^64 - 4097. Rounded up to 4 KiB it still fits, but rounded up
    // to 2 MiB it would wrap to 0, so size arithmetic must not turn it into a small block.
    const SysError e = errorOf([] { LargeBuffer buffer(~std::size_t{0} - 4096); });
    EXPECT_EQ(e.kind(), SysFailure::OutOfMemory);
}

TEST(ReadWholeFile, GivesTheExactBytesOfSmallEmptyAndLargeFiles) {
    TempFolder dir;
    // Each round overwrites the same file; opening it for writing truncates it, so nothing of the
    // round before remains.
    for (const std::size_t size : {std::size_t{0}, std::size_t{3}, std::size_t{9} << 20}) {
        const std::string bytes = pattern(size);
        writeFile(dir / "file.bin", bytes);
        EXPECT_EQ(asString(readWholeFile(dir / "file.bin")), bytes) << size;
    }
}

TEST(ReadWholeFile, RefusesWithTheKindTheNameAndTheSystemsReason) {
    TempFolder dir;
    const SysError missing = errorOf([&] { readWholeFile(dir / "missing.png"); });
    EXPECT_EQ(missing.kind(), SysFailure::CannotOpen);
    EXPECT_EQ(missing.path(), displayName(dir / "missing.png"));
    EXPECT_FALSE(missing.reason().empty());
    EXPECT_NE(missing.reason().back(), '.') << "the reason loses its full stop";

    // POSIX systems let a folder be opened for reading and fail only at the read, yet the caller
    // must see CannotOpen here too.
    const SysError folder = errorOf([&] { readWholeFile(dir / "."); });
    EXPECT_EQ(folder.kind(), SysFailure::CannotOpen);

    writeFile(dir / "big.bin", pattern(100));
    // The limit is inclusive: 100 bytes are refused at 99 and accepted at 100.
    const SysError big = errorOf([&] { readWholeFile(dir / "big.bin", 99); });
    EXPECT_EQ(big.kind(), SysFailure::FileTooLarge);
    EXPECT_EQ(readWholeFile(dir / "big.bin", 100).size(), 100u);
}

TEST(AtomicFile, ReplacesWholeOnCommitAndLeavesNothingBehind) {
    TempFolder dir;
    writeFile(dir / "out.png", "old");
    {
        // The inner scope ends the AtomicFile before the folder is counted. The two writes join up
        // to "new!".
        AtomicFile file(dir / "out.png");
        file.write("ne", 2);
        file.write("w!", 2);
        EXPECT_EQ(readFile(dir / "out.png"), "old") << "nothing changes before the commit";
        file.commit();
    }
    EXPECT_EQ(readFile(dir / "out.png"), "new!");
    EXPECT_EQ(dir.fileCount(), 1u);

    // Writing no bytes at all must still create the file.
    writeFileAtomically(dir / "fresh.png", std::span<const std::uint8_t>());
    EXPECT_TRUE(fs::exists(dir / "fresh.png"));
    EXPECT_EQ(fs::file_size(dir / "fresh.png"), 0u);
}

TEST(AtomicFile, WithoutCommitTheOldFileStaysAndNoTemporaryRemains) {
    TempFolder dir;
    writeFile(dir / "out.png", "old");
    {
        AtomicFile file(dir / "out.png");
        // No commit follows, so the destructor at the closing brace has to discard what was
        // written.
        file.write("partial", 7);
    }
    EXPECT_EQ(readFile(dir / "out.png"), "old");
    EXPECT_EQ(dir.fileCount(), 1u);
}

TEST(AtomicFile, FailureNamesTheFileAndKeepsTheOldOne) {
    TempFolder dir;
    // The constructor alone must fail, since the parent folder is missing and is not created. The
    // error names the file asked for, not a temporary one.
    const SysError noFolder = errorOf([&] { AtomicFile file(dir / "no" / "out.png"); });
    EXPECT_EQ(noFolder.kind(), SysFailure::CannotCreate);
    EXPECT_EQ(noFolder.path(), displayName(dir / "no" / "out.png"));
    EXPECT_FALSE(noFolder.reason().empty());

    // A folder in the way: the rename fails, the folder stays, the temporary goes.
    fs::create_directory(dir / "taken.png");
    const SysError folder = errorOf([&] {
        AtomicFile file(dir / "taken.png");
        file.write("x", 1);
        file.commit();
    });
    EXPECT_EQ(folder.kind(), SysFailure::CannotCreate);
    EXPECT_TRUE(fs::is_directory(dir / "taken.png"));
    // The one entry is the folder taken.png itself.
    EXPECT_EQ(dir.fileCount(), 1u) << dir.names();
}

TEST(InputFile, ReadsInPiecesAndTellsTheSize) {
    TempFolder dir;
    const std::string bytes = pattern(1000);
    writeFile(dir / "in.bin", bytes);
    InputFile in(dir / "in.bin");
    EXPECT_EQ(in.sizeHint(), 1000u);
    std::string got(600, '\0');
    EXPECT_EQ(in.read(got.data(), 600), 600u);
    // Only 400 of the 1000 bytes are left, so this read comes up short and the last 200 bytes of
    // got keep their old content. That is why just the first 400 are compared; the next read gives
    // 0, the sign of the end.
    EXPECT_EQ(in.read(got.data() + 0, 600), 400u);
    EXPECT_EQ(got.substr(0, 400), bytes.substr(600));
    EXPECT_EQ(in.read(got.data(), 600), 0u);
}

TEST(SysText, FillsInTheNameAndTheReason) {
    EXPECT_EQ(std::string(SysError(SysFailure::CannotOpen, "C:\\a.png", "Gone").what()),
              "Cannot open file \"C:\\a.png\". Gone");
    // Values are numbered from 1 and may be used in any order; a number without a value stays as
    // written.
    EXPECT_EQ(fillIn("%2 before %1, %3 stays", {"one", "two"}), "two before one, %3 stays");
}

TEST(Names, Utf8RoundTripsThroughPaths) {
    // Two characters of three UTF-8 bytes each, written as escapes so that the test does not
    // depend on the encoding the compiler assumes for the source.
    const std::string name = "\xea\xb7\xb8\xeb\xa6\xbc.png"; // Hangul
    EXPECT_EQ(pathToUtf8(pathFromUtf8(name)), name);
}
