#pragma once

// What users of this kind of tool expect beyond the four buttons, all
// through the window's seam:
// - "Paste picture" (Ctrl+Shift+V anywhere, and the Encoder Image box's
//   context menu): the clipboard's picture is shown and encoded as a file
//   would be; PNG bytes on the clipboard are the file, any other picture is
//   written as PNG by our writer.
// - "Copy picture" (Ctrl+Shift+C, and the Decoder Image box's context menu):
//   the held picture as PNG bytes (image/png) and as a picture.
// - "Copy as data URI / HTML <img> / CSS url() / Markdown image" (the
//   context menu of "ClipBoard copy"): the field's text in those forms; the
//   field keeps its text.
// - Dragging the decoded picture out of the Decoder Image box as a PNG file.

#include "TextForms.h"

#include <QString>

class QMimeData;
class TForm1;

void enableClipboardExtras(TForm1& form);

void pastePicture(TForm1& form);
void copyDecodedPicture(TForm1& form);
void copyTextAs(TForm1& form, PasteForm pasteForm);

// The held picture as the clipboard and drags offer it: PNG bytes from our
// writer, the picture itself, and (for drags) a PNG file in `fileFolder`
// when that is not empty. Null without a held picture.
QMimeData* decodedPictureMimeData(const TForm1& form, const QString& fileFolder = {});
