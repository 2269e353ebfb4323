#pragma once

// How putting text on the clipboard fails, and the one table of its texts.

#include <stdexcept>
#include <string_view>

enum class ClipboardFailure {
    CannotOpen,     // another program holds the clipboard; %1: the system's reason
    OutOfResources, // no memory for the text
};

std::string_view clipboardText(ClipboardFailure failure);

class ClipboardError : public std::runtime_error {
public:
    explicit ClipboardError(ClipboardFailure kind);
    ClipboardFailure kind() const { return kind_; }

private:
    ClipboardFailure kind_;
};
