// Any bytes through the EMF record player: refused with PictureError or drawn,
// never a crash, a hang or a read outside the input.

#include "EmfPlayer.h"
#include "FuzzApplication.h"
#include "FuzzDefaults.h"
#include "PictureError.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    addFuzzDefaults(argc, argv, "emf.dict");
    startFuzzApplication();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        renderEmf({data, size});
    } catch (const PictureError&) {
    }
    return 0;
}
