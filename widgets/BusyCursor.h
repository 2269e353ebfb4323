#pragma once

#include <QCursor>
#include <QGuiApplication>

// The wait cursor while a command works on a large file, text or picture.
// Put back on every way out, so a message box that follows shows the
// ordinary cursor.
class BusyCursor {
public:
    BusyCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~BusyCursor() { QGuiApplication::restoreOverrideCursor(); }
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;
};
