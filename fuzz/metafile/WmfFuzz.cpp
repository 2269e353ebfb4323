// Any bytes through our WMF record check and libwmflite's player onto the Qt
// canvas: refused or drawn, never a crash, a hang or a read outside the input.

#include "FuzzApplication.h"
#include "PictureError.h"
#include "QtMetafileCanvas.h"
#include "WmfDrawing.h"
#include "WmfPlayer.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    startFuzzApplication();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    QtMetafileCanvas canvas;
    WmfDrawing drawing(canvas);
    try {
        playWmf({data, size}, drawing);
        canvas.takeImage();
    } catch (const PictureError&) {
    }
    return 0;
}
