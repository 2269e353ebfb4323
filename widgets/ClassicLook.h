#pragma once

#include <QFont>
#include <QPalette>

class QApplication;

// The look of a classic Windows tool: the "Windows" style with the grey
// button face and 3-D colours of that era, and Tahoma at 11 pixels for the
// whole application.
void applyClassicLook(QApplication& app);
QPalette classicPalette();
QFont classicFont();

// Makes "Tahoma" available: where the system has none, loads the
// metric-compatible one that Debian's fonts-wine installs. Returns whether a
// font of that family is available afterwards.
bool ensureTahoma();
inline constexpr char wineTahomaPath[] = "/usr/share/wine/fonts/tahoma.ttf";
