#pragma once

// What users of this kind of tool expect beyond the four buttons, on Qt:
// - "Paste picture" (Ctrl+Shift+V anywhere, and the Encoder Image box's
//   context menu) and "Copy picture" (Ctrl+Shift+C, and the Decoder Image
//   box's context menu);
// - "Copy as data URI / HTML <img> / CSS url() / Markdown image" (the
//   context menu of "ClipBoard copy");
// - "Encode optimized" (Ctrl+Shift+E, and the Encoder button's context menu);
// - dragging the decoded picture out of the Decoder Image box as a PNG file;
// - files dropped onto the window, text dropped onto the field.
// What each does is WindowCommands'; here are the menus, the drags and the
// clipboard's Qt forms.

#include "FrontEnd.h"

#include <cstdint>
#include <vector>

class QMimeData;
class QString;
class TForm1;

void enableClipboardExtras(TForm1& form);
void enablePictureDrops(TForm1& form);

// A copy of the field's text as the clipboard serves it, in the field's own
// form, made into the whole paste form only when a program asks for it.
QMimeData* clipboardTextData(TextView text, const PasteWords& words);
// A picture as PNG bytes (image/png) and as a picture.
QMimeData* pictureData(const std::vector<std::uint8_t>& png, const Picture& picture);
// The held picture as drags offer it: PNG bytes, the picture, and a PNG file
// in `folder`. Null without a held picture.
QMimeData* decodedPictureMimeData(TForm1& form, const QString& folder);
// The picture the clipboard offers, if any.
ClipboardPicture clipboardPictureOf(const QMimeData* data);
