// pngb64's commands on input kept in memory (a file on /dev/shm where there
// is one): decode, decode --raw and info, as users run them. Any outcome but
// an exit status of 0, 1 or 2 with a message, or a file left half written,
// is a find.

#include "CommandLine.h"

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

fs::path workFolder() {
    const fs::path base =
        fs::is_directory("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
    return base / ("pngb64-fuzz-" + std::to_string(::getpid()));
}

int run(std::vector<std::string> args) {
    const int status = runCommandLine(args);
    if (status < 0 || status > 2)
        std::abort();
    return status;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const fs::path dir = workFolder();
    static const bool made = fs::create_directories(dir) || fs::is_directory(dir);
    if (!made)
        std::abort();
    const std::string in = (dir / "in.txt").string(), out = (dir / "out.png").string();
    std::ofstream(in, std::ios::binary)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    fs::remove(out);
    if (run({"decode", in, "-o", out}) == 0 && run({"info", out}) != 0)
        std::abort(); // what decode wrote, info must read
    fs::remove(out);
    if (run({"decode", "--raw", in, "-o", out}) != 0 && fs::exists(out))
        std::abort(); // a refused decode writes nothing
    run({"info", in});
    return 0;
}
