// The long field and other X11 programs: pasting a text that xclip holds
// on a private Xvfb display or that a stand-in owner stops midway, and long
// texts of ours read by xclip.
// Skips where Xvfb or xclip is missing.

#include "LongLineEdit.h"
#include "LongLineEditMimeData.h"
#include "X11TextSelection.h"

#include <QApplication>
#include <QClipboard>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QMimeData>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>

#include <poll.h>
#include <xcb/xcb.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

namespace {

// One Xvfb and one QApplication on it for the whole program.
class X11Display {
public:
    static X11Display& get() {
        static X11Display display;
        return display;
    }
    bool ready() const { return app_ != nullptr; }
    const QString& whyNot() const { return whyNot_; }
    QByteArray name() const { return name_; }

private:
    X11Display() {
        if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty() ||
            QStandardPaths::findExecutable(QStringLiteral("xclip")).isEmpty()) {
            whyNot_ = QStringLiteral("needs Xvfb and xclip");
            return;
        }
        server_.start(QStringLiteral("Xvfb"),
                      {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                       QStringLiteral("0"), QStringLiteral("640x480x24"),
                       QStringLiteral("-nolisten"), QStringLiteral("tcp")});
        QByteArray number;
        const QDeadlineTimer deadline(10000);
        while (!number.contains('\n') && server_.waitForReadyRead(int(deadline.remainingTime())))
            number += server_.readAllStandardOutput();
        if (!number.contains('\n')) {
            whyNot_ = QStringLiteral("Xvfb did not start");
            return;
        }
        name_ = ":" + number.trimmed();
        qputenv("DISPLAY", name_);
        qputenv("QT_QPA_PLATFORM", "xcb");
        app_ = std::make_unique<QApplication>(argc_, argv_);
    }
    ~X11Display() {
        app_.reset();
        server_.terminate();
        server_.waitForFinished();
    }

    QProcess server_;
    QByteArray name_;
    QString whyNot_;
    int argc_ = 1;
    char arg0_[32] = "x11_clipboard_test";
    char* argv_[2] = {arg0_, nullptr};
    std::unique_ptr<QApplication> app_;
};

// xclip holding text on the clipboard for one transfer.
class XclipOwner {
public:
    explicit XclipOwner(const QByteArray& text) {
        file_.open();
        file_.write(text);
        file_.flush();
        xclip_.start(QStringLiteral("xclip"),
                     {QStringLiteral("-quiet"), QStringLiteral("-i"), QStringLiteral("-selection"),
                      QStringLiteral("clipboard"), QStringLiteral("-loops"), QStringLiteral("1"),
                      file_.fileName()});
        xclip_.waitForStarted();
        // Until it owns the clipboard (a TARGETS request is no transfer).
        for (int i = 0; i < 200; ++i) {
            QProcess targets;
            targets.start(QStringLiteral("xclip"),
                          {QStringLiteral("-o"), QStringLiteral("-selection"),
                           QStringLiteral("clipboard"), QStringLiteral("-t"),
                           QStringLiteral("TARGETS")});
            targets.waitForFinished();
            if (targets.readAllStandardOutput().contains("UTF8_STRING"))
                return;
            QThread::msleep(20);
        }
    }
    ~XclipOwner() {
        xclip_.kill();
        xclip_.waitForFinished();
    }

private:
    QTemporaryFile file_;
    QProcess xclip_;
};

// Hands one piece of a long text over INCR, then exits midway.
class OwnerThatStops {
public:
    explicit OwnerThatStops(const QByteArray& display)
        : c_(xcb_connect(display.constData(), nullptr)) {
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c_)).data;
        window_ = xcb_generate_id(c_);
        xcb_create_window(c_, XCB_COPY_FROM_PARENT, window_, screen->root, 0, 0, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
        clipboard_ = intern("CLIPBOARD");
        utf8_ = intern("UTF8_STRING");
        incr_ = intern("INCR");
        xcb_set_selection_owner(c_, window_, clipboard_, XCB_CURRENT_TIME);
        free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr)); // a round trip
        thread_ = std::thread([this] { serve(); });
    }
    ~OwnerThatStops() {
        thread_.join();
        if (c_ != nullptr)
            xcb_disconnect(c_);
    }

private:
    xcb_atom_t intern(const char* name) {
        auto* reply = xcb_intern_atom_reply(
            c_, xcb_intern_atom(c_, 0, std::uint16_t(std::strlen(name)), name), nullptr);
        const xcb_atom_t atom = reply->atom;
        free(reply);
        return atom;
    }

    void serve() {
        const QDeadlineTimer deadline(10000);
        xcb_window_t requestor = XCB_NONE;
        xcb_atom_t property = XCB_NONE;
        int deletes = 0;
        while (!deadline.hasExpired()) {
            xcb_generic_event_t* event = xcb_poll_for_event(c_);
            if (event == nullptr) {
                pollfd socket{xcb_get_file_descriptor(c_), POLLIN, 0};
                poll(&socket, 1, 100);
                continue;
            }
            const int type = event->response_type & 0x7f;
            if (type == XCB_SELECTION_REQUEST) {
                const auto* request = reinterpret_cast<xcb_selection_request_event_t*>(event);
                xcb_selection_notify_event_t notify{};
                notify.response_type = XCB_SELECTION_NOTIFY;
                notify.requestor = request->requestor;
                notify.selection = request->selection;
                notify.target = request->target;
                notify.time = request->time;
                if (request->target == utf8_ && requestor == XCB_NONE) {
                    requestor = request->requestor;
                    property = request->property;
                    const std::uint32_t watch = XCB_EVENT_MASK_PROPERTY_CHANGE;
                    xcb_change_window_attributes(c_, requestor, XCB_CW_EVENT_MASK, &watch);
                    const std::uint32_t size = 8u << 20;
                    xcb_change_property(c_, XCB_PROP_MODE_REPLACE, requestor, property, incr_, 32,
                                        1, &size);
                    notify.property = property;
                }
                xcb_send_event(c_, 0, request->requestor, 0, reinterpret_cast<char*>(&notify));
                xcb_flush(c_);
            } else if (type == XCB_PROPERTY_NOTIFY) {
                const auto* change = reinterpret_cast<xcb_property_notify_event_t*>(event);
                if (change->window == requestor && change->atom == property &&
                    change->state == XCB_PROPERTY_DELETE && ++deletes == 1) {
                    const std::string piece(1 << 20, 'A');
                    xcb_change_property(c_, XCB_PROP_MODE_REPLACE, requestor, property, utf8_, 8,
                                        std::uint32_t(piece.size()), piece.data());
                    xcb_flush(c_);
                } else if (deletes == 2) {
                    free(event);
                    xcb_disconnect(c_); // gone midway
                    c_ = nullptr;
                    return;
                }
            }
            free(event);
        }
    }

    xcb_connection_t* c_;
    xcb_window_t window_ = XCB_NONE;
    xcb_atom_t clipboard_ = XCB_NONE;
    xcb_atom_t utf8_ = XCB_NONE;
    xcb_atom_t incr_ = XCB_NONE;
    std::thread thread_;
};

class X11Clipboard : public ::testing::Test {
protected:
    void SetUp() override {
        if (!X11Display::get().ready())
            GTEST_SKIP() << X11Display::get().whyNot().toStdString();
    }
};

// Base64-like ASCII, different at every place.
QByteArray asciiText(qsizetype size) {
    static const char letters[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    QByteArray text(size, Qt::Uninitialized);
    std::uint32_t state = 12345;
    for (char& c : text) {
        state = state * 1664525u + 1013904223u;
        c = letters[state >> 26];
    }
    return text;
}

TEST_F(X11Clipboard, ALongTextFromXclipArrivesWholeAndEqual) {
    for (const qsizetype size : {qsizetype{5}, qsizetype{300000}, qsizetype{20} << 20}) {
        const QByteArray text = asciiText(size);
        XclipOwner owner(text);
        LongLineEdit field;
        field.setText(QStringLiteral("replaced"));
        field.selectAll();
        field.paste();
        ASSERT_EQ(field.length(), size);
        EXPECT_TRUE(field.isLatin1()) << size;
        EXPECT_TRUE(field.latin1View() == QByteArrayView(text)) << size;
        EXPECT_EQ(field.cursorPosition(), size);
    }
}

TEST_F(X11Clipboard, NonAsciiTextArrivesAsItsCharacters) {
    const QString words = QStringLiteral("Gr\u00fc\u00dfe, \u4e16\u754c \U0001F600 ");
    for (const int repeats : {1, 100000}) {
        const QString text = words.repeated(repeats);
        XclipOwner owner(text.toUtf8());
        LongLineEdit field;
        field.setText(QStringLiteral("<>"));
        field.setCursorPosition(1);
        field.paste();
        EXPECT_EQ(field.text(), "<" + text + ">") << repeats;
    }
}

TEST_F(X11Clipboard, AnOwnerThatStopsMidwayLeavesTheFieldAsItWas) {
    LongLineEdit field;
    field.setText(QStringLiteral("kept as it was"));
    field.setSelection(5, 2);
    {
        OwnerThatStops owner(X11Display::get().name());
        field.paste();
    }
    EXPECT_EQ(field.text(), QStringLiteral("kept as it was"));
    EXPECT_EQ(field.selectionStart(), 5);
    EXPECT_EQ(field.selectionLength(), 2);
    EXPECT_FALSE(field.isUndoAvailable());
}

// What xclip reads of our clipboard in that target, while our event loop runs.
QByteArray xclipReads(const QString& target) {
    QProcess xclip;
    QEventLoop loop;
    QObject::connect(&xclip, &QProcess::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(30000, &loop, &QEventLoop::quit);
    xclip.start(QStringLiteral("xclip"),
                {QStringLiteral("-o"), QStringLiteral("-selection"), QStringLiteral("clipboard"),
                 QStringLiteral("-t"), target});
    loop.exec();
    return xclip.readAllStandardOutput();
}

TEST_F(X11Clipboard, LongTextsOfOursReachXclipWhole) {
    serveLongTextsOnX11();
    const QByteArray ascii = asciiText(qsizetype{3} << 20);
    const QString html = "<img alt=\"\u00e9\" src=\"data:," + QString::fromLatin1(ascii) + "\">";
    auto* data = new QMimeData;
    data->setText(QString::fromLatin1(ascii));
    data->setHtml(html);
    QApplication::clipboard()->setMimeData(data);
    EXPECT_TRUE(xclipReads(QStringLiteral("UTF8_STRING")) == ascii);
    EXPECT_TRUE(xclipReads(QStringLiteral("STRING")) == ascii);
    EXPECT_TRUE(xclipReads(QStringLiteral("text/html")) == html.toUtf8());

    LongLineEditChunk field;
    field.narrow = ascii;
    QApplication::clipboard()->setMimeData(new LongLineEditMimeData(field));
    EXPECT_TRUE(xclipReads(QStringLiteral("UTF8_STRING")) == ascii);
    EXPECT_TRUE(xclipReads(QStringLiteral("text/html")).isEmpty()) << "no HTML on offer";
}

} // namespace
