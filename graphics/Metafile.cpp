#include "Metafile.h"

#include "EmfPlayer.h"
#include "PictureError.h"
#include "WmfPainter.h"
#include "WmfPlayer.h"

QImage renderMetafile(std::span<const std::uint8_t> bytes) {
    // The content decides, not the extension: a .wmf that holds an EMF (or the
    // other way round) still shows, as it does in the system's own viewers.
    if (looksLikeEmf(bytes))
        return renderEmf(bytes);
    if (looksLikeWmf(bytes)) {
        WmfPainter painter;
        playWmf(bytes, painter);
        return painter.takeImage();
    }
    throw PictureError(PictureFailure::MetafileNotValid);
}
