#pragma once

// Where tests find their pictures: our own small fixtures in tests/data, and
// the PngSuite corpus that sits beside the project on the team's machines
// (a user's clone does not have it, so tests that need it skip).

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace testdata {

inline std::filesystem::path ownDir() {
    return PNGB64_TEST_DATA_DIR;
}

inline std::filesystem::path sharedDir() {
    return PNGB64_SHARED_TESTDATA_DIR;
}

inline std::filesystem::path pngSuiteDir() {
    return sharedDir() / "pngsuite";
}

inline bool havePngSuite() {
    return std::filesystem::is_directory(pngSuiteDir() / "png");
}

inline std::vector<unsigned char> readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

} // namespace testdata

// Use at the top of a test that needs PngSuite.
#define PNGB64_REQUIRE_PNGSUITE()                                                                  \
    do {                                                                                           \
        if (!testdata::havePngSuite())                                                             \
            GTEST_SKIP() << "PngSuite not found at " << testdata::pngSuiteDir()                    \
                         << " (it lives beside the project on the team's machines)";               \
    } while (0)
