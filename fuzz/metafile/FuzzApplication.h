#pragma once

// Text drawing needs the font database, which needs an application object on
// Qt's offscreen platform; it lives for the whole fuzzing run.

#include <QGuiApplication>

#include <cstdlib>

inline void startFuzzApplication() {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static int argc = 1;
    static char name[] = "metafile_fuzz";
    static char* argv[] = {name, nullptr};
    static QGuiApplication app(argc, argv);
}
