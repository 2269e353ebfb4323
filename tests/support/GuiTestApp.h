#pragma once

// One QApplication for a whole window test program, with the look and fonts
// the program itself sets up. CTest runs these on Qt's offscreen platform.

#include "ClassicLook.h"
#include "Texts.h"

#include <QApplication>
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSize>
#include <QString>

#include <memory>
#include <ostream>

// Readable QStrings in failure messages.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

// The window's texts as Qt strings, for comparing with what it shows.
inline QString applicationTitle() {
    return QString::fromStdString(
        applicationTitle(QCoreApplication::applicationFilePath().toStdString()));
}
inline QString errorReportText(const QString& message) {
    return QString::fromStdString(errorReportText(message.toStdString()));
}
inline QString pictureToolTip(const QString& format, QSize size, qint64 bytes) {
    return QString::fromStdString(pictureToolTip(
        format.toStdString(), static_cast<std::uint32_t>(size.width()),
        static_cast<std::uint32_t>(size.height()), static_cast<std::uint64_t>(bytes)));
}

class GuiTestApp : public ::testing::Environment {
public:
    void SetUp() override {
        static int argc = 1;
        static char name[] = "gui_tests";
        static char* argv[] = {name, nullptr};
        app_ = std::make_unique<QApplication>(argc, argv);
        applyClassicLook(*app_);
    }
    void TearDown() override { app_.reset(); }

private:
    std::unique_ptr<QApplication> app_;
};

inline ::testing::Environment* const guiTestApp =
    ::testing::AddGlobalTestEnvironment(new GuiTestApp);
