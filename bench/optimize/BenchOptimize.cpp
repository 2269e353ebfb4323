// Size and time of our optimized PNG beside optipng -o2 and, where it is
// installed, zopflipng, measured in the same run on the same files. Ratios
// of size < 1 mean ours is smaller; ratios of time < 1 mean ours is faster.
// Arguments: [--repeats N] [PNG files...]. Without files, three pictures are
// made with ImageMagick (when installed) in a temporary folder: a photo, a
// drawing and a picture with alpha.

#include "PngOptimizer.h"
#include "TPngImage.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

bool haveTool(const char* name) {
    return std::system((std::string("command -v ") + name + " >/dev/null 2>&1").c_str()) == 0;
}

std::vector<std::uint8_t> readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

bool run(const std::string& command) {
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

std::vector<fs::path> makePictures(const fs::path& dir) {
    const std::string photo = (dir / "photo.png").string();
    const std::string drawing = (dir / "drawing.png").string();
    const std::string alpha = (dir / "alpha.png").string();
    const bool made =
        run("convert -size 1000x750 -seed 7 plasma:fractal -depth 8 " + photo) &&
        run("convert -size 800x600 xc:white -stroke navy -strokewidth 3 -fill none "
            "-draw 'rectangle 40,40 760,560' -draw 'line 40,300 760,300' "
            "-draw 'circle 400,300 400,120' -fill red -stroke none "
            "-draw 'polygon 100,500 200,380 300,500' -fill black -pointsize 36 "
            "-draw \"text 80,110 'Encode optimized 0123456789'\" -depth 8 " +
            drawing) &&
        run("convert -size 640x480 -seed 3 radial-gradient:'rgba(255,160,0,1)-rgba(0,40,200,0)' "
            "-fill 'rgba(255,255,255,0.5)' -draw 'circle 320,240 320,80' -depth 8 " +
            alpha);
    if (!made)
        return {};
    return {photo, drawing, alpha};
}

struct Figure {
    std::size_t size = 0;
    double seconds = 1e30;
};

// Best of `repeats` runs of `command` on a fresh copy of `file`.
Figure timeTool(const std::string& command, const fs::path& file, const fs::path& dir,
                int repeats) {
    Figure f;
    const fs::path copy = dir / ("ref-" + file.filename().string());
    const fs::path out = dir / ("out-" + file.filename().string());
    for (int i = 0; i < repeats; ++i) {
        fs::copy_file(file, copy, fs::copy_options::overwrite_existing);
        fs::remove(out);
        std::string line = command;
        for (std::size_t at; (at = line.find("IN")) != std::string::npos;)
            line.replace(at, 2, copy.string());
        for (std::size_t at; (at = line.find("OUT")) != std::string::npos;)
            line.replace(at, 3, out.string());
        const auto start = Clock::now();
        if (!run(line))
            return {};
        f.seconds = std::min(f.seconds, secondsSince(start));
        f.size = fs::file_size(fs::exists(out) ? out : copy);
    }
    return f;
}

void row(const char* name, const Figure& f, const Figure& ours) {
    if (f.size == 0) {
        std::printf("  %-14s (failed)\n", name);
        return;
    }
    std::printf("  %-14s %9zu bytes %8.3f s   ours/it: size %.4f time %.2f\n", name, f.size,
                f.seconds, double(ours.size) / double(f.size), ours.seconds / f.seconds);
}

} // namespace

int main(int argc, char** argv) {
    int repeats = 3;
    std::vector<fs::path> files;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--repeats" && i + 1 < argc)
            repeats = std::max(1, std::atoi(argv[++i]));
        else
            files.emplace_back(arg);
    }
    const fs::path dir = fs::temp_directory_path() / "pngb64-bench-optimize";
    fs::create_directories(dir);
    if (files.empty()) {
        if (!haveTool("convert")) {
            std::printf("ImageMagick's convert is not installed: name PNG files to measure.\n");
            return 0;
        }
        files = makePictures(dir);
        if (files.empty()) {
            std::printf("ImageMagick could not make the pictures.\n");
            return 1;
        }
    }
    const bool optipng = haveTool("optipng");
    const bool zopflipng = haveTool("zopflipng");
    if (!optipng)
        std::printf("optipng not installed: no reference column\n");
    std::printf("best of %d runs each\n", repeats);
    for (const fs::path& file : files) {
        const std::vector<std::uint8_t> bytes = readFile(file);
        TPngImage image;
        image.loadFromMemory(bytes);
        Figure ours;
        OptimizedPng result;
        for (int i = 0; i < repeats; ++i) {
            const auto start = Clock::now();
            result = optimizePng(image);
            ours.seconds = std::min(ours.seconds, secondsSince(start));
        }
        ours.size = result.bytes.size();
        std::printf("%s: %ux%u, %zu bytes as made (type %d, depth %d)\n",
                    file.filename().string().c_str(), image.width(), image.height(), bytes.size(),
                    image.colorType(), image.bitDepth());
        std::printf("  %-14s %9zu bytes %8.3f s   (type %d, depth %d)\n", "ours", ours.size,
                    ours.seconds, result.header.colorType, result.header.bitDepth);
        if (optipng)
            row("optipng -o2", timeTool("optipng -quiet -o2 IN", file, dir, repeats), ours);
        if (zopflipng)
            row("zopflipng", timeTool("zopflipng -y IN OUT", file, dir, 1), ours);
    }
    return 0;
}
