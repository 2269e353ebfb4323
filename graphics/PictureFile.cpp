#include "PictureFile.h"

#include "PictureError.h"
#include "PictureLimits.h"
#include "PictureMessages.h"
#include "PictureRegistry.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <new>
#include <span>

#ifdef __linux__
#include <sys/mman.h>
#endif

namespace {

[[noreturn]] void fail(const QString& message) {
    throw PictureError(message.toStdString());
}

// The system's words, without the trailing full stops and blanks some systems
// end their texts with, since the message adds its own punctuation.
QString trimReason(QString reason) {
    qsizetype end = reason.size();
    while (end > 0 && (reason[end - 1] == QLatin1Char('.') || reason[end - 1].isSpace()))
        --end;
    reason.truncate(end);
    return reason;
}

QString openFailureReason(const QFile& file) {
    // Qt words a folder in its own way ("file to open is a directory"); the
    // system has its own text for that too, and the other reasons are the
    // system's already.
    if (QFileInfo(file.fileName()).isDir())
        return trimReason(QString::fromLocal8Bit(std::strerror(EISDIR)));
    return trimReason(file.errorString());
}

// Fresh pages cost a fault each on first touch; for a buffer of many
// megabytes, huge pages make filling it several times faster. Only a hint.
void preferHugePages(char* data, qint64 size) {
#ifdef __linux__
    constexpr std::uintptr_t huge = 2 << 20;
    if (size < static_cast<qint64>(4 * huge))
        return;
    const auto begin = reinterpret_cast<std::uintptr_t>(data);
    const std::uintptr_t first = (begin + huge - 1) & ~(huge - 1);
    const std::uintptr_t last = (begin + static_cast<std::uintptr_t>(size)) & ~(huge - 1);
    if (last > first)
        madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
#else
    (void)data;
    (void)size;
#endif
}

// Pipes and devices have no size to trust, and some files (those under /proc)
// report 0 yet have content: read in pieces up to the limit.
QByteArray readSequential(QFile& file) {
    QByteArray bytes;
    constexpr qint64 piece = 1 << 20;
    while (true) {
        if (bytes.size() > MaxPictureFileSize)
            fail(PictureMessages::fileTooLarge(file.fileName()));
        const qsizetype done = bytes.size();
        bytes.resize(done + piece);
        const qint64 got = file.read(bytes.data() + done, piece);
        if (got < 0)
            fail(QString::fromLatin1(PictureMessages::StreamReadError));
        bytes.resize(done + got);
        if (got == 0) {
            bytes.squeeze();
            return bytes;
        }
    }
}

QByteArray readWhole(QFile& file) {
    const qint64 size = file.size();
    if (size > MaxPictureFileSize)
        fail(PictureMessages::fileTooLarge(file.fileName()));
    QByteArray bytes;
    try {
        bytes = QByteArray(size, Qt::Uninitialized);
    } catch (const std::bad_alloc&) {
        fail(QString::fromLatin1(PictureMessages::OutOfMemory));
    }
    preferHugePages(bytes.data(), size);
    qint64 done = 0;
    while (done < size) {
        const qint64 got = file.read(bytes.data() + done, size - done);
        if (got < 0)
            fail(QString::fromLatin1(PictureMessages::StreamReadError));
        if (got == 0)
            break; // the file shrank since we asked its size: keep what is there
        done += got;
    }
    bytes.truncate(done);
    return bytes;
}

} // namespace

QByteArray readPictureFile(const QString& fileName) {
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        fail(PictureMessages::cannotOpen(fileName, openFailureReason(file)));
    return file.isSequential() || file.size() == 0 ? readSequential(file) : readWhole(file);
}

LoadedPicture loadPictureFile(const QString& fileName) {
    return loadPictureFile(fileName, standardPictureRegistry());
}

LoadedPicture loadPictureFile(const QString& fileName, const PictureRegistry& registry) {
    const QString extension = pictureExtension(fileName);
    const PictureFormat* format = registry.find(extension);
    if (!format)
        fail(PictureMessages::unknownExtension(extension));
    LoadedPicture picture;
    picture.bytes = readPictureFile(fileName);
    picture.description = format->description;
    const auto* data = reinterpret_cast<const std::uint8_t*>(picture.bytes.constData());
    picture.image = format->load(std::span(data, static_cast<std::size_t>(picture.bytes.size())));
    return picture;
}
