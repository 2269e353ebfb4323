#include "X11TextSelection.h"

#include "LongLineEditMimeData.h"

#include <QAbstractNativeEventFilter>
#include <QClipboard>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPointer>

#include <xcb/xcb.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <unordered_map>

namespace {

constexpr qsizetype pieceBytes = qsizetype{1} << 20;
// A requestor that has not taken a piece for this long has gone away.
constexpr qint64 abandonAfterMs = 5000;

// One text being handed over to one requestor window (the INCR protocol: the
// requestor deletes the property, we put the next piece there; an empty piece
// ends it).
struct Transfer {
    QByteArray text; // shares the clipboard's bytes
    xcb_atom_t property = XCB_NONE;
    xcb_atom_t type = XCB_NONE;
    qsizetype sent = 0;
    QElapsedTimer lastStep;
};

class TextSelectionServer : public QObject, public QAbstractNativeEventFilter {
public:
    explicit TextSelectionServer(xcb_connection_t* connection)
        : QObject(QCoreApplication::instance())
        , c_(connection)
        , clipboard_(intern("CLIPBOARD"))
        , incr_(intern("INCR"))
        , text_(intern("TEXT"))
        , textTargets_{XCB_ATOM_STRING, intern("UTF8_STRING"), text_, intern("text/plain"),
                       intern("text/plain;charset=utf-8")} {}

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override {
        if (eventType != "xcb_generic_event_t")
            return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        switch (event->response_type & 0x7f) {
        case XCB_SELECTION_REQUEST:
            dropAbandoned();
            return serve(*reinterpret_cast<const xcb_selection_request_event_t*>(event));
        case XCB_PROPERTY_NOTIFY:
            return step(*reinterpret_cast<const xcb_property_notify_event_t*>(event));
        default:
            return false;
        }
    }

private:
    xcb_atom_t intern(const char* name) {
        const auto cookie =
            xcb_intern_atom(c_, 0, static_cast<std::uint16_t>(std::strlen(name)), name);
        std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
            xcb_intern_atom_reply(c_, cookie, nullptr), &std::free);
        return reply ? reply->atom : XCB_NONE;
    }

    std::optional<QClipboard::Mode> modeOf(xcb_atom_t selection) const {
        if (selection == clipboard_)
            return QClipboard::Clipboard;
        if (selection == XCB_ATOM_PRIMARY)
            return QClipboard::Selection;
        return std::nullopt;
    }

    // The field's text we hold on that selection, when it is long ASCII.
    static const QByteArray* longAsciiText(QClipboard::Mode mode) {
        const QClipboard* clipboard = QGuiApplication::clipboard();
        const bool owned =
            mode == QClipboard::Clipboard ? clipboard->ownsClipboard() : clipboard->ownsSelection();
        if (!owned)
            return nullptr;
        const auto* ours = dynamic_cast<const LongLineEditMimeData*>(clipboard->mimeData(mode));
        const QByteArray* text = ours ? ours->asciiBytes() : nullptr;
        return text && text->size() > pieceBytes ? text : nullptr;
    }

    bool serve(const xcb_selection_request_event_t& request) {
        const std::optional<QClipboard::Mode> mode = modeOf(request.selection);
        const bool isText = std::ranges::find(textTargets_, request.target) != textTargets_.end();
        if (!mode || !isText || request.target == XCB_NONE)
            return false;
        const QByteArray* text = longAsciiText(*mode);
        if (!text)
            return false;
        // Clients from before ICCCM name no property: the target stands for it.
        const xcb_atom_t property =
            request.property == XCB_NONE ? request.target : request.property;
        Transfer& transfer = transfers_[request.requestor];
        transfer.text = *text;
        transfer.property = property;
        transfer.type = request.target == text_ ? xcb_atom_t{XCB_ATOM_STRING} : request.target;
        transfer.sent = 0;
        transfer.lastStep.start();
        const std::uint32_t watch = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_change_window_attributes(c_, request.requestor, XCB_CW_EVENT_MASK, &watch);
        // INCR's value is a lower bound of the size: it fits in 32 bits.
        const auto size = static_cast<std::uint32_t>(std::min<qsizetype>(text->size(), 0x7fffffff));
        xcb_change_property(c_, XCB_PROP_MODE_REPLACE, request.requestor, property, incr_, 32, 1,
                            &size);
        xcb_selection_notify_event_t notify{};
        notify.response_type = XCB_SELECTION_NOTIFY;
        notify.time = request.time;
        notify.requestor = request.requestor;
        notify.selection = request.selection;
        notify.target = request.target;
        notify.property = property;
        xcb_send_event(c_, 0, request.requestor, XCB_EVENT_MASK_NO_EVENT,
                       reinterpret_cast<const char*>(&notify));
        xcb_flush(c_);
        return true;
    }

    bool step(const xcb_property_notify_event_t& event) {
        const auto it = transfers_.find(event.window);
        if (it == transfers_.end() || event.atom != it->second.property ||
            event.state != XCB_PROPERTY_DELETE)
            return false;
        Transfer& transfer = it->second;
        const qsizetype piece = std::min(pieceBytes, transfer.text.size() - transfer.sent);
        xcb_change_property(c_, XCB_PROP_MODE_REPLACE, event.window, transfer.property,
                            transfer.type, 8, static_cast<std::uint32_t>(piece),
                            transfer.text.constData() + transfer.sent);
        transfer.sent += piece;
        transfer.lastStep.start();
        if (piece == 0) { // the empty piece that ends the transfer is out
            const std::uint32_t none = XCB_EVENT_MASK_NO_EVENT;
            xcb_change_window_attributes(c_, event.window, XCB_CW_EVENT_MASK, &none);
            transfers_.erase(it);
        }
        xcb_flush(c_);
        return true;
    }

    void dropAbandoned() {
        std::erase_if(transfers_, [](const auto& entry) {
            return entry.second.lastStep.hasExpired(abandonAfterMs);
        });
    }

    xcb_connection_t* c_;
    xcb_atom_t clipboard_;
    xcb_atom_t incr_;
    xcb_atom_t text_;
    std::array<xcb_atom_t, 5> textTargets_;
    std::unordered_map<xcb_window_t, Transfer> transfers_;
};

} // namespace

void serveLongTextsOnX11() {
    static QPointer<TextSelectionServer> server;
    if (server || qGuiApp == nullptr)
        return;
    const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (x11 == nullptr || x11->connection() == nullptr)
        return;
    server = new TextSelectionServer(x11->connection());
    QCoreApplication::instance()->installNativeEventFilter(server);
}
