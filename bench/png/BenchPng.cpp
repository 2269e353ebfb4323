// Decode and encode speed of our PNG reader and writer next to libpng and
// libspng, on large pictures generated here, measured in the same run.
// Figures are MB/s of decoded pixels (native samples); ratios > 1 mean we are
// faster. Peak memory of one decode is measured in a child process.
// Arguments: [repeats] [--filters | --threads | --encode | --mid | --decode] for
// one table alone (--decode: the large pictures' native-sample tables).

#include "LargeBuffer.h"
#include "LibpngWriter.h"
#include "PngFilters.h"
#include "PngFormat.h"
#include "PngReader.h"
#include "PngWriter.h"
#include "TPngImage.h"

#include <png.h>
#ifdef PNGB64_BENCH_SPNG
#include <spng.h>
#endif
#include <zlib.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <limits>
#include <malloc.h>
#include <memory>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;
using Clock = std::chrono::steady_clock;

struct Picture {
    std::string name;
    std::uint32_t width, height;
    int depth, colorType, interlace;
    Bytes palette;
    std::vector<Bytes> rows;
    std::size_t pixelBytes() const { return rows.size() * rows[0].size(); }
};

int channelsOf(int colorType) {
    return colorType == 2 ? 3 : colorType == 6 ? 4 : colorType == 4 ? 2 : 1;
}

// A photo-like picture: smooth gradients with a little noise, so that the
// filters and deflate do realistic work.
Picture generate(std::string name, std::uint32_t w, std::uint32_t h, int depth, int colorType,
                 int interlace) {
    Picture p{std::move(name), w, h, depth, colorType, interlace, {}, {}};
    std::mt19937 random(42);
    const int channels = channelsOf(colorType);
    const std::size_t rowSize = std::size_t{w} * channels * depth / 8;
    for (std::uint32_t y = 0; y < h; ++y) {
        Bytes row(rowSize);
        for (std::uint32_t x = 0; x < w; ++x)
            for (int c = 0; c < channels; ++c) {
                const double wave = std::sin(x * (0.004 + 0.002 * c) + y * 0.003) *
                                    std::cos(y * (0.005 + 0.001 * c) - x * 0.001);
                const unsigned noise = random() % 16;
                if (depth == 16) {
                    const unsigned v = static_cast<unsigned>((wave + 1) * 30000) + noise * 256;
                    row[(std::size_t{x} * channels + c) * 2] = static_cast<std::uint8_t>(v >> 8);
                    row[(std::size_t{x} * channels + c) * 2 + 1] = static_cast<std::uint8_t>(v);
                } else {
                    const unsigned v = static_cast<unsigned>((wave + 1) * 115) + noise;
                    row[std::size_t{x} * channels + c] = static_cast<std::uint8_t>(v);
                }
            }
        p.rows.push_back(std::move(row));
    }
    if (colorType == 3) {
        p.palette.resize(768);
        for (int i = 0; i < 256; ++i) {
            p.palette[3 * i] = static_cast<std::uint8_t>(i);
            p.palette[3 * i + 1] = static_cast<std::uint8_t>(255 - i);
            p.palette[3 * i + 2] = static_cast<std::uint8_t>(i * 7);
        }
    }
    return p;
}

// libpng's writer; `level` < 0 keeps its defaults (adaptive filters, level 6).
Bytes libpngEncode(const Picture& p, int level) {
    pngtest::LibpngPicture picture;
    picture.header = {p.width, p.height, p.depth, p.colorType, 0, 0, p.interlace};
    picture.palette = p.palette;
    picture.rows = p.rows;
    Bytes out = pngtest::libpngWrite(picture, level);
    if (out.empty()) {
        std::fprintf(stderr, "libpng write failed\n");
        std::exit(1);
    }
    return out;
}

// The pictures as libpng's default writer makes them: adaptive filters, level 6.
std::vector<Bytes> libpngFiles(const std::vector<Picture>& pictures) {
    std::vector<Bytes> files;
    files.reserve(pictures.size());
    for (const Picture& p : pictures)
        files.push_back(libpngEncode(p, -1));
    return files;
}

struct MemoryReader {
    const Bytes* bytes;
    std::size_t pos;
};

void readFrom(png_structp png, png_bytep data, png_size_t size) {
    auto* r = static_cast<MemoryReader*>(png_get_io_ptr(png));
    if (r->pos + size > r->bytes->size())
        png_error(png, "short");
    std::memcpy(data, r->bytes->data() + r->pos, size);
    r->pos += size;
}

struct FreeDeleter {
    void operator()(std::uint8_t* p) const { std::free(p); }
};
using Buffer = std::unique_ptr<std::uint8_t, FreeDeleter>;

// libpng's decode: native samples like our reader (no transformations), or
// 8-bit RGBA through its row transformations.
std::size_t libpngDecodeAs(const Bytes& file, bool rgba8) {
    MemoryReader reader{&file, 0};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        std::fprintf(stderr, "libpng read failed\n");
        std::exit(1);
    }
    png_set_read_fn(png, &reader, readFrom);
    png_read_info(png, info);
    if (rgba8) {
        png_set_expand(png);
        png_set_strip_16(png);
        png_set_gray_to_rgb(png);
        png_set_add_alpha(png, 0xff, PNG_FILLER_AFTER);
    }
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    const std::size_t rowSize = png_get_rowbytes(png, info);
    const std::uint32_t h = png_get_image_height(png, info);
    Buffer pixels(static_cast<std::uint8_t*>(std::malloc(rowSize * h)));
    std::vector<png_bytep> rows(h);
    for (std::uint32_t y = 0; y < h; ++y)
        rows[y] = pixels.get() + y * rowSize;
    png_read_image(png, rows.data());
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return rowSize * h + pixels.get()[rowSize * h / 2];
}

std::size_t libpngDecode(const Bytes& file) {
    return libpngDecodeAs(file, false);
}

std::size_t libpngDecodeRgba8(const Bytes& file) {
    return libpngDecodeAs(file, true);
}

#ifdef PNGB64_BENCH_SPNG
constexpr bool haveSpng = true;
std::size_t spngDecodeRgba8(const Bytes& file) {
    spng_ctx* ctx = spng_ctx_new(0);
    spng_set_png_buffer(ctx, file.data(), file.size());
    spng_set_image_limits(ctx, 65535, 65535);
    std::size_t size = 0;
    spng_decoded_image_size(ctx, SPNG_FMT_RGBA8, &size);
    Buffer pixels(static_cast<std::uint8_t*>(std::malloc(size)));
    if (spng_decode_image(ctx, pixels.get(), size, SPNG_FMT_RGBA8, SPNG_DECODE_TRNS) != 0) {
        std::fprintf(stderr, "libspng decode failed\n");
        std::exit(1);
    }
    spng_ctx_free(ctx);
    return size + pixels.get()[size / 2];
}
std::size_t spngDecode(const Bytes& file) {
    spng_ctx* ctx = spng_ctx_new(0);
    spng_set_png_buffer(ctx, file.data(), file.size());
    spng_set_image_limits(ctx, 65535, 65535);
    std::size_t size = 0;
    spng_decoded_image_size(ctx, SPNG_FMT_PNG, &size);
    Buffer pixels(static_cast<std::uint8_t*>(std::malloc(size)));
    if (spng_decode_image(ctx, pixels.get(), size, SPNG_FMT_PNG, 0) != 0) {
        std::fprintf(stderr, "libspng decode failed\n");
        std::exit(1);
    }
    spng_ctx_free(ctx);
    return size + pixels.get()[size / 2];
}
#else
// Built without libspng: its column says so.
constexpr bool haveSpng = false;
std::size_t spngDecode(const Bytes&) {
    return 0;
}
std::size_t spngDecodeRgba8(const Bytes&) {
    return 0;
}
#endif

std::size_t ourDecode(const Bytes& file) {
    TPngImage image;
    image.loadFromMemory(file);
    return image.rowBytes() * image.height() + image.row(image.height() / 2)[0];
}

// 8-bit RGBA as the window shows a decoded picture (graphics/PngPicture.cpp):
// into a LargeBuffer, rows of width * 4 bytes.
std::size_t ourDecodeRgba8(const Bytes& file) {
    TPngImage image;
    image.loadFromMemory(file);
    const std::size_t stride = std::size_t{image.width()} * 4;
    LargeBuffer pixels(stride * image.height());
    image.toRgba8(pixels.data(), stride);
    return pixels.size() + pixels.data()[pixels.size() / 2];
}

// Set by useFreshMemory: every run starts with no free memory in the heap.
bool freshMemory = false;

// Best of several runs of each contender, in seconds. The contenders take
// turns, so that a burst of load from other processes hits them alike.
std::vector<double> bestTimes(const std::vector<std::function<void()>>& runs, int repeats) {
    std::vector<double> best(runs.size(), 1e30);
    for (int i = 0; i < repeats; ++i)
        for (std::size_t k = 0; k < runs.size(); ++k) {
            if (freshMemory)
                malloc_trim(0);
            const auto start = Clock::now();
            runs[k]();
            best[k] =
                std::min(best[k], std::chrono::duration<double>(Clock::now() - start).count());
        }
    return best;
}

long residentKiB(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field, 0) == 0)
            return std::atol(line.c_str() + std::strlen(field));
    return 0;
}

// Peak resident memory one decode adds, in MiB, measured in a fresh process
// (this program started again with --peak): the file read into memory plus
// the decode, against the bound of file + one pixel buffer + 1 MiB.
double peakMiB(const char* self, const Bytes& file) {
    const std::string path = "/tmp/bench_png_" + std::to_string(getpid()) + ".png";
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(file.data()),
               static_cast<std::streamsize>(file.size()));
    const std::string command = std::string(self) + " --peak " + path;
    double peak = -1;
    if (FILE* child = popen(command.c_str(), "r")) {
        if (std::fscanf(child, "%lf", &peak) != 1)
            peak = -1;
        pclose(child);
    }
    std::remove(path.c_str());
    return peak;
}

// The mid-size and thread tables run in a process of their own: after the
// large tables, the heap holds freed blocks that libpng's "fresh" runs would
// be handed again already touched.
void tableInChild(const char* self, int repeats, const char* option) {
    std::fflush(stdout);
    const std::string command = std::string(self) + " " + std::to_string(repeats) + " " + option;
    if (FILE* child = popen(command.c_str(), "r")) {
        char line[512];
        while (std::fgets(line, sizeof line, child) != nullptr)
            std::fputs(line, stdout);
        pclose(child);
    }
}

int peakChild(const char* path) {
    std::ofstream("/proc/self/clear_refs") << "5"; // restart the high-water mark
    const long before = residentKiB("VmHWM:");
    std::ifstream in(path, std::ios::binary);
    const Bytes file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    TPngImage image;
    image.loadFromMemory(file);
    std::printf("%.1f\n", static_cast<double>(residentKiB("VmHWM:") - before) / 1024.0);
    return 0;
}

double mb(std::size_t bytes) {
    return static_cast<double>(bytes) / 1e6;
}
double mbPerS(std::size_t bytes, double seconds) {
    return mb(bytes) / seconds;
}

volatile std::size_t sink;

} // namespace

// Fresh pages for every large block, as in a program that decodes one picture.
// Blocks freed inside the heap (by the tables before, or by the other
// contender) would be handed out again already touched: each run first gives
// them back to the system.
void useFreshMemory() {
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
    mallopt(M_TRIM_THRESHOLD, 128 * 1024);
    freshMemory = true;
}

// Freed blocks stay with the process and are handed out again, already touched.
void useWarmMemory() {
    mallopt(M_MMAP_THRESHOLD, 1 << 30);
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    freshMemory = false;
}

void decodeTable(const char* title, const std::vector<Picture>& pictures,
                 const std::vector<Bytes>& files, int repeats, bool rgba8) {
    std::printf("\nPNG decode, %s, %s, best of %d (MB/s of pixels; x = ours / theirs)\n", title,
                rgba8 ? "8-bit RGBA out (MB of RGBA)" : "native samples", repeats);
    std::printf("%-28s %8s %8s %8s %8s %9s %9s\n", "picture", "file MB", "ours", "libpng",
                "libspng", "x libpng", "x libspng");
    for (std::size_t i = 0; i < pictures.size(); ++i) {
        const Bytes& file = files[i];
        const std::size_t n = rgba8 ? std::size_t{pictures[i].width} * pictures[i].height * 4
                                    : pictures[i].pixelBytes();
        const std::vector<double> t =
            rgba8 ? bestTimes({[&] { sink = ourDecodeRgba8(file); },
                               [&] { sink = libpngDecodeRgba8(file); },
                               [&] {
                                   sink = spngDecodeRgba8(file);
                               }},
                              repeats)
                  : bestTimes({[&] { sink = ourDecode(file); }, [&] { sink = libpngDecode(file); },
                               [&] {
                                   sink = spngDecode(file);
                               }},
                              repeats);
        const double ours = mbPerS(n, t[0]), libpng = mbPerS(n, t[1]), spng = mbPerS(n, t[2]);
        if (haveSpng)
            std::printf("%-28s %8.1f %8.0f %8.0f %8.0f %9.2f %9.2f\n", pictures[i].name.c_str(),
                        mb(file.size()), ours, libpng, spng, ours / libpng, ours / spng);
        else
            std::printf("%-28s %8.1f %8.0f %8.0f %8s %9.2f %9s\n", pictures[i].name.c_str(),
                        mb(file.size()), ours, libpng, "n/a", ours / libpng, "n/a");
    }
}

// At the sizes where the memory policy's choice of page size decides as
// much as the decoder (LargeBuffer.h): pixels of 1.5 to 3.8 MB, warm and on
// first touch.
void midSizeTable(int repeats) {
    std::vector<Picture> pictures;
    pictures.push_back(generate("RGB 8-bit 1024x768", 1024, 768, 8, 2, 0));
    pictures.push_back(generate("RGBA 8-bit 1200x800", 1200, 800, 8, 6, 0));
    pictures.push_back(generate("palette 8-bit 2000x1500", 2000, 1500, 8, 3, 0));
    pictures.push_back(generate("gray 8-bit 1500x1000", 1500, 1000, 8, 0, 0));
    const std::vector<Bytes> files = libpngFiles(pictures);
    useWarmMemory();
    decodeTable("warm (memory reused), mid sizes", pictures, files, repeats, false);
    useFreshMemory();
    decodeTable("first touch (fresh memory each run), mid sizes", pictures, files, repeats, false);
}

// Where a second thread starts to pay: our decode forced onto one thread and
// onto two, on RGB pictures of growing size, warm, libpng as the reference.
void twoThreadTable(int repeats) {
    std::printf("\nPNG decode on one thread and on two, warm, native samples, best of %d (MB/s of "
                "pixels)\n",
                repeats * 3);
    std::printf("%-28s %8s %8s %8s %8s %9s %9s\n", "picture", "pixel MB", "1 thread", "2 threads",
                "libpng", "2t / 1t", "2t x png");
    const std::uint32_t sizes[][2] = {{256, 256},  {512, 384},   {640, 480},  {800, 600},
                                      {1024, 768}, {1600, 1200}, {3000, 2000}};
    std::vector<Picture> pictures;
    for (const auto& size : sizes)
        pictures.push_back(
            generate("RGB 8-bit " + std::to_string(size[0]) + "x" + std::to_string(size[1]),
                     size[0], size[1], 8, 2, 0));
    // Noisy 16-bit samples and unfiltered palette indices hardly pack: two
    // threads inflate them in two halves at once, one takes libdeflate.
    pictures.push_back(generate("RGB 16-bit 2000x1500", 2000, 1500, 16, 2, 0));
    for (const auto& size :
         {std::array<std::uint32_t, 2>{1000, 500}, {1500, 1000}, {2000, 1500}, {4000, 3000}})
        pictures.push_back(
            generate("palette 8-bit " + std::to_string(size[0]) + "x" + std::to_string(size[1]),
                     size[0], size[1], 8, 3, 0));
    for (const Picture& p : pictures) {
        const Bytes file = libpngEncode(p, -1);
        auto ours = [&](std::size_t from) {
            const TPngImage image = PngReader(file, PngReaderSettings{.path = InflatePath::Fast,
                                                                      .twoThreadsFrom = from,
                                                                      .splitFrom = from})
                                        .read();
            sink = image.rowBytes() * image.height() + image.row(image.height() / 2)[0];
        };
        const std::vector<double> t =
            bestTimes({[&] { ours(std::numeric_limits<std::size_t>::max()); }, [&] { ours(0); },
                       [&] {
                           sink = libpngDecode(file);
                       }},
                      repeats * 3);
        const std::size_t n = p.pixelBytes();
        std::printf("%-28s %8.2f %8.0f %8.0f %8.0f %9.2f %9.2f\n", p.name.c_str(), mb(n),
                    mbPerS(n, t[0]), mbPerS(n, t[1]), mbPerS(n, t[2]), t[0] / t[1], t[2] / t[1]);
    }
}

// The row filters alone on warm rows: the vector paths (unfilterRow) and the
// portable ones, with memcpy of the same bytes as the reference.
void filterTable(int repeats) {
    constexpr std::size_t rowSize = 12000, rows = 400;
    std::mt19937 random(7);
    Bytes filtered(rowSize * rows), work(rowSize * rows + rowSize), copy(filtered.size());
    for (auto& b : filtered)
        b = static_cast<std::uint8_t>(random() % 8);
    std::printf("\nRow filters, warm, %zu rows of %zu bytes, best of %d (MB/s; memcpy of the same "
                "bytes as reference)\n",
                rows, rowSize, repeats * 3);
    std::printf("%-16s %9s %9s %9s %9s %11s\n", "filter", "fast", "SSE2", "portable", "memcpy",
                "x portable");
    const char* names[] = {"", "Sub", "Up", "Average", "Paeth"};
    for (std::uint8_t type = 1; type <= 4; ++type)
        for (unsigned step : {1u, 2u, 3u, 4u, 6u, 8u}) {
            auto run = [&](png::FilterPath path) {
                std::memcpy(work.data() + rowSize, filtered.data(), filtered.size());
                std::uint8_t* prev = work.data(); // the zero row before the first
                std::memset(prev, 0, rowSize);
                for (std::size_t y = 0; y < rows; ++y) {
                    std::uint8_t* row = work.data() + rowSize * (y + 1);
                    png::unfilterRow(path, type, row, prev, rowSize, step);
                    prev = row;
                }
                sink = work[work.size() / 2];
            };
            const std::vector<double> t =
                bestTimes({[&] { run(png::FilterPath::Best); }, [&] { run(png::FilterPath::Sse2); },
                           [&] { run(png::FilterPath::Portable); },
                           [&] {
                               std::memcpy(copy.data(), filtered.data(), filtered.size());
                           }},
                          repeats * 3);
            const std::size_t n = rowSize * rows;
            const std::string name = std::string(names[type]) + ", " + std::to_string(step) +
                                     (step == 1 ? " byte" : " bytes");
            std::printf("%-16s %9.0f %9.0f %9.0f %9.0f %11.2f\n", name.c_str(), mbPerS(n, t[0]),
                        mbPerS(n, t[1]), mbPerS(n, t[2]), mbPerS(n, t[3]), t[2] / t[0]);
        }
}

// Average and Paeth on 1- and 2-byte pixels, two rows at once (as the reader
// does where two rows in a row have these filters) against one by one.
void rowPairTable(int repeats) {
    constexpr std::size_t rowSize = 12000, rows = 400;
    std::mt19937 random(7);
    Bytes filtered(rowSize * rows), work(rowSize * rows + rowSize);
    for (auto& b : filtered)
        b = static_cast<std::uint8_t>(random() % 8);
    std::printf("\nAverage and Paeth two rows at once, warm, %zu rows of %zu bytes, best of %d "
                "(MB/s)\n",
                rows, rowSize, repeats * 3);
    std::printf("%-16s %9s %11s %9s %11s\n", "filter", "pairs", "one by one", "portable",
                "x one by one");
    for (std::uint8_t type : {std::uint8_t{3}, std::uint8_t{4}})
        for (unsigned step : {1u, 2u}) {
            auto run = [&](int how) {
                std::memcpy(work.data() + rowSize, filtered.data(), filtered.size());
                std::memset(work.data(), 0, rowSize);
                for (std::size_t y = 0; y < rows; ++y) {
                    std::uint8_t* row = work.data() + rowSize * (y + 1);
                    if (how == 0 && y + 1 < rows &&
                        png::unfilterRowPair(type, row, type, row + rowSize, row - rowSize, rowSize,
                                             step)) {
                        ++y;
                        continue;
                    }
                    png::unfilterRow(how == 2 ? png::FilterPath::Portable : png::FilterPath::Best,
                                     type, row, row - rowSize, rowSize, step);
                }
                sink = work[work.size() / 2];
            };
            const std::vector<double> t = bestTimes({[&] { run(0); }, [&] { run(1); },
                                                     [&] {
                                                         run(2);
                                                     }},
                                                    repeats * 3);
            const std::size_t n = rowSize * rows;
            const std::string name = std::string(type == 3 ? "Average" : "Paeth") + ", " +
                                     std::to_string(step) + (step == 1 ? " byte" : " bytes");
            std::printf("%-16s %9.0f %11.0f %9.0f %11.2f\n", name.c_str(), mbPerS(n, t[0]),
                        mbPerS(n, t[1]), mbPerS(n, t[2]), t[1] / t[0]);
        }
}

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--peak")
        return peakChild(argv[2]);
    const int repeats = argc > 1 ? std::atoi(argv[1]) : 5;
    if (argc > 2 && std::string(argv[2]) == "--filters") {
        useWarmMemory();
        filterTable(repeats);
        rowPairTable(repeats);
        return 0;
    }
    if (argc > 2 && std::string(argv[2]) == "--threads") {
        useWarmMemory();
        twoThreadTable(repeats);
        return 0;
    }
    if (argc > 2 && std::string(argv[2]) == "--mid") {
        midSizeTable(repeats * 4);
        return 0;
    }
    const bool encodeOnly = argc > 2 && std::string(argv[2]) == "--encode";
    const bool decodeOnly = argc > 2 && std::string(argv[2]) == "--decode";
    std::vector<Picture> pictures;
    pictures.push_back(generate("RGB 8-bit 3000x2000", 3000, 2000, 8, 2, 0));
    pictures.push_back(generate("RGBA 8-bit 3000x2000", 3000, 2000, 8, 6, 0));
    pictures.push_back(generate("palette 8-bit 4000x3000", 4000, 3000, 8, 3, 0));
    pictures.push_back(generate("gray 8-bit 4000x3000", 4000, 3000, 8, 0, 0));
    pictures.push_back(generate("gray+alpha 8-bit 3000x2000", 3000, 2000, 8, 4, 0));
    pictures.push_back(generate("RGB 16-bit 2000x1500", 2000, 1500, 16, 2, 0));
    pictures.push_back(generate("RGBA 8-bit Adam7 3000x2000", 3000, 2000, 8, 6, 1));
    const std::vector<Bytes> files = libpngFiles(pictures);

    if (!encodeOnly) {
        for (const bool rgba8 : {false, true}) {
            useFreshMemory();
            decodeTable("first touch (fresh memory each run)", pictures, files, repeats, rgba8);
            useWarmMemory();
            decodeTable("warm (memory reused)", pictures, files, repeats, rgba8);
            if (decodeOnly)
                return 0;
        }
        tableInChild(argv[0], repeats, "--mid");
        tableInChild(argv[0], repeats, "--threads");

        std::printf(
            "\nPeak memory of one decode in a fresh process (file read + decode), MiB\n"
            "(one buffer: file + pixels + 1 MiB; fast path: adds the joined IDAT data on one\n"
            "thread (streams that hardly pack), and for interlaced pictures the pass rows)\n");
        std::printf("%-28s %8s %8s %11s %10s\n", "picture", "pixels", "peak", "one buffer",
                    "fast path");
        for (std::size_t i = 0; i < pictures.size(); ++i) {
            const std::size_t n = pictures[i].pixelBytes();
            const double mib = 1e6 / 1048576.0;
            const double bound =
                mb(files[i].size() + n + pictures[i].rows.size() + (1 << 20)) * mib;
            const double fast =
                bound + mb(files[i].size()) * mib +
                (pictures[i].interlace != 0 ? mb(n + pictures[i].rows.size()) * mib : 0);
            std::printf("%-28s %8.1f %8.1f %11.1f %10.1f\n", pictures[i].name.c_str(), mb(n) * mib,
                        peakMiB(argv[0], files[i]), bound, fast);
        }

        filterTable(repeats);
        rowPairTable(repeats);
    }

    std::printf(
        "\nPNG encode, level 7, Sub filter on every row, warm, best of %d (MB/s of pixels)\n"
        "(ours: libdeflate in equal pieces of at most 1 MiB, a multiple of 4 of them, each "
        "filtered\n"
        " and deflated on one of 1 or 2 threads, the same file either way; whole: one piece;\n"
        " libpng: zlib with Z_FILTERED, its choice for filtered rows)\n",
        repeats);
    std::printf("%-28s %8s %8s %8s %8s %9s %9s %9s %9s %9s %9s %8s\n", "picture", "whole",
                "ours 1t", "ours 2t", "libpng", "whole x", "1t x png", "2t x png", "whole MB",
                "ours MB", "libpng MB", "size x");
    std::vector<Picture> encoded = pictures;
    encoded.push_back(generate("RGB 8-bit 800x600", 800, 600, 8, 2, 0));
    for (const Picture& p : encoded) {
        TPngImage image;
        image.loadFromMemory(libpngEncode(p, -1));
        Bytes ourFile, wholeFile, theirFile;
        auto ours = [&](Bytes& file, PngWriterSettings settings) {
            file.clear();
            PngWriter(image, settings).write([&](const std::uint8_t* d, std::size_t n) {
                file.insert(file.end(), d, d + n);
            });
        };
        constexpr std::size_t onePiece = std::size_t{1} << 40;
        const std::size_t n = p.pixelBytes();
        const std::vector<double> t = bestTimes(
            {[&] { ours(wholeFile, {.pieceSize = onePiece, .threads = 1}); },
             [&] { ours(ourFile, {.threads = 1}); }, [&] { ours(ourFile, {.threads = 2}); },
             [&] {
                 theirFile = libpngEncode(p, 7);
             }},
            repeats);
        const double whole = mbPerS(n, t[0]), one = mbPerS(n, t[1]), two = mbPerS(n, t[2]),
                     libpng = mbPerS(n, t[3]);
        std::printf("%-28s %8.1f %8.1f %8.1f %8.1f %9.2f %9.2f %9.2f %9.2f %9.2f %9.2f %8.3f\n",
                    p.name.c_str(), whole, one, two, libpng, whole / libpng, one / libpng,
                    two / libpng, mb(wholeFile.size()), mb(ourFile.size()), mb(theirFile.size()),
                    static_cast<double>(ourFile.size()) / static_cast<double>(theirFile.size()));
    }
    return 0;
}
