#pragma once

#include <stdexcept>
#include <string>

// A picture file that its loader cannot show. what() is the exact text the
// user sees in the error report ("Bitmap image is not valid", ...).
class PictureError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
