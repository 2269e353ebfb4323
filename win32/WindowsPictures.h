#pragma once

// The picture decoders the Windows build hands the registry. PNG files are
// read by our own reader in every build; the other formats wait for the
// system's codecs (WIC, and a GDI canvas for metafiles), and until then each
// refuses its files with its own error.

#include "PlatformDecoder.h"

PlatformDecoders windowsPictureDecoders();
