// The decoder command (Button3Click) on the Base64 text of noise PNG files of
// about 1, 10 and 50 MB, next to our PNG reader alone on the same bytes and
// the codec alone on the same text, measured in the same process. Each size
// runs in a fresh child process so that peak memory (VmHWM) belongs to it.
//
// Times are the best of a few runs. The reader allocates fresh memory every
// run (large blocks are never recycled by malloc here), so its time includes
// the first touch of new pages, as a user's one decode does; the command keeps
// its byte buffer from one decode to the next, as the window does, so its
// first run (column "1st") is shown too. Peak memory is the first run's, above
// what was resident before the command (the text in the field included).

#include "Base64.h"
#include "Convert.h"
#include "MainFrm.h"
#include "PngFormat.h"
#include "QtPicture.h"
#include "ScriptedUiSeam.h"
#include "TPngImage.h"
#include "WindowCommands.h"

#include <QApplication>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <malloc.h>
#include <random>
#include <string>
#include <vector>
#include <zlib.h>

namespace {

using Bytes = std::vector<std::uint8_t>;
using Clock = std::chrono::steady_clock;
constexpr int runs = 3;
constexpr double MiB = 1024.0 * 1024.0;

template <class N> double mib(N bytes) {
    return static_cast<double>(bytes) / MiB;
}

double ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

void appendChunk(Bytes& png, const char* type, const std::uint8_t* data, std::size_t size) {
    std::uint8_t head[8];
    png::writeBe32(head, static_cast<std::uint32_t>(size));
    std::copy(type, type + 4, head + 4);
    png.insert(png.end(), head, head + 8);
    png.insert(png.end(), data, data + size);
    std::uint8_t crc[4];
    png::writeBe32(crc, png::chunkCrc(head + 4, data, size));
    png.insert(png.end(), crc, crc + 4);
}

// RGBA noise: it does not compress, so the PNG is as large as its pixels.
// The image data is cut into IDAT chunks of 65,535 bytes, as our writer does.
Bytes noisePng(std::uint32_t side) {
    std::mt19937 random(7);
    const std::size_t stride = std::size_t{side} * 4 + 1;
    Bytes raw(stride * side);
    for (std::size_t i = 0; i < raw.size(); ++i)
        raw[i] = i % stride == 0 ? 0 : static_cast<std::uint8_t>(random());
    uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
    Bytes packed(packedSize);
    compress2(packed.data(), &packedSize, raw.data(), static_cast<uLong>(raw.size()), 1);
    Bytes png(png::signature.begin(), png::signature.end());
    std::uint8_t header[13] = {0, 0, 0, 0, 0, 0, 0, 0, 8, 6, 0, 0, 0};
    png::writeBe32(header, side);
    png::writeBe32(header + 4, side);
    appendChunk(png, "IHDR", header, sizeof header);
    for (std::size_t at = 0; at < packedSize; at += 65535)
        appendChunk(png, "IDAT", packed.data() + at, std::min<std::size_t>(65535, packedSize - at));
    appendChunk(png, "IEND", nullptr, 0);
    return png;
}

long statusKiB(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field, 0) == 0)
            return std::atol(line.c_str() + std::string(field).size());
    return 0;
}

// Restarts the high-water mark at the current resident size; returns it.
double restartPeak() {
    std::ofstream("/proc/self/clear_refs") << "5";
    return mib(statusKiB("VmRSS:") * 1024L);
}

double peakSince(double resident) {
    return mib(statusKiB("VmHWM:") * 1024L) - resident;
}

int child(double megabytes) {
    // A fixed threshold: freed large blocks go back to the system, so no run
    // finds warm pages left by the one before.
    mallopt(M_MMAP_THRESHOLD, 1 << 20);
    const auto side = static_cast<std::uint32_t>(std::sqrt(megabytes * MiB / 4));
    const Bytes png = noisePng(side);
    const auto pngSize = static_cast<std::int64_t>(png.size());
    QByteArray text(static_cast<qsizetype>(encodedLength(pngSize, false)), Qt::Uninitialized);
    encodeBase64LineInto(png.data(), pngSize, text.data());

    // The codec alone, into a buffer that is already touched.
    Bytes warm(static_cast<std::size_t>(maxDecodedLength(text.size())), 1);
    Clock::duration codec = Clock::duration::max();
    for (int i = 0; i < runs; ++i) {
        const auto start = Clock::now();
        decodeBase64Into(std::string_view(text.data(), std::size_t(text.size())), warm.data());
        codec = std::min(codec, Clock::now() - start);
    }
    Bytes().swap(warm);

    // The reader alone on the same bytes.
    Clock::duration reader = Clock::duration::max();
    double readerPeak = 0;
    for (int i = 0; i < runs; ++i) {
        const double resident = restartPeak();
        const auto start = Clock::now();
        TPngImage picture;
        picture.loadFromMemory(png);
        reader = std::min(reader, Clock::now() - start);
        if (i == 0)
            readerPeak = peakSince(resident);
    }

    // The command's steps one by one, as the window runs them: the Base64
    // pass into the buffer kept between decodes, the reader, and
    // the box's image (laid over the held pixels where their format allows).
    struct Steps {
        Clock::duration base64 = Clock::duration::max();
        Clock::duration load = Clock::duration::max();
        Clock::duration show = Clock::duration::max();
    } steps;
    const std::string_view textView(text.data(), std::size_t(text.size()));
    LargeBuffer bytes(static_cast<std::size_t>(maxDecodedLength(text.size())));
    for (int i = 0; i < runs; ++i) {
        const auto start = Clock::now();
        const std::size_t size = decodeBase64Text(textView, bytes.data());
        const auto decoded = Clock::now();
        auto loading = std::make_shared<TPngImage>();
        loading->loadFromScratch({bytes.data(), size}); // as the command reads its own bytes
        std::shared_ptr<const TPngImage> picture = std::move(loading);
        const auto loaded = Clock::now();
        const QImage shown = qimageOf(shownPicture(picture));
        const auto end = Clock::now();
        steps.base64 = std::min(steps.base64, decoded - start);
        steps.load = std::min(steps.load, loaded - decoded);
        steps.show = std::min(steps.show, end - loaded);
    }
    bytes = LargeBuffer(); // the window's first decode finds no warm buffer left by these

    // The whole command through the window.
    ScriptedUiSeam ui;
    TForm1 form(ui);
    form.Edit1->setLatin1Text(text);
    Clock::duration command = Clock::duration::max();
    Clock::duration first{};
    double commandPeak = 0;
    for (int i = 0; i < runs; ++i) {
        const double resident = restartPeak();
        const auto start = Clock::now();
        form.Button3Click();
        const auto took = Clock::now() - start;
        if (i == 0) {
            commandPeak = peakSince(resident);
            first = took;
        }
        command = std::min(command, took);
    }
    if (!ui.messages.isEmpty() || form.decodedPicture() == nullptr) {
        std::fprintf(stderr, "the window did not decode the picture\n");
        return 1;
    }

    const double textMiB = mib(text.size());
    const double bytesMiB = mib(maxDecodedLength(text.size()));
    // The decoded bytes stay while the reader runs; the box shares the held
    // 8-bit RGBA pixels instead of making a copy of its own.
    const double budget = bytesMiB + readerPeak;
    std::printf(
        "%7.1f %7.1f | %7.1f %7.1f %7.1f %8.1f %8.1f | %7.1f %5.2f | %7.1f %5.2f | %7.1f %7.1f "
        "%5.2f %7.1f\n",
        mib(png.size()), textMiB, ms(steps.base64), ms(steps.load), ms(steps.show), ms(command),
        ms(first), ms(reader), ms(command) / ms(reader), ms(codec), ms(steps.base64) / ms(codec),
        commandPeak, budget, commandPeak / budget, readerPeak);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--child") {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        QApplication app(argc, argv);
        return child(std::atof(argv[2]));
    }
    std::printf("Decoder command (Button3Click) on Base64 text of RGBA noise PNGs; best of %d "
                "runs (the reader on fresh memory each run; the command keeps its byte buffer "
                "between runs, 1st = its first run)\n",
                runs);
    std::printf("command = base64 + load + show (+ release and bookkeeping); reader = TPngImage "
                "loadFromMemory alone on the same bytes; codec = decodeBase64Into alone "
                "into a warm buffer\n");
    std::printf("peak = VmHWM above the resident size before the command (text already in the "
                "field); budget = decoded bytes + the reader's own peak (the box shares the held "
                "pixels)\n\n");
    std::printf("    PNG    text |  base64    load    show  command      1st |  reader ratio |   "
                "codec ratio |    peak  budget  p/b  reader\n");
    std::printf(
        "     MB      MB |      ms      ms      ms       ms       ms |      ms   c/r |      "
        "ms   b/c |      MB      MB        peak MB\n");
    std::fflush(stdout);
    int status = 0;
    for (const char* size : {"1", "10", "50"}) {
        const std::string command = std::string("'") + argv[0] + "' --child " + size;
        status |= std::system(command.c_str());
    }
    return status == 0 ? 0 : 1;
}
