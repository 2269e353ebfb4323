#include "ZlibStream.h"

#include "SysError.h"

#include <algorithm>
#include <climits>

zlibstream::Deflater::Deflater(int level, Emit emit)
    : stream_(std::make_unique<z_stream>())
    , emit_(std::move(emit)) {
    if (deflateInit(stream_.get(), level) != Z_OK)
        throw SysError(SysFailure::OutOfMemory);
}

zlibstream::Deflater::~Deflater() {
    deflateEnd(stream_.get());
}

void zlibstream::Deflater::add(const std::uint8_t* data, std::size_t size) {
    while (size > 0) {
        const auto piece = static_cast<uInt>(std::min<std::size_t>(size, UINT_MAX));
        stream_->next_in = const_cast<Bytef*>(data);
        stream_->avail_in = piece;
        run(Z_NO_FLUSH);
        data += piece;
        size -= piece;
    }
}

void zlibstream::Deflater::finish() {
    stream_->next_in = nullptr;
    stream_->avail_in = 0;
    run(Z_FINISH);
}

// Deflates what is pending and hands out every full output buffer; with
// Z_FINISH, until the stream has ended.
void zlibstream::Deflater::run(int flush) {
    for (;;) {
        stream_->next_out = out_;
        stream_->avail_out = sizeof out_;
        const int ret = deflate(stream_.get(), flush);
        if (ret == Z_STREAM_ERROR)
            throw SysError(SysFailure::OutOfMemory); // a broken stream: never write it
        const std::size_t made = sizeof out_ - stream_->avail_out;
        if (made > 0)
            emit_(out_, made);
        if (flush == Z_FINISH ? ret == Z_STREAM_END : stream_->avail_out != 0)
            return;
    }
}
