// Any bytes through the EMF record player: refused with PictureError or drawn,
// never a crash, a hang or a read outside the input.

#include "EmfPlayer.h"
#include "FuzzApplication.h"
#include "PictureError.h"
#include "QtMetafileCanvas.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    startFuzzApplication();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    QtMetafileCanvas canvas;
    try {
        playEmf({data, size}, canvas);
        canvas.takeImage();
    } catch (const PictureError&) {
    }
    return 0;
}
