// Throughput of our Base64 codec next to memcpy, OpenSSL and Qt, measured in
// the same run. Figures are GB/s of binary payload (the bytes encoded, or the
// bytes a decode produces) and the ratio to memcpy of the same payload.
//
// "warm" rows write into a buffer that was written before; "fresh" rows
// allocate their result, as EncodeBase64 and DecodeBase64 do, and so pay for
// the first touch of every page.

#include "Base64.h"

#ifdef PNGB64_BENCH_OPENSSL
#include <openssl/evp.h>
#endif

#ifdef PNGB64_BENCH_QT
#include <QByteArray>
#endif

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Best of several runs: the least disturbed by other work on the machine.
double bestSeconds(int runs, const std::function<void()>& op) {
    double best = 1e9;
    for (int i = 0; i < runs; ++i) {
        const auto start = Clock::now();
        op();
        best = std::min(best, std::chrono::duration<double>(Clock::now() - start).count());
    }
    return best;
}

volatile std::uint8_t sink;

struct Row {
    std::string name;
    std::optional<double> ours{}, openssl{}, qt{}; // GB/s
};

std::string cell(std::optional<double> gbps, double memcpyGbps) {
    if (!gbps)
        return "         -          ";
    char text[64];
    std::snprintf(text, sizeof text, "%7.2f GB/s (%5.2fx)", *gbps, *gbps / memcpyGbps);
    return text;
}

std::string withNoise(const std::string& line) {
    // A foreign character every 10 characters.
    std::string text;
    text.reserve(line.size() + line.size() / 9 + 1);
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (i % 9 == 4)
            text += '.';
        text += line[i];
    }
    return text;
}

void benchSize(std::size_t size) {
    const int runs = size > (8u << 20) ? 5 : 200;
    std::mt19937_64 rng(1);
    std::vector<std::uint8_t> data(size);
    for (auto& b : data)
        b = static_cast<std::uint8_t>(rng());
    const auto n = static_cast<std::int64_t>(size);
    const std::string line = encodeBase64Line(data.data(), n);
    const std::string wrapped = EncodeBase64(data.data(), n);
    const std::string noisy = withNoise(line);

    std::vector<std::uint8_t> copy(size, 1);
    std::string text(static_cast<std::size_t>(encodedLength(n, true)) + 1, 'x');
    std::vector<std::uint8_t> bytes(
        static_cast<std::size_t>(maxDecodedLength(static_cast<std::int64_t>(noisy.size()))) + 1, 1);
    const double gb = static_cast<double>(size) / 1e9;
    auto rate = [&](const std::function<void()>& op) {
        return gb / bestSeconds(runs, op);
    };
    // Checked once, outside the timed runs: a comparison inside them would
    // add the time of a memcmp to every figure.
    auto check = [&](const char* name, std::int64_t got) {
        if (got != n || std::memcmp(bytes.data(), data.data(), size) != 0)
            std::printf("!! %s gave wrong bytes\n", name);
    };

    const double memcpyRate = rate([&] {
        std::memcpy(copy.data(), data.data(), size);
        sink = copy[size / 2];
    });
    const double freshMemcpy = rate([&] {
        std::vector<std::uint8_t> fresh(data.begin(), data.end());
        sink = fresh[size / 2];
    });
    std::vector<Row> rows;

    Row encodeLine;
    encodeLine.name = "encode, one line";
    encodeLine.ours = rate([&] { encodeBase64LineInto(data.data(), n, text.data()); });
#ifdef PNGB64_BENCH_OPENSSL
    encodeLine.openssl = rate([&] {
        EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()), data.data(),
                        static_cast<int>(size));
    });
#endif
#ifdef PNGB64_BENCH_QT
    const QByteArray qData = QByteArray::fromRawData(reinterpret_cast<const char*>(data.data()),
                                                     static_cast<qsizetype>(size));
    encodeLine.qt = rate([&] { sink = static_cast<std::uint8_t>(qData.toBase64().at(7)); });
#endif
    rows.push_back(encodeLine);

    Row encodeWrapped;
    encodeWrapped.name = "encode, 76 columns CR LF";
    encodeWrapped.ours = rate([&] { encodeBase64WrappedInto(data.data(), n, text.data()); });
    rows.push_back(encodeWrapped);

    auto decodeRow = [&](const char* name, const std::string& in, bool opensslCan) {
        Row row;
        row.name = name;
        std::int64_t got = 0;
        row.ours = rate([&] { got = decodeBase64Into(in, bytes.data()); });
        check(name, got);
#ifdef PNGB64_BENCH_OPENSSL
        if (opensslCan) {
            row.openssl = rate([&] {
                EVP_DecodeBlock(bytes.data(), reinterpret_cast<const unsigned char*>(in.data()),
                                static_cast<int>(in.size()));
            });
        }
#else
        (void)opensslCan;
#endif
#ifdef PNGB64_BENCH_QT
        const QByteArray qIn =
            QByteArray::fromRawData(in.data(), static_cast<qsizetype>(in.size()));
        row.qt = rate([&] { sink = static_cast<std::uint8_t>(QByteArray::fromBase64(qIn).at(7)); });
        if (QByteArray::fromBase64(qIn) !=
            QByteArray(reinterpret_cast<const char*>(data.data()), static_cast<qsizetype>(size)))
            std::printf("!! Qt decoded %s differently\n", name);
#endif
        rows.push_back(row);
    };
    // EVP_DecodeBlock stops at the first character outside the alphabet, so
    // it has no figure for text with line breaks or noise.
    decodeRow("decode, one line", line, true);
    decodeRow("decode, 76 columns CR LF", wrapped, false);
    decodeRow("decode, foreign every 10th", noisy, false);

    Row freshEncode;
    freshEncode.name = "EncodeBase64 (fresh string)";
    freshEncode.ours =
        rate([&] { sink = static_cast<std::uint8_t>(EncodeBase64(data.data(), n)[3]); });
    rows.push_back(freshEncode);
    Row freshDecode;
    freshDecode.name = "DecodeBase64 (fresh vector)";
    freshDecode.ours = rate([&] { sink = DecodeBase64(wrapped)[3]; });
    rows.push_back(freshDecode);

    const char* path = base64PathName(activeBase64Path());
    std::printf("\n%zu MiB of random bytes, path %s; memcpy %.2f GB/s warm, %.2f GB/s fresh\n",
                size >> 20, path, memcpyRate, freshMemcpy);
    std::printf("%-28s | %-6s | %-22s | %-22s | %-22s\n", "operation", "path", "ours", "OpenSSL",
                "Qt");
    std::printf("%-28s | %-6s | %-22s | %-22s | %-22s\n", "memcpy (warm)", "",
                cell(memcpyRate, memcpyRate).c_str(), "", "");
    for (const Row& row : rows) {
        const double reference =
            row.name.find("fresh") != std::string::npos ? freshMemcpy : memcpyRate;
        std::printf("%-28s | %-6s | %-22s | %-22s | %-22s\n", row.name.c_str(), path,
                    cell(row.ours, reference).c_str(), cell(row.openssl, reference).c_str(),
                    cell(row.qt, reference).c_str());
    }
}

} // namespace

// With no argument, every code path the processor has, one after the other;
// with a path's name ("scalar", "ssse3", "avx2", "avx512"), only that one. The
// path is selected once, before its runs.
int main(int argc, char** argv) {
    std::vector<Base64Path> paths;
    for (auto path :
         {Base64Path::Scalar, Base64Path::Ssse3, Base64Path::Avx2, Base64Path::Avx512}) {
        if (argc > 1 && argv[1] != std::string(base64PathName(path)))
            continue;
        if (base64PathSupported(path))
            paths.push_back(path);
        else
            std::printf("path %s: not supported by this processor, skipped\n",
                        base64PathName(path));
    }
    if (paths.empty()) {
        std::printf("no path to run (known: scalar, ssse3, avx2, avx512)\n");
        return 1;
    }
    std::printf("Ratios in brackets are to memcpy of the same payload in this run "
                "(fresh rows: to copying into a new vector).\n"
                "Qt's functions return a new QByteArray, so its figures include the "
                "first touch of fresh memory.\n");
    for (std::size_t size : {std::size_t(1) << 20, std::size_t(64) << 20}) {
        for (Base64Path path : paths) {
            selectBase64Path(path);
            benchSize(size);
        }
    }
}
