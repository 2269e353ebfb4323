/*
 * Plays a metafile's bytes onto a Qt canvas and returns the painted image.
 */
#include "Metafile.h"

#include "MetafilePlayer.h"
#include "QtMetafileCanvas.h"

QImage renderMetafile(std::span<const std::uint8_t> bytes) {
    QtMetafileCanvas canvas;
    playMetafile(bytes, canvas);
    return canvas.takeImage();
}
