#include "ClipboardError.h"

#include "SysError.h"

namespace {
// Qt does not say why the clipboard refused; this is the system's word for
// a clipboard that another program holds open.
constexpr std::string_view heldElsewhereReason = "Access is denied";
} // namespace

std::string_view clipboardText(ClipboardFailure failure) {
    switch (failure) {
    case ClipboardFailure::CannotOpen:
        return "Cannot open clipboard: %1";
    case ClipboardFailure::OutOfResources:
        return "Out of system resources";
    }
    return {}; // not reached: every kind has its text above
}

ClipboardError::ClipboardError(ClipboardFailure kind)
    : std::runtime_error(fillIn(clipboardText(kind), {heldElsewhereReason}))
    , kind_(kind) {}
