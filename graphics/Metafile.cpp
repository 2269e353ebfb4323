#include "Metafile.h"

#include "PictureError.h"

// Placeholder until the metafile players land: nothing is accepted.
QImage renderMetafile(std::span<const std::uint8_t>) {
    throw PictureError("Metafile is not valid");
}
