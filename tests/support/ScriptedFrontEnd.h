#pragma once

#include "FrontEnd.h"

#include <deque>
#include <functional>
#include <string>
#include <vector>

// A window for the commands' tests, with no toolkit: the field is a string,
// the boxes keep the last picture they were given, file dialogs take their
// answers from a queue (an empty queue answers "cancelled"), messages and
// clipboard writes are recorded, and every call is logged by name in order.
class ScriptedFrontEnd final : public FrontEnd {
public:
    void showPicture(PictureSide side, const Picture& picture, const std::string& toolTip) override;
    void setDecoderBoxVisible(bool visible) override;
    TextView fieldText() const override { return field.view(); }
    void setFieldText(TextChunk text) override;
    std::optional<std::filesystem::path> chooseFile(const FileRequest& request) override;
    void showMessage(const Message& message) override;
    void putFieldTextOnClipboard(const PasteWords& words) override;
    void putPictureOnClipboard(std::vector<std::uint8_t> png, const Picture& picture) override;
    ClipboardPicture clipboardPicture() override;
    void beginBusy() override;
    void endBusy() override;
    std::string executablePath() const override { return "/opt/tools/PngBase64.bin"; }

    void setField(std::string_view latin1);
    void setField(std::u16string_view utf16);
    // The field's text, Latin-1 or narrowed (tests use ASCII).
    std::string fieldString() const;

    TextChunk field;
    Picture boxes[2];
    std::string toolTips[2];
    bool decoderVisible = true;
    std::deque<std::filesystem::path> fileAnswers;
    std::vector<FileRequest> fileRequests;
    std::vector<Message> messages;
    // The field's text as the clipboard got it, words around it included.
    struct ClipboardText {
        TextChunk text;
        PasteWords words;
    };
    std::optional<ClipboardText> clipboardText;
    std::vector<std::uint8_t> clipboardPng;
    Picture clipboardImage;
    // What "Paste picture" finds; taken once.
    ClipboardPicture clipboardOffer;
    // Runs before anything is put on the clipboard; may throw as a held clipboard does.
    std::function<void()> clipboardAction;
    int busyDepth = 0;
    int busyMaxDepth = 0;
    std::vector<std::string> calls;
};

// The picture's pixels as RGBA, row after row.
std::vector<std::uint8_t> rgbaOf(const Picture& picture);
