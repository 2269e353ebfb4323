#pragma once

// How putting text on the clipboard fails; the texts stand in the window's
// table (Texts.h).

#include <stdexcept>
#include <string_view>

enum class ClipboardFailure {
    CannotOpen,     // another program holds the clipboard
    OutOfResources, // no memory for the text
};

class ClipboardError : public std::runtime_error {
public:
    // `reason`: the system's words for why the clipboard could not be opened.
    explicit ClipboardError(ClipboardFailure kind, std::string_view reason = {});
    ClipboardFailure kind() const { return kind_; }

private:
    ClipboardFailure kind_;
};
