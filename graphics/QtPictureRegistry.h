#pragma once

// The picture formats as the window on Linux loads them: our registry and
// checks (front/), with Qt's image readers and our metafile player as the
// platform's decoders.

#include "PictureRegistry.h"

// bmp, ico and tiff through Qt's readers (PictureError(IconReaderMissing) or
// (TiffReaderMissing) when Qt has no reader for them), wmf and emf through
// renderMetafile. Each result is converted to RGBA once.
PlatformDecoders qtDecoders();

// makePictureRegistry(qtDecoders()), made once.
const PictureRegistry& qtPictureRegistry();
