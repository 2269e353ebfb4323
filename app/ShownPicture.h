#pragma once

#include <QImage>

#include <memory>

class TPngImage;

// The picture as the decoder box shows it. Where Qt draws the held rows as
// they are (8-bit RGBA; 8-bit RGB and gray without a transparent colour),
// the image is laid over them and keeps the picture alive until its last
// copy is gone: the window may release the picture at any time and the box
// still shows it, and no second full-size copy is made. Other pictures are
// converted to RGBA once (pngPictureImage). A null image for an empty picture.
QImage shownPicture(const std::shared_ptr<const TPngImage>& picture);
