#include "X11TextSelection.h"

#include "LongLineEditMimeData.h"

#include <QAbstractNativeEventFilter>
#include <QClipboard>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QMimeData>
#include <QPointer>

#include <QDeadlineTimer>

#include <poll.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <array>
#include <cstdint>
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
        , html_(intern("text/html"))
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

    // A long text we hold on that selection in that target's form (empty
    // when none): the field's own ASCII bytes, or the bytes of another text
    // of ours (a paste form, its HTML) made once per request.
    QByteArray longText(QClipboard::Mode mode, xcb_atom_t target) const {
        const QClipboard* clipboard = QGuiApplication::clipboard();
        const bool owned =
            mode == QClipboard::Clipboard ? clipboard->ownsClipboard() : clipboard->ownsSelection();
        const QMimeData* data = owned ? clipboard->mimeData(mode) : nullptr;
        if (data == nullptr)
            return {};
        QByteArray text;
        if (target == html_) {
            if (data->hasFormat(QStringLiteral("text/html")))
                text = data->data(QStringLiteral("text/html")); // UTF-8
        } else if (const auto* ours = dynamic_cast<const LongLineEditMimeData*>(data)) {
            if (const QByteArray* ascii = ours->asciiBytes())
                text = *ascii;
        } else if (data->hasFormat(QStringLiteral("text/plain"))) {
            // Plain text goes out only when it is ASCII, the same bytes in every text target.
            text = data->data(QStringLiteral("text/plain"));
            if (!isAscii(text))
                text.clear();
        }
        return text.size() > pieceBytes ? text : QByteArray();
    }

    static bool isAscii(const QByteArray& bytes) {
        return std::ranges::all_of(bytes, [](char c) { return static_cast<uchar>(c) < 0x80; });
    }

    bool serve(const xcb_selection_request_event_t& request) {
        const std::optional<QClipboard::Mode> mode = modeOf(request.selection);
        const bool isText = std::ranges::find(textTargets_, request.target) != textTargets_.end();
        if (!mode || !(isText || request.target == html_) || request.target == XCB_NONE)
            return false;
        QByteArray text = longText(*mode, request.target);
        if (text.isEmpty())
            return false;
        // Clients from before ICCCM name no property: the target stands for it.
        const xcb_atom_t property =
            request.property == XCB_NONE ? request.target : request.property;
        Transfer& transfer = transfers_[request.requestor];
        transfer.text = std::move(text);
        transfer.property = property;
        transfer.type = request.target == text_ ? xcb_atom_t{XCB_ATOM_STRING} : request.target;
        transfer.sent = 0;
        transfer.lastStep.start();
        const std::uint32_t watch = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_change_window_attributes(c_, request.requestor, XCB_CW_EVENT_MASK, &watch);
        // INCR's value is a lower bound of the size: it fits in 32 bits.
        const auto size =
            static_cast<std::uint32_t>(std::min<qsizetype>(transfer.text.size(), 0x7fffffff));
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
    xcb_atom_t html_;
    std::array<xcb_atom_t, 5> textTargets_;
    std::unordered_map<xcb_window_t, Transfer> transfers_;
};

// ---- Reading another program's text ------------------------------------------------------------

// As long as Qt's own clipboard waits for the next piece.
constexpr int pieceTimeoutMs = 5000;
// The size an owner announces is a hint; more than this is not reserved up front.
constexpr std::size_t largestHint = std::size_t{1} << 30;
constexpr std::size_t firstBlock = std::size_t{1} << 20;

struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};
template <class T> using XcbPtr = std::unique_ptr<T, FreeDeleter>;

struct Disconnect {
    void operator()(xcb_connection_t* c) const { xcb_disconnect(c); }
};

bool allAscii(const std::uint8_t* p, std::size_t size) {
    std::uint64_t any = 0;
    std::size_t i = 0;
    for (; i + 8 <= size; i += 8) {
        std::uint64_t word = 0;
        std::memcpy(&word, p + i, 8);
        any |= word;
    }
    for (; i < size; ++i)
        any |= p[i];
    return (any & 0x8080808080808080u) == 0;
}

// The bytes of one text as they arrive, in one block that grows by doubling.
class Received {
public:
    void reserve(std::size_t size) {
        if (size > buffer_.size())
            grow(size);
    }
    void append(const std::uint8_t* data, std::size_t size) {
        if (used_ + size > buffer_.size())
            grow(std::max({used_ + size, buffer_.size() * 2, firstBlock}));
        if (size != 0)
            std::memcpy(buffer_.data() + used_, data, size);
        ascii_ = ascii_ && allAscii(data, size); // while the piece is in the caches
        used_ += size;
    }
    bool isAscii() const { return ascii_; }
    LargeBuffer take() {
        buffer_.shrink(used_);
        return std::move(buffer_);
    }

private:
    void grow(std::size_t size) {
        LargeBuffer bigger(size);
        if (used_ != 0)
            std::memcpy(bigger.data(), buffer_.data(), used_);
        buffer_ = std::move(bigger);
    }

    LargeBuffer buffer_;
    std::size_t used_ = 0;
    bool ascii_ = true;
};

// One conversion of a selection to UTF8_STRING, on a connection and a window
// of its own, so that its events never pass through Qt's queue.
class SelectionReader {
public:
    SelectionReader()
        : c_(xcb_connect(nullptr, nullptr)) {}

    X11TextRead read(QClipboard::Mode mode) {
        using Outcome = X11TextRead::Outcome;
        if (xcb_connection_has_error(c_.get()))
            return {};
        utf8_ = intern("UTF8_STRING");
        incr_ = intern("INCR");
        property_ = intern("PNGBASE64_PASTE");
        const xcb_atom_t selection =
            mode == QClipboard::Clipboard ? intern("CLIPBOARD") : xcb_atom_t{XCB_ATOM_PRIMARY};
        XcbPtr<xcb_get_selection_owner_reply_t> owner(xcb_get_selection_owner_reply(
            c_.get(), xcb_get_selection_owner(c_.get(), selection), nullptr));
        if (!owner || owner->owner == XCB_NONE)
            return {};
        owner_ = owner->owner;
        makeWindow();
        // An owner that exits midway ends the wait at once.
        const std::uint32_t structure = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
        xcb_change_window_attributes(c_.get(), owner_, XCB_CW_EVENT_MASK, &structure);
        xcb_convert_selection(c_.get(), window_, selection, utf8_, property_, XCB_CURRENT_TIME);
        xcb_flush(c_.get());

        const Wait answer = waitFor(XCB_SELECTION_NOTIFY);
        if (answer == Wait::Lost)
            return {Outcome::Interrupted, {}, {}, true};
        if (answer == Wait::Refused)
            return {}; // no UTF-8 on offer
        return receive();
    }

private:
    enum class Wait { Arrived, Refused, Lost };

    xcb_atom_t intern(const char* name) {
        XcbPtr<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
            c_.get(),
            xcb_intern_atom(c_.get(), 0, static_cast<std::uint16_t>(std::strlen(name)), name),
            nullptr));
        return reply ? reply->atom : XCB_NONE;
    }

    void makeWindow() {
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c_.get())).data;
        window_ = xcb_generate_id(c_.get());
        const std::uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_create_window(c_.get(), XCB_COPY_FROM_PARENT, window_, screen->root, 0, 0, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK,
                          &events);
    }

    // Until the event of that kind for our window (a new value of our
    // property, or the answer to the conversion), the owner's end, or the
    // time out.
    Wait waitFor(std::uint8_t kind) {
        const QDeadlineTimer deadline(pieceTimeoutMs);
        while (true) {
            const XcbPtr<xcb_generic_event_t> event = next(deadline);
            if (!event)
                return Wait::Lost;
            const std::uint8_t type = event->response_type & 0x7f;
            if (type == XCB_DESTROY_NOTIFY &&
                reinterpret_cast<const xcb_destroy_notify_event_t*>(event.get())->window == owner_)
                return Wait::Lost;
            if (type != kind)
                continue;
            if (kind == XCB_SELECTION_NOTIFY) {
                const auto* notify =
                    reinterpret_cast<const xcb_selection_notify_event_t*>(event.get());
                if (notify->requestor == window_)
                    return notify->property == XCB_NONE ? Wait::Refused : Wait::Arrived;
            } else {
                const auto* change =
                    reinterpret_cast<const xcb_property_notify_event_t*>(event.get());
                if (change->window == window_ && change->atom == property_ &&
                    change->state == XCB_PROPERTY_NEW_VALUE)
                    return Wait::Arrived;
            }
        }
    }

    XcbPtr<xcb_generic_event_t> next(const QDeadlineTimer& deadline) {
        while (true) {
            if (xcb_generic_event_t* event = xcb_poll_for_event(c_.get()))
                return XcbPtr<xcb_generic_event_t>(event);
            const int left = static_cast<int>(deadline.remainingTime());
            if (xcb_connection_has_error(c_.get()) || left <= 0)
                return nullptr;
            pollfd socket{xcb_get_file_descriptor(c_.get()), POLLIN, 0};
            if (::poll(&socket, 1, left) < 0)
                return nullptr;
        }
    }

    // The property's value, deleted as it is read: for INCR that asks the
    // owner for the next piece.
    XcbPtr<xcb_get_property_reply_t> takeProperty() {
        return XcbPtr<xcb_get_property_reply_t>(
            xcb_get_property_reply(c_.get(),
                                   xcb_get_property(c_.get(), 1, window_, property_,
                                                    XCB_GET_PROPERTY_TYPE_ANY, 0, UINT32_MAX / 4),
                                   nullptr));
    }

    static std::size_t bytesOf(const xcb_get_property_reply_t& reply) {
        return std::size_t(xcb_get_property_value_length(&reply));
    }

    X11TextRead receive() {
        using Outcome = X11TextRead::Outcome;
        XcbPtr<xcb_get_property_reply_t> reply = takeProperty();
        if (!reply)
            return {Outcome::Interrupted, {}, {}, true};
        Received text;
        if (reply->type != incr_) {
            text.append(static_cast<const std::uint8_t*>(xcb_get_property_value(reply.get())),
                        bytesOf(*reply));
            return finish(text);
        }
        if (bytesOf(*reply) >= 4) {
            std::uint32_t hint = 0;
            std::memcpy(&hint, xcb_get_property_value(reply.get()), 4);
            text.reserve(std::min<std::size_t>(hint, largestHint));
        }
        while (true) {
            if (waitFor(XCB_PROPERTY_NOTIFY) != Wait::Arrived)
                return {Outcome::Interrupted, {}, {}, true};
            reply = takeProperty();
            if (!reply)
                return {Outcome::Interrupted, {}, {}, true};
            const std::size_t size = bytesOf(*reply);
            if (size == 0)
                return finish(text);
            text.append(static_cast<const std::uint8_t*>(xcb_get_property_value(reply.get())),
                        size);
        }
    }

    static X11TextRead finish(Received& text) {
        X11TextRead read;
        read.outcome = X11TextRead::Outcome::Read;
        read.isAscii = text.isAscii();
        read.ascii = text.take();
        if (!read.isAscii) {
            read.other = QString::fromUtf8(reinterpret_cast<const char*>(read.ascii.data()),
                                           qsizetype(read.ascii.size()));
            read.ascii = {};
        }
        return read;
    }

    std::unique_ptr<xcb_connection_t, Disconnect> c_;
    xcb_atom_t utf8_ = XCB_NONE;
    xcb_atom_t incr_ = XCB_NONE;
    xcb_atom_t property_ = XCB_NONE;
    xcb_window_t owner_ = XCB_NONE;
    xcb_window_t window_ = XCB_NONE;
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

X11TextRead readTextOnX11(QClipboard::Mode mode) {
    if (qGuiApp == nullptr || mode == QClipboard::FindBuffer ||
        qGuiApp->nativeInterface<QNativeInterface::QX11Application>() == nullptr)
        return {};
    // Our own text is Qt's to hand over, and asking ourselves would wait for
    // an answer that this same thread gives.
    const QClipboard* clipboard = QGuiApplication::clipboard();
    const bool ours =
        mode == QClipboard::Clipboard ? clipboard->ownsClipboard() : clipboard->ownsSelection();
    if (ours)
        return {};
    return SelectionReader().read(mode);
}
