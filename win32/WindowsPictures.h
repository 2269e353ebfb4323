#pragma once

// The picture decoders the Windows build hands the registry. PNG files are
// read by our own reader in every build; bitmaps, icons and TIFF pages by the
// Windows Imaging Component (WicDecoder.h), after our checks of each format
// in front/. Metafiles wait for a GDI canvas and are refused until then.

#include "PlatformDecoder.h"

PlatformDecoders windowsPictureDecoders();
