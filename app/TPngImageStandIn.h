#pragma once

// Stands in for the PNG image class of the png/ library until that library
// lands: the window only owns and releases the decoded picture. When png/
// provides TPngImage, include its header instead of this one and delete this.
class TPngImage {
public:
    TPngImage() = default;
    TPngImage(const TPngImage&) = delete;
    TPngImage& operator=(const TPngImage&) = delete;
};
