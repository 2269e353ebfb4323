#pragma once

// The picture decoders the Windows build hands the registry. PNG files are
// read by our own reader in every build; bitmaps, icons and TIFF pages by the
// Windows Imaging Component (WicDecoder.h), after our checks of each format
// in front/; EMF files are played by our player onto GDI (GdiMetafileCanvas.h),
// and WMF files, which need libwmf, are refused as not valid.

#include "PlatformDecoder.h"

PlatformDecoders windowsPictureDecoders();
