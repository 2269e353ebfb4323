#pragma once

#include "Picture.h"

#include <cstdint>
#include <span>

// An SVG drawing drawn with Qt SVG at its natural size (its width and height,
// else its view box's), or at 300 x 150 pixels, the size web browsers give a
// drawing that names none; on a transparent background. Returns the empty
// picture when Qt cannot read the drawing. Throws PictureError(PictureTooLarge)
// when the size is above the pixel budget, before anything is drawn.
Picture renderSvg(std::span<const std::uint8_t> bytes);
