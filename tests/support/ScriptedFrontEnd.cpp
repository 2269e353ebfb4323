/*
 * Plays the window's part in the commands' tests. What a command hands over is kept in public
 * members for the test to inspect, and what a command asks for comes from members the test filled
 * beforehand. Most overrides log their name in calls before doing anything else, while beginBusy
 * and endBusy only keep count.
 */
#include "ScriptedFrontEnd.h"

#include <algorithm>
#include <cstring>
#include <utility>

void ScriptedFrontEnd::showPicture(PictureSide side, const Picture& picture,
                                   const std::string& toolTip) {
    calls.emplace_back(side == PictureSide::Encoder ? "showPicture(Encoder)"
                                                    : "showPicture(Decoder)");
    // The side doubles as an index, so its values must stay 0 and 1.
    boxes[static_cast<int>(side)] = picture;
    toolTips[static_cast<int>(side)] = toolTip;
}

void ScriptedFrontEnd::setDecoderBoxVisible(bool visible) {
    calls.emplace_back(visible ? "showDecoderBox" : "hideDecoderBox");
    decoderVisible = visible;
}

void ScriptedFrontEnd::setFieldText(TextChunk text) {
    calls.emplace_back("setFieldText");
    field = std::move(text);
}

std::optional<std::filesystem::path> ScriptedFrontEnd::chooseFile(const FileRequest& request) {
    calls.emplace_back("chooseFile");
    fileRequests.push_back(request);
    if (fileAnswers.empty())
        return std::nullopt;
    std::filesystem::path answer = std::move(fileAnswers.front());
    fileAnswers.pop_front();
    // An empty path also means cancelled, which lets a test cancel one dialog and still answer a
    // later one.
    if (answer.empty())
        return std::nullopt;
    return answer;
}

void ScriptedFrontEnd::showMessage(const Message& message) {
    calls.emplace_back("showMessage");
    messages.push_back(message);
}

void ScriptedFrontEnd::putFieldTextOnClipboard(const PasteWords& words) {
    calls.emplace_back("putFieldTextOnClipboard");
    // Runs after the logging but before the storing: if it throws, the call is on record and
    // clipboardText keeps its former value.
    if (clipboardAction)
        clipboardAction();
    ClipboardText copy;
    copy.words = words;
    copy.text.isWide = field.isWide;
    copy.text.wide = field.wide;
    copy.text.narrow = field.narrow.clone();
    clipboardText = std::move(copy);
}

void ScriptedFrontEnd::putPictureOnClipboard(std::vector<std::uint8_t> png,
                                             const Picture& picture) {
    calls.emplace_back("putPictureOnClipboard");
    if (clipboardAction)
        clipboardAction();
    clipboardPng = std::move(png);
    clipboardImage = picture;
}

ClipboardPicture ScriptedFrontEnd::clipboardPicture() {
    calls.emplace_back("clipboardPicture");
    // Leaves an empty offer behind, so a second call finds nothing.
    return std::exchange(clipboardOffer, {});
}

void ScriptedFrontEnd::beginBusy() {
    ++busyDepth;
    // The peak outlives the calls: two nested begins and their ends leave busyDepth 0 and
    // busyMaxDepth 2.
    busyMaxDepth = std::max(busyMaxDepth, busyDepth);
}

void ScriptedFrontEnd::endBusy() {
    --busyDepth;
}

void ScriptedFrontEnd::setField(std::string_view latin1) {
    field = {};
    if (!latin1.empty()) {
        field.narrow = LargeBuffer(latin1.size());
        std::memcpy(field.narrow.data(), latin1.data(), latin1.size());
    }
}

void ScriptedFrontEnd::setField(std::u16string_view utf16) {
    field = {};
    field.isWide = true;
    field.wide = utf16;
}

std::string ScriptedFrontEnd::fieldString() const {
    const TextView view = field.view();
    if (view.isLatin1)
        return std::string(view.latin1);
    std::string narrow;
    for (const char16_t c : view.utf16)
        narrow.push_back(static_cast<char>(c));
    return narrow;
}

std::vector<std::uint8_t> rgbaOf(const Picture& picture) {
    const Picture rgba = toRgba(picture);
    std::vector<std::uint8_t> out;
    // Goes row by row, taking width * 4 bytes from each, so the result holds no padding between
    // rows.
    for (std::uint32_t y = 0; y < rgba.height(); ++y)
        out.insert(out.end(), rgba.row(y), rgba.row(y) + std::size_t{rgba.width()} * 4);
    return out;
}
