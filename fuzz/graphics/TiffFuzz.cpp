// Any bytes through the TIFF loader: a picture or a refusal (PictureError,
// or a SysError when memory runs out), never a crash or a read outside the
// input.

#include "PictureError.h"
#include "QtPictureRegistry.h"
#include "SysError.h"

#include <QGuiApplication>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Qt finds its image plugins through an application object.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static int argc = 1;
    static char name[] = "tiff_fuzz";
    static char* argv[] = {name, nullptr};
    static QGuiApplication app(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        const Picture picture = qtPictureRegistry().find("tiff")->load({data, size});
        (void)picture.width();
    } catch (const PictureError&) {
    } catch (const SysError&) {
    }
    return 0;
}
