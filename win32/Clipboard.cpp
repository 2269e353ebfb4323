#include "Clipboard.h"

#include "ClipboardError.h"
#include "Handles.h"
#include "PictureLimits.h"
#include "SysError.h"
#include "WideText.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// The clipboard, open for as long as the scope lives.
class ClipboardScope {
public:
    explicit ClipboardScope(HWND owner) {
        // Another program may hold the clipboard for a moment: try a few times.
        constexpr int attempts = 5;
        for (int i = 0; i < attempts; ++i) {
            if (OpenClipboard(owner))
                return;
            Sleep(10);
        }
        throw ClipboardError(ClipboardFailure::CannotOpen,
                             systemReason(static_cast<int>(GetLastError())));
    }
    ~ClipboardScope() { CloseClipboard(); }
    ClipboardScope(const ClipboardScope&) = delete;
    ClipboardScope& operator=(const ClipboardScope&) = delete;
};

// A locked global memory block's bytes for as long as the scope lives.
class GlobalLockScope {
public:
    explicit GlobalLockScope(HGLOBAL memory)
        : memory_(memory)
        , data_(static_cast<std::uint8_t*>(GlobalLock(memory))) {}
    ~GlobalLockScope() {
        if (data_)
            GlobalUnlock(memory_);
    }
    GlobalLockScope(const GlobalLockScope&) = delete;
    GlobalLockScope& operator=(const GlobalLockScope&) = delete;

    std::uint8_t* data() const { return data_; }
    std::size_t size() const { return data_ ? GlobalSize(memory_) : 0; }

private:
    HGLOBAL memory_;
    std::uint8_t* data_;
};

GlobalMemory allocateGlobal(std::size_t size) {
    GlobalMemory memory(GlobalAlloc(GMEM_MOVEABLE, size));
    if (!memory)
        throw std::bad_alloc();
    return memory;
}

GlobalMemory globalCopy(std::span<const std::uint8_t> bytes) {
    GlobalMemory memory = allocateGlobal(std::max<std::size_t>(bytes.size(), 1));
    const GlobalLockScope lock(memory.get());
    if (!lock.data())
        throw std::bad_alloc();
    if (!bytes.empty())
        std::memcpy(lock.data(), bytes.data(), bytes.size());
    return memory;
}

UINT pngFormat() {
    static const UINT format = RegisterClipboardFormatW(L"PNG");
    return format;
}

// Hands `memory` to the clipboard, which owns it from then on.
void give(UINT format, GlobalMemory memory) {
    if (SetClipboardData(format, memory.get()))
        memory.release();
}

std::uint32_t readU32(const std::uint8_t* p) {
    return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 |
           std::uint32_t{p[3]} << 24;
}

} // namespace

namespace {

UINT htmlFormat() {
    static const UINT format = RegisterClipboardFormatW(L"HTML Format");
    return format;
}

// A UTF-16 code unit sequence's next character; a lone surrogate reads as
// U+FFFD, as the system's own conversion reads it.
char32_t nextCharacter(std::u16string_view text, std::size_t& i) {
    const char16_t unit = text[i++];
    if (unit < 0xD800 || unit > 0xDFFF)
        return unit;
    if (unit <= 0xDBFF && i < text.size() && text[i] >= 0xDC00 && text[i] <= 0xDFFF)
        return 0x10000 + ((char32_t{unit} - 0xD800) << 10) + (text[i++] - 0xDC00);
    return 0xFFFD;
}

std::size_t utf8Length(char32_t c) {
    return c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
}

char* writeUtf8(char32_t c, char* out) {
    const auto byte = [](char32_t value) {
        return static_cast<char>(static_cast<unsigned char>(value));
    };
    if (c < 0x80) {
        *out++ = byte(c);
    } else if (c < 0x800) {
        *out++ = byte(0xC0 | c >> 6);
        *out++ = byte(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        *out++ = byte(0xE0 | c >> 12);
        *out++ = byte(0x80 | (c >> 6 & 0x3F));
        *out++ = byte(0x80 | (c & 0x3F));
    } else {
        *out++ = byte(0xF0 | c >> 18);
        *out++ = byte(0x80 | (c >> 12 & 0x3F));
        *out++ = byte(0x80 | (c >> 6 & 0x3F));
        *out++ = byte(0x80 | (c & 0x3F));
    }
    return out;
}

// Runs `each` on every character of the text.
template <class Each> void forEachCharacter(TextView text, Each each) {
    if (text.isLatin1) {
        for (const char c : text.latin1)
            each(char32_t{static_cast<unsigned char>(c)});
        return;
    }
    for (std::size_t i = 0; i < text.utf16.size();)
        each(nextCharacter(text.utf16, i));
}

// The "HTML Format" text: the header of byte offsets, then a page whose
// fragment is the words and the text, all in UTF-8, ended by a NUL.
GlobalMemory htmlClipboardText(TextView text, const PasteWords& words) {
    constexpr std::string_view pageStart = "<html><body>\r\n<!--StartFragment-->";
    constexpr std::string_view pageEnd = "<!--EndFragment-->\r\n</body></html>\r\n";
    constexpr char headerPattern[] = "Version:0.9\r\nStartHTML:%010llu\r\nEndHTML:%010llu\r\n"
                                     "StartFragment:%010llu\r\nEndFragment:%010llu\r\n";
    constexpr std::size_t headerLength = 105; // the pattern with its four ten-digit numbers
    std::size_t textBytes = 0;
    forEachCharacter(text, [&](char32_t c) { textBytes += utf8Length(c); });
    const std::uint64_t startFragment = headerLength + pageStart.size();
    const std::uint64_t endFragment =
        startFragment + words.before.size() + textBytes + words.after.size();
    const std::uint64_t endHtml = endFragment + pageEnd.size();
    if (endHtml >= 10'000'000'000 || endHtml >= SIZE_MAX)
        throw std::bad_alloc(); // the offsets have ten digits
    GlobalMemory memory = allocateGlobal(static_cast<std::size_t>(endHtml) + 1);
    const GlobalLockScope lock(memory.get());
    if (!lock.data())
        throw std::bad_alloc();
    auto* out = reinterpret_cast<char*>(lock.data());
    const int written = std::snprintf(
        out, headerLength + 1, headerPattern, static_cast<unsigned long long>(headerLength),
        static_cast<unsigned long long>(endHtml), static_cast<unsigned long long>(startFragment),
        static_cast<unsigned long long>(endFragment));
    if (written != static_cast<int>(headerLength))
        throw std::logic_error("the HTML clipboard header changed length");
    out = std::copy(pageStart.begin(), pageStart.end(), out + headerLength);
    out = std::copy(words.before.begin(), words.before.end(), out);
    forEachCharacter(text, [&](char32_t c) { out = writeUtf8(c, out); });
    out = std::copy(words.after.begin(), words.after.end(), out);
    out = std::copy(pageEnd.begin(), pageEnd.end(), out);
    *out = '\0';
    return memory;
}

} // namespace

void putTextOnClipboard(HWND owner, TextView text, const PasteWords& words) {
    const std::wstring before = toWide(words.before);
    const std::wstring after = toWide(words.after);
    const std::size_t units = before.size() + text.size() + after.size() + 1; // and the NUL
    if (units > SIZE_MAX / sizeof(wchar_t))
        throw std::bad_alloc();
    GlobalMemory memory = allocateGlobal(units * sizeof(wchar_t));
    {
        const GlobalLockScope lock(memory.get());
        if (!lock.data())
            throw std::bad_alloc();
        auto* out = reinterpret_cast<wchar_t*>(lock.data());
        out = std::copy(before.begin(), before.end(), out);
        if (text.isLatin1) {
            for (const char c : text.latin1)
                *out++ = static_cast<wchar_t>(static_cast<unsigned char>(c));
        } else {
            out = std::copy(text.utf16.begin(), text.utf16.end(), out);
        }
        out = std::copy(after.begin(), after.end(), out);
        *out = L'\0';
    }
    GlobalMemory html;
    if (words.isHtml)
        html = htmlClipboardText(text, words);
    const ClipboardScope clipboard(owner);
    EmptyClipboard();
    give(CF_UNICODETEXT, std::move(memory));
    if (html)
        give(htmlFormat(), std::move(html));
}

std::vector<std::uint8_t> dibV5FromPicture(const Picture& picture) {
    const Picture rgba = toRgba(picture);
    const std::uint64_t pixelBytes = std::uint64_t{rgba.width()} * rgba.height() * 4;
    if (pixelBytes > SIZE_MAX - sizeof(BITMAPV5HEADER) || rgba.width() > INT32_MAX ||
        rgba.height() > INT32_MAX)
        throw std::bad_alloc();
    std::vector<std::uint8_t> dib(sizeof(BITMAPV5HEADER) + static_cast<std::size_t>(pixelBytes));
    BITMAPV5HEADER header{};
    header.bV5Size = sizeof header;
    header.bV5Width = static_cast<LONG>(rgba.width());
    // Bottom-up, the order every program reads from the clipboard.
    header.bV5Height = static_cast<LONG>(rgba.height());
    header.bV5Planes = 1;
    header.bV5BitCount = 32;
    header.bV5Compression = BI_BITFIELDS;
    header.bV5SizeImage = static_cast<DWORD>(std::min<std::uint64_t>(pixelBytes, UINT32_MAX));
    header.bV5RedMask = 0x00FF0000;
    header.bV5GreenMask = 0x0000FF00;
    header.bV5BlueMask = 0x000000FF;
    header.bV5AlphaMask = 0xFF000000;
    header.bV5CSType =
        0x73524742; // LCS_sRGB, 'sRGB', spelt out: the header's macro is a multi-character constant
    header.bV5Intent = LCS_GM_IMAGES;
    std::memcpy(dib.data(), &header, sizeof header);
    const std::size_t stride = std::size_t{rgba.width()} * 4;
    for (std::uint32_t y = 0; y < rgba.height(); ++y) {
        const std::uint8_t* in = rgba.row(y);
        std::uint8_t* out = dib.data() + sizeof header + (rgba.height() - 1 - y) * stride;
        for (std::uint32_t x = 0; x < rgba.width(); ++x, in += 4, out += 4) {
            out[0] = in[2];
            out[1] = in[1];
            out[2] = in[0];
            out[3] = in[3];
        }
    }
    return dib;
}

void putPictureOnClipboard(HWND owner, std::span<const std::uint8_t> png, const Picture& picture) {
    GlobalMemory pngMemory = globalCopy(png);
    GlobalMemory dibMemory = globalCopy(dibV5FromPicture(picture));
    const ClipboardScope clipboard(owner);
    EmptyClipboard();
    give(pngFormat(), std::move(pngMemory));
    give(CF_DIBV5, std::move(dibMemory));
}

namespace {

struct DibLayout {
    std::uint32_t headerSize = 0;
    std::int32_t width = 0;
    std::int32_t height = 0; // negative: top-down
    std::uint16_t bitCount = 0;
    std::uint32_t compression = 0;
    std::uint32_t masks[4] = {}; // red, green, blue, alpha
    std::size_t pixelOffset = 0;
};

// The header's fields, with every offset checked against the bytes' length.
std::optional<DibLayout> readDibLayout(std::span<const std::uint8_t> dib) {
    if (dib.size() < sizeof(BITMAPINFOHEADER))
        return std::nullopt;
    DibLayout layout;
    layout.headerSize = readU32(dib.data());
    if (layout.headerSize < sizeof(BITMAPINFOHEADER) || layout.headerSize > dib.size())
        return std::nullopt;
    layout.width = static_cast<std::int32_t>(readU32(dib.data() + 4));
    layout.height = static_cast<std::int32_t>(readU32(dib.data() + 8));
    layout.bitCount = static_cast<std::uint16_t>(dib[14] | dib[15] << 8);
    layout.compression = readU32(dib.data() + 16);
    const std::uint32_t colorsUsed = readU32(dib.data() + 32);
    if (layout.width <= 0 || layout.height == 0 || layout.height == INT32_MIN)
        return std::nullopt;
    std::uint64_t offset = layout.headerSize;
    if (layout.compression == BI_BITFIELDS) {
        // The masks follow a short header and stand inside a longer one.
        const std::uint64_t masksAt = layout.headerSize == sizeof(BITMAPINFOHEADER) ? offset : 40;
        const std::uint64_t maskCount = layout.headerSize >= 56 ? 4 : 3;
        if (masksAt + maskCount * 4 > dib.size())
            return std::nullopt;
        for (std::uint64_t i = 0; i < maskCount; ++i)
            layout.masks[i] = readU32(dib.data() + masksAt + i * 4);
        if (layout.headerSize == sizeof(BITMAPINFOHEADER))
            offset += 12;
    }
    std::uint64_t colors = colorsUsed;
    if (colors == 0 && layout.bitCount <= 8)
        colors = std::uint64_t{1} << layout.bitCount;
    offset += colors * 4;
    if (offset > dib.size())
        return std::nullopt;
    layout.pixelOffset = static_cast<std::size_t>(offset);
    return layout;
}

bool isStandard32(const DibLayout& layout) {
    if (layout.bitCount != 32)
        return false;
    if (layout.compression == BI_RGB)
        return true;
    return layout.compression == BI_BITFIELDS && layout.masks[0] == 0x00FF0000 &&
           layout.masks[1] == 0x0000FF00 && layout.masks[2] == 0x000000FF;
}

// 32-bit pixels read straight, alpha included: programs put straight alpha
// there (in the mask's byte, or in the fourth byte of plain 32-bit DIBs).
// A fourth byte that is zero everywhere means the picture has no alpha.
Picture fromStandard32(const DibLayout& layout, std::span<const std::uint8_t> dib) {
    const auto width = static_cast<std::uint32_t>(layout.width);
    const auto height = static_cast<std::uint32_t>(std::abs(layout.height));
    const std::uint64_t stride = std::uint64_t{width} * 4;
    if (stride * height > dib.size() - layout.pixelOffset)
        return {};
    const bool maskedAlpha = layout.compression == BI_BITFIELDS && layout.masks[3] == 0xFF000000;
    const std::uint8_t* pixels = dib.data() + layout.pixelOffset;
    bool anyAlpha = maskedAlpha;
    for (std::uint64_t i = 3; !anyAlpha && i < stride * height; i += 4)
        anyAlpha = pixels[i] != 0;
    LargeBuffer rgba(static_cast<std::size_t>(stride * height));
    for (std::uint32_t y = 0; y < height; ++y) {
        const std::uint32_t from = layout.height < 0 ? y : height - 1 - y;
        const std::uint8_t* in = pixels + from * stride;
        std::uint8_t* out = rgba.data() + y * stride;
        for (std::uint32_t x = 0; x < width; ++x, in += 4, out += 4) {
            out[0] = in[2];
            out[1] = in[1];
            out[2] = in[0];
            out[3] = anyAlpha ? in[3] : 255;
        }
    }
    return Picture::fromRgba(width, height, std::move(rgba));
}

// Every other DIB drawn by GDI into a 32-bit top-down bitmap: GDI reads
// palettes, 16 and 24 bits and run-length encoding. GDI reads no alpha from
// these, so the picture is opaque.
Picture throughGdi(const DibLayout& layout, std::span<const std::uint8_t> dib) {
    const auto width = static_cast<std::uint32_t>(layout.width);
    const auto height = static_cast<std::uint32_t>(std::abs(layout.height));
    const std::size_t available = dib.size() - layout.pixelOffset;
    switch (layout.compression) {
    case BI_RGB:
    case BI_BITFIELDS: {
        const std::uint16_t depths[] = {1, 4, 8, 16, 24, 32};
        if (std::ranges::find(depths, layout.bitCount) == std::end(depths))
            return {};
        const std::uint64_t stride = (std::uint64_t{width} * layout.bitCount + 31) / 32 * 4;
        if (stride * height > available)
            return {};
        break;
    }
    case BI_RLE8:
    case BI_RLE4: {
        // GDI reads as many bytes as the header's image size says: they
        // must all be there. Run-length pictures are bottom-up only.
        const std::uint32_t imageSize = readU32(dib.data() + 20);
        if (layout.height < 0 || imageSize == 0 || imageSize > available ||
            layout.bitCount != (layout.compression == BI_RLE8 ? 8 : 4))
            return {};
        break;
    }
    default: // JPEG or PNG inside a DIB: not read
        return {};
    }
    BITMAPINFO target{};
    target.bmiHeader.biSize = sizeof target.bmiHeader;
    target.bmiHeader.biWidth = layout.width;
    target.bmiHeader.biHeight = -static_cast<LONG>(height);
    target.bmiHeader.biPlanes = 1;
    target.bmiHeader.biBitCount = 32;
    target.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    const BitmapHandle bitmap(
        CreateDIBSection(nullptr, &target, DIB_RGB_COLORS, &bits, nullptr, 0));
    const MemoryDcHandle dc(CreateCompatibleDC(nullptr));
    if (!bitmap || !dc || !bits)
        throw std::bad_alloc();
    {
        const SelectScope selected(dc.get(), bitmap.get());
        const int lines = SetDIBitsToDevice(
            dc.get(), 0, 0, width, height, 0, 0, 0, height, dib.data() + layout.pixelOffset,
            reinterpret_cast<const BITMAPINFO*>(dib.data()), DIB_RGB_COLORS);
        if (lines == 0)
            return {};
    }
    GdiFlush();
    LargeBuffer rgba(std::size_t{width} * height * 4);
    const auto* in = static_cast<const std::uint8_t*>(bits);
    std::uint8_t* out = rgba.data();
    for (std::size_t i = 0; i < std::size_t{width} * height; ++i, in += 4, out += 4) {
        out[0] = in[2];
        out[1] = in[1];
        out[2] = in[0];
        out[3] = 255;
    }
    return Picture::fromRgba(width, height, std::move(rgba));
}

} // namespace

Picture pictureFromDib(std::span<const std::uint8_t> dib) {
    const std::optional<DibLayout> layout = readDibLayout(dib);
    if (!layout)
        return {};
    checkPixelBudget(static_cast<std::uint64_t>(layout->width),
                     static_cast<std::uint64_t>(std::abs(std::int64_t{layout->height})));
    if (isStandard32(*layout))
        return fromStandard32(*layout, dib);
    return throughGdi(*layout, dib);
}

ClipboardPicture clipboardPicture(HWND owner) {
    ClipboardPicture picture;
    const ClipboardScope clipboard(owner);
    if (IsClipboardFormatAvailable(pngFormat())) {
        if (HANDLE data = GetClipboardData(pngFormat())) {
            const GlobalLockScope lock(data);
            LargeBuffer bytes(lock.size());
            if (lock.size() > 0)
                std::memcpy(bytes.data(), lock.data(), lock.size());
            picture.png = std::move(bytes);
            return picture;
        }
    }
    for (const UINT format : {UINT{CF_DIBV5}, UINT{CF_DIB}}) {
        if (!IsClipboardFormatAvailable(format))
            continue;
        if (HANDLE data = GetClipboardData(format)) {
            const GlobalLockScope lock(data);
            picture.picture = pictureFromDib({lock.data(), lock.size()});
            if (!picture.picture.empty())
                break;
        }
    }
    return picture;
}
