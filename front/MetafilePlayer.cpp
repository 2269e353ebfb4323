#include "MetafilePlayer.h"

#include "EmfPlayer.h"
#include "PictureError.h"

#if PNGB64_HAVE_LIBWMF
#include "WmfDrawing.h"
#include "WmfPlayer.h"
#endif

void playMetafile(std::span<const std::uint8_t> bytes, MetafileCanvas& canvas) {
    // The content decides, not the extension: a .wmf that holds an EMF (or the
    // other way round) still shows, as it does in the system's own viewers.
    if (looksLikeEmf(bytes)) {
        playEmf(bytes, canvas);
        return;
    }
#if PNGB64_HAVE_LIBWMF
    if (looksLikeWmf(bytes)) {
        WmfDrawing drawing(canvas);
        playWmf(bytes, drawing);
        return;
    }
#endif
    throw PictureError(PictureFailure::MetafileNotValid);
}

Picture renderMetafile(std::span<const std::uint8_t> bytes, MetafileCanvas& canvas) {
    playMetafile(bytes, canvas);
    return canvas.finish();
}

bool canPlayWmf() {
    return PNGB64_HAVE_LIBWMF != 0;
}
