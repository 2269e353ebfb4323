/*
 * Builds the clipboard exception: the failure kind picks a text from the window's table, and
 * fillIn combines it with the reason.
 */
#include "ClipboardError.h"

#include "SysError.h"
#include "Texts.h"

namespace {

WindowText textOf(ClipboardFailure kind) {
    return kind == ClipboardFailure::CannotOpen ? WindowText::CannotOpenClipboard
                                                : WindowText::OutOfResources;
}

} // namespace

ClipboardError::ClipboardError(ClipboardFailure kind, std::string_view reason)
    : std::runtime_error(fillIn(windowText(textOf(kind)), {reason}))
    , kind_(kind) {}
