// Speed of the Win32 text field next to the system's EDIT control (its limit
// lifted), measured in the same run, for a note beside bench/lineedit's
// Linux figures. Run by hand under Wine with an X display:
//   xvfb-run -a wine bench_win32field.exe [--max-reference N]
// Each control and size runs in a child process of its own, so that its peak
// memory is its own; the parent prints one table.

#include "TextField.h"
#include "TextStore.h"

#include <windows.h>

#include <psapi.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Also sets how many characters the keystroke tests add, so the length check in runChild depends
// on it. Keep it odd: medianMs takes the middle element.
constexpr int repeats = 3;
constexpr int fieldId = 101;
constexpr wchar_t hostClass[] = L"PngB64TextFieldBenchHost";

// Fills n bytes with a fixed pattern of Base64 letters. Because 7 is coprime to 64, each run of 64
// bytes holds all 64 letters once, and i / 64 shifts the next run by one: i = 0 gives A, i = 1
// gives H, i = 64 gives (448 + 1) & 63 = 1, so B.
LargeBuffer base64Like(std::size_t n) {
    static const char alphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    LargeBuffer out(n);
    for (std::size_t i = 0; i < n; ++i)
        out.data()[i] = std::uint8_t(alphabet[(i * 7 + i / 64) & 63]);
    return out;
}

double nowMs() {
    // The counter's frequency is fixed while the system runs, so one query on the first call is
    // enough.
    static const double frequency = [] {
        LARGE_INTEGER f{};
        QueryPerformanceFrequency(&f);
        return double(f.QuadPart);
    }();
    LARGE_INTEGER t{};
    QueryPerformanceCounter(&t);
    return double(t.QuadPart) * 1000.0 / frequency;
}

template <typename F> double timeMs(F&& f) {
    const double start = nowMs();
    f();
    return nowMs() - start;
}

// Runs f three times and returns the middle time, so one slow outlier does not count. What f does
// to the control adds up over the runs: a lambda that types one character leaves three behind.
template <typename F> double medianMs(F&& f) {
    std::vector<double> times;
    times.reserve(repeats);
    for (int i = 0; i < repeats; ++i)
        times.push_back(timeMs(f));
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// The peak covers the whole life of the process, including the text made by prepare and not just
// what the control holds. MB here means 1,000,000 bytes.
double peakMB() {
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof counters;
    GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters);
    return double(counters.PeakWorkingSetSize) / 1e6;
}

// Sends a key press straight to the window's procedure, bypassing the message queue. A sent
// message does not change the thread's key state, so Ctrl is written into that state by hand for a
// control that looks it up there.
void key(HWND window, UINT vk, bool ctrl = false) {
    BYTE state[256] = {};
    GetKeyboardState(state);
    state[VK_CONTROL] = BYTE(ctrl ? 0x80 : 0);
    SetKeyboardState(state);
    SendMessageW(window, WM_KEYDOWN, vk, 1);
    SendMessageW(window, WM_KEYUP, vk, 1);
    // Ctrl is released again, or later plain keys such as VK_END would arrive as Ctrl
    // combinations.
    state[VK_CONTROL] = 0;
    SetKeyboardState(state);
}

void repaint(HWND window) {
    // RDW_UPDATENOW has the window painted before the call returns, so a caller's timing includes
    // the painting.
    RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
}

// Counts the UTF-16 units before the terminator in the clipboard text. Returns 0 when the
// clipboard cannot be opened or holds no text, which makes the check in runChild fail.
std::size_t clipboardLength() {
    std::size_t n = 0;
    if (!OpenClipboard(nullptr))
        return 0;
    if (HANDLE block = GetClipboardData(CF_UNICODETEXT)) {
        if (const auto* data = static_cast<const wchar_t*>(GlobalLock(block))) {
            n = std::wcslen(data);
            // The clipboard keeps ownership of the block, so it is unlocked but not freed.
            GlobalUnlock(block);
        }
    }
    CloseClipboard();
    return n;
}

// What each control offers under a common face.
struct Subject {
    virtual ~Subject() = default;
    virtual HWND window() const = 0;
    virtual void set(std::size_t n) = 0; // timed: the text is ready beforehand
    virtual void prepare(std::size_t n) = 0;
    virtual void clear() = 0;
    virtual void selectAllAndCopy() = 0;
    virtual void paste() = 0;
    virtual std::size_t length() const = 0;
};

// Drives the field through its own interface, and through key messages for copy and paste.
struct OurSubject : Subject {
    TextField field;
    LargeBuffer text;
    OurSubject(HWND host, const RECT& bounds)
        : field(host, fieldId, bounds, GetModuleHandleW(nullptr)) {}
    HWND window() const override { return field.handle(); }
    void prepare(std::size_t n) override { text = base64Like(n); }
    void set(std::size_t) override {
        TextChunk chunk;
        // The buffer is handed over rather than copied, so the timing holds no copy made here. It
        // also means prepare has to run again before each set.
        chunk.narrow = std::move(text);
        field.setText(std::move(chunk));
    }
    void clear() override { field.setText({}); }
    void selectAllAndCopy() override {
        key(window(), 'A', true);
        key(window(), 'C', true);
    }
    void paste() override { key(window(), 'V', true); }
    std::size_t length() const override { return field.model().length(); }
};

// Drives the system control with messages alone. The text stays here after set, at two bytes a
// character, and counts towards the process's peak memory.
struct EditSubject : Subject {
    HWND edit;
    std::u16string text;
    EditSubject(HWND host, const RECT& bounds)
        : edit(CreateWindowExW(
              WS_EX_CLIENTEDGE, L"EDIT", L"", WS_CHILD | WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL,
              bounds.left, bounds.top, bounds.right - bounds.left, bounds.bottom - bounds.top, host,
              reinterpret_cast<HMENU>(INT_PTR{fieldId}), GetModuleHandleW(nullptr), nullptr)) {
        // The limit applies to typed and pasted text, not to WM_SETTEXT. Without this the set
        // would work, but the keystrokes and the paste would be cut off at the default limit.
        SendMessageW(edit, EM_LIMITTEXT, 0x7ffffffe, 0);
    }
    HWND window() const override { return edit; }
    void prepare(std::size_t n) override {
        LargeBuffer bytes = base64Like(n);
        text = toUtf16({asText(bytes), {}, true});
    }
    void set(std::size_t) override {
        SendMessageW(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
    }
    void clear() override { SendMessageW(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"")); }
    void selectAllAndCopy() override {
        SendMessageW(edit, EM_SETSEL, 0, -1);
        SendMessageW(edit, WM_COPY, 0, 0);
    }
    void paste() override { SendMessageW(edit, WM_PASTE, 0, 0); }
    std::size_t length() const override {
        return std::size_t(SendMessageW(edit, WM_GETTEXTLENGTH, 0, 0));
    }
};

// Measures one control at one size and prints a RESULT line for the parent. Any kind other than
// TextField means the EDIT control. The order of steps matters: the keystroke tests need the text
// set, and the paste needs what the copy left on the clipboard.
int runChild(const std::string& kind, std::size_t n) {
    WNDCLASSEXW host{};
    host.cbSize = sizeof host;
    host.lpfnWndProc = DefWindowProcW;
    host.hInstance = GetModuleHandleW(nullptr);
    host.lpszClassName = hostClass;
    RegisterClassExW(&host);
    const HWND window = CreateWindowExW(0, hostClass, L"bench", WS_OVERLAPPEDWINDOW, 0, 0, 420, 80,
                                        nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    if (window == nullptr) {
        // When run as a child, this goes down the pipe, and the parent shows it after "failed:".
        std::printf("no window: run under an X display (xvfb-run -a)\n");
        return 1;
    }
    ShowWindow(window, SW_SHOW);
    HDC dc = GetDC(window);
    // A negative height asks for character height instead of cell height. For 8 points at 96 dpi,
    // 8 * 96 / 72 = 10.67 rounds to 11, giving -11.
    const int height = -MulDiv(8, GetDeviceCaps(dc, LOGPIXELSY), 72);
    ReleaseDC(window, dc);
    HFONT font = CreateFontW(height, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                             OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                             DEFAULT_PITCH, L"Tahoma");
    // The field's size in the window: 393 by 21 pixels.
    const RECT bounds{8, 8, 401, 29};
    std::unique_ptr<Subject> subject;
    if (kind == "TextField")
        subject = std::make_unique<OurSubject>(window, bounds);
    else
        subject = std::make_unique<EditSubject>(window, bounds);
    const HWND w = subject->window();
    SendMessageW(w, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
    SetFocus(w);
    // Paints the empty control once, so that work left from showing the window stays out of the
    // first measured paint.
    repaint(w);

    // Ours is cheap to set again, so its set and first paint are medians; the
    // reference takes seconds and runs once.
    const int setRuns = kind == "TextField" ? repeats : 1;
    std::vector<double> sets;
    std::vector<double> paints;
    for (int run = 0; run < setRuns; ++run) {
        // Each further run starts from an emptied field, like the first, and prepare stays outside
        // the timed part.
        if (run > 0)
            subject->clear();
        subject->prepare(n);
        sets.push_back(timeMs([&] { subject->set(n); }));
        paints.push_back(timeMs([&] { repaint(w); }));
    }
    std::sort(sets.begin(), sets.end());
    std::sort(paints.begin(), paints.end());

    // Moves the caret to the end, so the next two figures are taken there; VK_HOME below does the
    // same for the start.
    key(w, VK_END);
    const double repaintEnd = medianMs([&] { repaint(w); });
    const double keyEnd = medianMs([&] {
        SendMessageW(w, WM_CHAR, 'A', 1);
        repaint(w);
    });
    key(w, VK_HOME);
    const double keyStart = medianMs([&] {
        SendMessageW(w, WM_CHAR, 'A', 1);
        repaint(w);
    });
    const double copy = timeMs([&] { subject->selectAllAndCopy(); });
    // Read before the paste and outside both timings, as a check on what the copy delivered.
    const std::size_t copied = clipboardLength();
    subject->clear();
    const double paste = timeMs([&] {
        subject->paste();
        repaint(w);
    });
    // The two keystroke tests typed 3 characters each, so 1,000,000 characters must have become
    // 1,000,006, both on the clipboard and in the field after the paste.
    const bool ok = copied == n + 2 * repeats && subject->length() == copied;
    // Nine numbers, which runParent reads by position; a change in order or count must be made
    // there too.
    std::printf("RESULT %.3f %.3f %.3f %.3f %.3f %.3f %.3f %.1f %d\n", sets[sets.size() / 2],
                paints[paints.size() / 2], repaintEnd, keyEnd, keyStart, copy, paste, peakMB(),
                ok ? 1 : 0);
    // Output to a pipe is buffered, and ExitProcess does not go through the normal return from
    // main, so the line is pushed out here.
    std::fflush(stdout);
    // ExitProcess runs no destructors of locals, so the subject is released by hand, ahead of the
    // font its control was given.
    subject.reset();
    DeleteObject(font);
    // Leaves without destroying the shown window: under Wine without a
    // window manager that waits seconds.
    ExitProcess(0);
}

// Gives a floor to compare the field with. Both buffers are filled beforehand, so the copies do
// not pay for first touching the memory.
double memcpyMs(std::size_t n) {
    std::vector<char> from(n, 'A');
    std::vector<char> to(n, 0);
    return medianMs([&] { std::memcpy(to.data(), from.data(), n); });
}

// Runs this program with --child kind n and returns its RESULT line's fields.
std::vector<double> runChildProcess(const char* kind, std::size_t n) {
    wchar_t self[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring command = L"\"" + std::wstring(self) + L"\" --child ";
    command += std::wstring(kind, kind + std::strlen(kind)) + L" " + std::to_wstring(n);

    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE readEnd = nullptr;
    HANDLE writeEnd = nullptr;
    if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0))
        return {};
    // Both ends were created inheritable, but the child should get only the write end.
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = writeEnd;
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION process{};
    // CreateProcessW may write into the command line, so it needs the string's own mutable buffer.
    const BOOL started = CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                        nullptr, &startup, &process);
    // The parent's copy of the write end must go before reading, or the loop below would never see
    // the end of the pipe.
    CloseHandle(writeEnd);
    std::string output;
    if (started) {
        char buffer[4096];
        DWORD got = 0;
        // Reads until the child's end closes, and only then waits: a child blocked on a full pipe
        // would never exit.
        while (ReadFile(readEnd, buffer, sizeof buffer, &got, nullptr) && got > 0)
            output.append(buffer, got);
        WaitForSingleObject(process.hProcess, INFINITE);
        CloseHandle(process.hProcess);
        CloseHandle(process.hThread);
    }
    CloseHandle(readEnd);
    const std::size_t at = output.rfind("RESULT ");
    if (at == std::string::npos) {
        std::printf("%10zu %-10s failed: %s\n", n, kind, output.c_str());
        return {};
    }
    std::vector<double> fields;
    // Skips the 7 characters of "RESULT ". strtod leaves end at p once no number follows, which
    // ends the loop.
    const char* p = output.c_str() + at + 7;
    char* end = nullptr;
    for (double v = std::strtod(p, &end); end != p; v = std::strtod(p, &end)) {
        fields.push_back(v);
        p = end;
    }
    return fields;
}

int runParent(std::size_t maxReference) {
    const std::size_t sizes[] = {1'000'000, 10'000'000, 67'000'000};
    // The order matters: the ratio row takes rows[0] as ours and rows[1] as EDIT's.
    const char* kinds[] = {"TextField", "EDIT"};
    std::printf("Win32 TextField benchmark; times in ms (keystrokes and repaints: median of %d), "
                "peak working set in MB.\n"
                "The system's EDIT control (limit lifted) runs only up to %zu characters.\n"
                "TextField's set and paint: median of %d runs; EDIT's: one run.\n"
                "key = WM_CHAR + repaint; selAll+copy = Ctrl+A, Ctrl+C (EDIT: EM_SETSEL, "
                "WM_COPY); paste = into the emptied field + repaint.\n\n",
                repeats, maxReference, repeats);
    std::printf("%10s %-10s %9s %9s %9s %11s %9s %9s %11s %9s %8s %5s\n", "chars", "control", "set",
                "paint", "set+paint", "repaint@end", "key@end", "key@start", "selAll+copy", "paste",
                "peak MB", "check");
    for (std::size_t n : sizes) {
        std::vector<std::vector<double>> rows;
        for (const char* kind : kinds) {
            // A size equal to the limit still runs, so by default EDIT is measured at 1,000,000
            // characters only.
            if (n > maxReference && std::strcmp(kind, "TextField") != 0)
                continue;
            const std::vector<double> f = runChildProcess(kind, n);
            if (f.size() != 9)
                continue;
            rows.push_back(f);
            std::printf("%10zu %-10s %9.2f %9.2f %9.2f %11.2f %9.2f %9.2f %11.1f %9.1f %8.0f %5s\n",
                        n, kind, f[0], f[1], f[0] + f[1], f[2], f[3], f[4], f[5], f[6], f[7],
                        f[8] == 1 ? "ok" : "WRONG");
            std::fflush(stdout);
        }
        // Ratios are printed only when both controls gave a full result at this size.
        if (rows.size() == 2) {
            const std::vector<double>& ours = rows[0];
            const std::vector<double>& edit = rows[1];
            // EDIT's time divided by ours, so 50 ms against 2 ms prints 25, and above 1 means ours
            // is faster. A time of zero on our side gives 0 instead of a division by zero.
            const auto ratio = [](double a, double b) {
                return b > 0 ? a / b : 0.0;
            };
            std::printf("%10s %-10s %9.0f %9.0f %9.0f %11.0f %9.0f %9.0f %11.0f %9.0f\n", "",
                        "x EDIT", ratio(edit[0], ours[0]), ratio(edit[1], ours[1]),
                        ratio(edit[0] + edit[1], ours[0] + ours[1]), ratio(edit[2], ours[2]),
                        ratio(edit[3], ours[3]), ratio(edit[4], ours[4]), ratio(edit[5], ours[5]),
                        ratio(edit[6], ours[6]));
        }
        std::printf("%10s %-10s %9.2f   (warm memcpy of the same number of bytes)\n", "",
                    "memcpy ref", memcpyMs(n));
        std::fflush(stdout);
    }
    return 0;
}

} // namespace

// With --child the process measures and never reaches the table. Unknown arguments are ignored,
// and a limit that is not a number reads as 0, which leaves EDIT out at every size.
int main(int argc, char** argv) {
    std::size_t maxReference = 1'000'000;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--child") == 0 && i + 2 < argc)
            return runChild(argv[i + 1], std::size_t(std::strtoull(argv[i + 2], nullptr, 10)));
        if (std::strcmp(argv[i], "--max-reference") == 0 && i + 1 < argc)
            maxReference = std::size_t(std::strtoull(argv[++i], nullptr, 10));
    }
    return runParent(maxReference);
}
