// Times readPictureFile on files of 1, 10 and 50 MB (in the page cache), next
// to QFile::readAll and to memcpy of the same bytes, each measured in this run.
// "memcpy fresh" copies into pages new from the system each time (first touch
// of every page included), "memcpy warm" into memory reused from the previous
// round. Ours allocates through malloc, which may hand back warm memory for
// sizes below its mapping threshold (up to 32 MiB).

#include "PictureFile.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <vector>

#include <sys/mman.h>

namespace {

double bestMs(int rounds, const std::function<void()>& run) {
    double best = 1e300;
    for (int i = 0; i < rounds; ++i) {
        const auto start = std::chrono::steady_clock::now();
        run();
        const auto end = std::chrono::steady_clock::now();
        best = std::min(best, std::chrono::duration<double, std::milli>(end - start).count());
    }
    return best;
}

QByteArray pattern(qsizetype size) {
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 131) ^ (i >> 12));
    return bytes;
}

} // namespace

int main() {
    QTemporaryDir dir;
    std::printf("%8s %12s %12s %12s %12s %14s\n", "size MB", "ours ms", "readAll ms",
                "memcpy fresh", "memcpy warm", "ours/readAll");
    for (const qsizetype mb : {1, 10, 50}) {
        const qsizetype size = mb * 1000 * 1000;
        const QString path = dir.filePath(QStringLiteral("%1.bin").arg(mb));
        const QByteArray content = pattern(size);
        {
            QFile out(path);
            out.open(QIODevice::WriteOnly);
            out.write(content);
        }
        const int rounds = mb >= 50 ? 5 : 15;
        volatile qsizetype sink = 0;
        const double ours = bestMs(rounds, [&] {
            sink = sink + readPictureFile(QFileInfo(path).filesystemFilePath()).size();
        });
        const double qt = bestMs(rounds, [&] {
            QFile in(path);
            in.open(QIODevice::ReadOnly);
            sink = sink + in.readAll().size();
        });
        const double fresh = bestMs(rounds, [&] {
            // Straight from the system, so every page is touched for the first time.
            void* target = mmap(nullptr, static_cast<std::size_t>(size), PROT_READ | PROT_WRITE,
                                MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            std::memcpy(target, content.constData(), static_cast<std::size_t>(size));
            sink = sink + static_cast<char*>(target)[size - 1];
            munmap(target, static_cast<std::size_t>(size));
        });
        std::vector<char> warmTarget(static_cast<std::size_t>(size));
        const double warm = bestMs(rounds, [&] {
            std::memcpy(warmTarget.data(), content.constData(), static_cast<std::size_t>(size));
            sink = sink + warmTarget[static_cast<std::size_t>(size) - 1];
        });
        std::printf("%8lld %12.2f %12.2f %12.2f %12.2f %14.2f\n", static_cast<long long>(mb), ours,
                    qt, fresh, warm, ours / qt);
    }
    return 0;
}
