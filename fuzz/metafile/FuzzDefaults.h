#pragma once

// Each metafile target carries its own libFuzzer flags, so that .ci/fuzz and
// a developer's plain run use the same ones: libFuzzer parses its flags only
// after LLVMFuzzerInitialize, which may change argv. The defaults go right
// after the program's name, so a flag given on the command line still wins.
//
// -malloc_limit_mb: a metafile preview needs at most a 64 MB picture and a
// 64 MB bitmap at once; any single allocation of 512 MB or more is a finding
// (it stops the run with the allocating stack), not a slow pass that the RSS
// limit might or might not catch.
// -dict: the format's record types, so mutations reach the record players
// rather than dying in the chain check.

#include <string>
#include <vector>

inline void addFuzzDefaults(int* argc, char*** argv, const char* dictionary) {
    static const std::string dict = std::string("-dict=") + METAFILE_FUZZ_DIR + "/" + dictionary;
    static const std::string mallocLimit = "-malloc_limit_mb=512";
    static std::vector<char*> args;
    if (argc == nullptr || argv == nullptr || *argc < 1)
        return;
    args.assign(*argv, *argv + 1);
    args.push_back(const_cast<char*>(mallocLimit.c_str()));
    args.push_back(const_cast<char*>(dict.c_str()));
    args.insert(args.end(), *argv + 1, *argv + *argc);
    *argc = static_cast<int>(args.size());
    args.push_back(nullptr);
    *argv = args.data();
}
