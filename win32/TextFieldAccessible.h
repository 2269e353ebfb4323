#pragma once

// The text field as MSAA sees it: the system's standard client object for
// the window (name from the label before it, location, focus, parent and
// navigation), with the role of an edit control and the field's text as its
// value. A screen reader reads a value of at most accessibleValueLimit
// characters: a longer text reads as its start followed by an ellipsis
// (U+2026), because a BSTR of tens of millions of characters made on every
// focus change would stall the field. WM_GETTEXT still gives all of it.

#include <windows.h>

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

inline constexpr std::size_t accessibleValueLimit = std::size_t{64} * 1024;

// What the accessible object asks of the field, on the field's thread.
class AccessibleFieldSource {
public:
    virtual ~AccessibleFieldSource() = default;
    // The value as screen readers get it, capped as above.
    virtual std::u16string accessibleValue() const = 0;
    virtual bool isReadOnly() const = 0;
    // Replaces the whole text as one undo step; false when read-only.
    virtual bool setAccessibleValue(std::u16string_view value) = 0;
};

// Shared by the field and the objects it handed out: a screen reader may
// hold an object after the window is gone, so the field clears source then.
struct AccessibleLink {
    AccessibleFieldSource* source = nullptr;
};

// The LRESULT for WM_GETOBJECT(OBJID_CLIENT): a new accessible object for
// window; 0 when the system cannot make one.
LRESULT accessibleFieldObject(HWND window, WPARAM wParam, std::shared_ptr<AccessibleLink> link);
