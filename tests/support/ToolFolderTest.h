#pragma once

// A test that runs the built pngb64 (PNGB64_EXE, set by the test's target)
// in a folder of its own, made empty for each test and removed after it.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

struct RunResult {
    int status;
    std::string out;
    std::string err;
};

inline std::string readFile(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class ToolFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
        dir_ = std::filesystem::temp_directory_path() /
               ("pngb64-" + std::string(test->test_suite_name()) + "-" + std::to_string(getpid()) +
                "-" + test->name());
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    std::filesystem::path path(const std::string& name) const { return dir_ / name; }

    void writeFile(const std::string& name, const std::string& bytes) const {
        std::ofstream(path(name), std::ios::binary) << bytes;
    }

    // Runs the tool with a shell command line tail (arguments, redirections).
    // `feed`: a shell command whose output is piped into pngb64.
    RunResult run(const std::string& args, const std::string& feed = {}) const {
        const std::filesystem::path err = path("stderr.txt");
        const std::string command = "cd '" + dir_.string() + "' && " +
                                    (feed.empty() ? "" : feed + " | ") + "'" PNGB64_EXE "' " +
                                    args + " 2>'" + err.string() + "'";
        RunResult result{};
        std::FILE* pipe = popen(command.c_str(), "r");
        char buffer[65536];
        std::size_t got = 0;
        while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
            result.out.append(buffer, got);
        const int status = pclose(pipe);
        result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        result.err = readFile(err);
        std::filesystem::remove(err);
        return result;
    }

    std::filesystem::path dir_;
};
