// The encoder command, Button2Click with the dialog answered, on PNG files of
// about 1, 10 and 50 MB of noise (RGB, 8 bits, so they do not compress),
// next to the preview decode alone, measured in the same run.
//
// Every figure comes from a fresh child process, so each buffer is new memory
// touched for the first time, as in the program's first command; each is the
// best of a few children. The command's time is split by running its steps
// one by one in another child: reading, preview decode, Base64 encode and
// setting the text. Peak memory is the rise of the peak resident size over
// the resident size just before the work (the peak is reset first), so the
// libraries and the window do not count. The budget is the file, its text and
// the preview's pixels, once each.

#include "MainFrm.h"
#include "PictureBox.h"
#include "PictureFile.h"
#include "PushButton.h"
#include "QtPicture.h"
#include "QtPictureRegistry.h"
#include "ScriptedUiSeam.h"

#include "Base64.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <png.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double threadCpuMs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// Wall time, and the CPU time of the window's thread (page faults included):
// on a machine shared with other work the CPU time is the steadier figure.
struct Stopwatch {
    Clock::time_point wallStart = Clock::now();
    double cpuStart = threadCpuMs();
    double wallMs() const {
        return std::chrono::duration<double, std::milli>(Clock::now() - wallStart).count();
    }
    double cpuMs() const { return threadCpuMs() - cpuStart; }
};

// A line of /proc/self/status, in bytes.
double statusBytes(const char* key) {
    std::ifstream in("/proc/self/status");
    std::string line;
    const std::size_t length = std::strlen(key);
    while (std::getline(in, line)) {
        if (line.compare(0, length, key) == 0)
            return std::atof(line.c_str() + length) * 1024.0;
    }
    return 0;
}

// Starts a new peak at the present resident size; returns that size.
double resetPeak() {
    std::ofstream("/proc/self/clear_refs") << "5";
    return statusBytes("VmRSS:");
}

double peakRise(double before) {
    return statusBytes("VmHWM:") - before;
}

// --- Files -------------------------------------------------------------------

struct Noise {
    std::uint64_t state = 0x9e3779b97f4a7c15u;
    std::uint64_t next() {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    }
};

// Written by libpng with its usual row filters; deflate cannot shrink noise.
bool writeNoisePng(const std::string& path, int side) {
    FILE* out = std::fopen(path.c_str(), "wb");
    if (!out)
        return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(out);
        return false;
    }
    png_init_io(png, out);
    png_set_compression_level(png, 1);
    png_set_IHDR(png, info, png_uint_32(side), png_uint_32(side), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    std::vector<png_byte> row(std::size_t(side) * 3 + 8);
    Noise noise;
    for (int y = 0; y < side; ++y) {
        for (std::size_t x = 0; x < row.size(); x += 8) {
            const std::uint64_t value = noise.next();
            std::memcpy(row.data() + x, &value, std::min<std::size_t>(8, row.size() - x));
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return std::fclose(out) == 0;
}

// --- Children: one measurement each, printed as one line of numbers ----------

struct Window {
    Window(int& argc, char** argv)
        : app(argc, argv)
        , form(ui) {
        form.show();
        QCoreApplication::processEvents();
    }
    QApplication app;
    ScriptedUiSeam ui;
    TForm1 form;
};

// The command once in a fresh process, then again on the same file, replacing
// the text and the picture of the first run (memory the process has had).
int runCommand(Window& w, const QString& path) {
    double cpu[2] = {0, 0};
    double wall = 0;
    double rise = 0;
    for (int run = 0; run < 2; ++run) {
        w.ui.fileAnswers = {path};
        const double before = resetPeak();
        const Stopwatch watch;
        w.form.Button2->click();
        cpu[run] = watch.cpuMs();
        if (run == 0) {
            wall = watch.wallMs();
            rise = peakRise(before);
        }
        if (!w.ui.messages.isEmpty()) {
            std::fprintf(stderr, "%s\n", qPrintable(w.ui.messages.front().text));
            return 1;
        }
    }
    std::printf("%f %f %lld %f %f\n", cpu[0], rise, static_cast<long long>(w.form.Edit1->length()),
                cpu[1], wall);
    return 0;
}

// The command's steps one by one, as encodePictureFile runs them.
int runSteps(Window& w, const QString& path) {
    const double before = resetPeak();
    auto watch = Stopwatch();
    LargeBuffer bytes = readPictureFile(QFileInfo(path).filesystemFilePath());
    const double read = watch.cpuMs();

    watch = Stopwatch();
    const QImage image =
        qimageOf(qtPictureRegistry().find("png")->load(std::span(bytes.data(), bytes.size())));
    w.form.Image1->setPicture(image);
    const double decode = watch.cpuMs();

    watch = Stopwatch();
    TextChunk text = base64Line({bytes.data(), bytes.size()});
    const double encode = watch.cpuMs();
    bytes = LargeBuffer();

    watch = Stopwatch();
    w.form.Edit1->setLatin1Text(QByteArray(reinterpret_cast<const char*>(text.narrow.data()),
                                           static_cast<qsizetype>(text.narrow.size())));
    w.form.Image2->hide();
    const double set = watch.cpuMs();
    std::printf("%f %f %f %f %f\n", read, decode, encode, set, peakRise(before));
    return 0;
}

// The reference: the preview decode alone, from bytes already in memory.
int runDecode(const QString& path) {
    const LargeBuffer bytes = readPictureFile(QFileInfo(path).filesystemFilePath());
    const double before = resetPeak();
    const Stopwatch watch;
    const Picture image =
        qtPictureRegistry().find("png")->load(std::span(bytes.data(), bytes.size()));
    const double cpu = watch.cpuMs();
    const double wall = watch.wallMs();
    std::printf("%f %f %f\n", cpu, peakRise(before), wall);
    return image.empty() ? 1 : 0;
}

int child(int argc, char** argv) {
    const std::string mode = argv[2];
    const QString path = QString::fromLocal8Bit(argv[3]);
    if (mode == "decode")
        return runDecode(path);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    int qtArgc = 1;
    Window window(qtArgc, argv);
    (void)argc;
    return mode == "command" ? runCommand(window, path) : runSteps(window, path);
}

// --- Parent --------------------------------------------------------------------

template <std::size_t N>
bool runChild(const std::string& mode, const std::string& path, std::array<double, N>& best) {
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    const std::string command = "'" + self + "' --child " + mode + " '" + path + "'";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return false;
    std::array<double, N> got{};
    bool ok = true;
    for (double& value : got)
        ok = ok && std::fscanf(pipe, "%lf", &value) == 1;
    ok = pclose(pipe) == 0 && ok;
    if (ok) {
        for (std::size_t i = 0; i < N; ++i)
            best[i] = std::min(best[i], got[i]);
    }
    return ok;
}

template <std::size_t N> std::array<double, N> unmeasured() {
    std::array<double, N> values;
    values.fill(1e300);
    return values;
}

constexpr double MB = 1e6;

} // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::string(argv[1]) == "--child")
        return child(argc, argv);

    QTemporaryDir dir;
    constexpr int rounds = 7;
    // Qt wants a private runtime folder; the temporary one is made private.
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(dir.path()));
    std::printf("Encoder command on noise PNG files (RGB, 8 bits), each figure the best of %d "
                "fresh processes\n",
                rounds);
    std::printf("%7s %11s | %6s %7s %7s %6s %7s | %8s %7s %8s %6s | %8s %8s %6s | %7s %7s %7s "
                "%6s\n",
                "file MB", "pixels", "read", "decode", "encode", "text", "steps", "command",
                "again", "decode*", "ratio", "command", "decode*", "ratio", "peak", "budget",
                "decode*", "ratio");
    std::printf("%19s | %-37s | %-33s | %-24s | %-29s\n", "", "steps, CPU ms",
                "whole command, CPU ms", "wall ms", "peak memory rise, MB");
    for (const double target : {1.0, 10.0, 50.0}) {
        const int side = int(std::lround(std::sqrt(target * MB / 3)));
        const std::string path =
            dir.filePath(QStringLiteral("noise-%1.png").arg(target)).toStdString();
        if (!writeNoisePng(path, side)) {
            std::fprintf(stderr, "cannot write %s\n", path.c_str());
            return 1;
        }
        const double file = double(std::filesystem::file_size(path));
        auto command = unmeasured<5>();
        auto steps = unmeasured<5>();
        auto decode = unmeasured<3>();
        for (int round = 0; round < rounds; ++round) {
            if (!runChild("command", path, command) || !runChild("steps", path, steps) ||
                !runChild("decode", path, decode)) {
                std::fprintf(stderr, "a child failed on %s\n", path.c_str());
                return 1;
            }
        }
        const double text = double(encodedLength(std::int64_t(file), false));
        if (command[2] != text) {
            std::fprintf(stderr, "the field holds %.0f characters, not %.0f\n", command[2], text);
            return 1;
        }
        const double pixels = double(side) * side * 4;
        const double budget = file + text + pixels;
        const double stepSum = steps[0] + steps[1] + steps[2] + steps[3];
        std::printf("%7.1f %5dx%-5d | %6.1f %7.1f %7.1f %6.2f %7.1f | %8.1f %7.1f %8.1f %5.2fx | "
                    "%8.1f %8.1f %5.2fx | %7.1f %7.1f %7.1f %5.2fx\n",
                    file / MB, side, side, steps[0], steps[1], steps[2], steps[3], stepSum,
                    command[0], command[3], decode[0], command[0] / decode[0], command[4],
                    decode[2], command[4] / decode[2], command[1] / MB, budget / MB, decode[1] / MB,
                    command[1] / budget);
    }
    std::printf(
        "again: the command a second time in the same process, replacing the first one's text.\n"
        "decode*: the preview decode alone (bytes already in memory), the reference.\n"
        "ratio: command / decode*; peak / budget, where budget = file + text + preview pixels "
        "(4 bytes each).\n");
    return 0;
}
