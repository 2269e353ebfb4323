#pragma once

#include <QSize>
#include <QString>

// The tooltip of a picture box: the picture's format (its description in the
// picture-format registry), its size in pixels, the size of its bytes and of
// their one-line Base64 text, for example
//   Portable Network Graphics
//   640 × 480 pixels
//   12,345 bytes, Base64 text of 16,460 characters
QString pictureToolTip(const QString& format, QSize size, qint64 bytes);
