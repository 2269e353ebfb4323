#include "TextFieldClipboard.h"

#include "TextStore.h"

#include <cstring>
#include <memory>
#include <optional>

namespace {

// Another program may hold the clipboard for a moment.
constexpr int openAttempts = 10;
constexpr DWORD openRetryMs = 10;

// The clipboard, open for as long as this lives.
class OpenClipboardScope {
public:
    explicit OpenClipboardScope(HWND owner) {
        for (int i = 0; i < openAttempts && !open_; ++i) {
            open_ = OpenClipboard(owner) != FALSE;
            if (!open_)
                Sleep(openRetryMs);
        }
    }
    ~OpenClipboardScope() {
        if (open_)
            CloseClipboard();
    }
    OpenClipboardScope(const OpenClipboardScope&) = delete;
    OpenClipboardScope& operator=(const OpenClipboardScope&) = delete;
    bool isOpen() const { return open_; }

private:
    bool open_ = false;
};

struct GlobalFreer {
    void operator()(void* block) const { GlobalFree(static_cast<HGLOBAL>(block)); }
};
using GlobalBlock = std::unique_ptr<void, GlobalFreer>;

// A global block locked for as long as this lives.
class GlobalLockScope {
public:
    explicit GlobalLockScope(HGLOBAL block)
        : block_(block)
        , data_(GlobalLock(block)) {}
    ~GlobalLockScope() {
        if (data_ != nullptr)
            GlobalUnlock(block_);
    }
    GlobalLockScope(const GlobalLockScope&) = delete;
    GlobalLockScope& operator=(const GlobalLockScope&) = delete;
    void* data() const { return data_; }

private:
    HGLOBAL block_;
    void* data_;
};

// The NUL-terminated text of a CF_UNICODETEXT block, no longer than the block.
std::size_t unicodeLength(const char16_t* text, std::size_t capacity) {
    const char16_t* end = text;
    const char16_t* limit = text + capacity;
    while (end != limit && *end != 0)
        ++end;
    return std::size_t(end - text);
}

// What a paste keeps alive while the model reads the clipboard's block.
struct HeldClipboard {
    explicit HeldClipboard(HWND owner)
        : clipboard(owner) {}
    OpenClipboardScope clipboard;
    std::optional<GlobalLockScope> lock;
    std::optional<BusyCursor> busy;
};

} // namespace

BusyCursor::BusyCursor()
    : previous_(SetCursor(LoadCursorW(nullptr, IDC_WAIT))) {}

BusyCursor::~BusyCursor() {
    SetCursor(previous_);
}

void TextFieldClipboard::put(TextView text, ClipboardKind kind) {
    if (kind != ClipboardKind::Clipboard)
        return;
    const std::size_t n = text.size();
    GlobalBlock block(GlobalAlloc(GMEM_MOVEABLE, (n + 1) * sizeof(char16_t)));
    if (!block)
        return;
    {
        const GlobalLockScope lock(static_cast<HGLOBAL>(block.get()));
        auto* out = static_cast<char16_t*>(lock.data());
        if (out == nullptr)
            return;
        if (text.isLatin1)
            widenInto(out, text.latin1);
        else
            std::memcpy(out, text.utf16.data(), n * sizeof(char16_t));
        out[n] = 0;
    }
    const OpenClipboardScope clipboard(owner_);
    if (!clipboard.isOpen() || !EmptyClipboard())
        return;
    // The system owns the block once it has taken it.
    if (SetClipboardData(CF_UNICODETEXT, static_cast<HGLOBAL>(block.get())) != nullptr)
        static_cast<void>(block.release());
}

FieldClipboard::Text TextFieldClipboard::get(ClipboardKind kind) {
    if (kind != ClipboardKind::Clipboard)
        return {};
    auto held = std::make_shared<HeldClipboard>(owner_);
    if (!held->clipboard.isOpen())
        return {};
    auto* block = static_cast<HGLOBAL>(GetClipboardData(CF_UNICODETEXT));
    if (block == nullptr)
        return {};
    held->lock.emplace(block);
    const auto* data = static_cast<const char16_t*>(held->lock->data());
    if (data == nullptr)
        return {};
    const std::size_t length = unicodeLength(data, GlobalSize(block) / sizeof(char16_t));
    if (length > busyPasteLimit)
        held->busy.emplace();
    return {TextView{{}, {data, length}, false}, held};
}

bool TextFieldClipboard::hasText() {
    return IsClipboardFormatAvailable(CF_UNICODETEXT) != FALSE;
}
