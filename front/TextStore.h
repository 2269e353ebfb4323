#pragma once

// The long text field's text, or a piece of it cut out for the undo history.
//
// Text whose characters all lie in Latin-1 (Base64 is ASCII) is kept one
// byte a character. The first edit that brings in a character outside
// Latin-1 widens the whole store to UTF-16 once; from then on every
// character is kept exactly as given. A new whole text is kept narrow
// whenever it allows. No character is ever replaced or dropped.
//
// The characters live in one LargeBuffer (huge pages for large texts) whose
// capacity doubles as the text grows, so an insertion moves the tail once;
// a large block that edits have mostly emptied is given back. A store can
// also adopt bytes another library allocated, with whatever frees them.

#include "FieldText.h"
#include "LargeBuffer.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

class TextStore {
public:
    TextStore() = default;
    ~TextStore();
    TextStore(TextStore&& other) noexcept;
    TextStore& operator=(TextStore&& other) noexcept;
    TextStore(const TextStore&) = delete;
    TextStore& operator=(const TextStore&) = delete;

    // Latin-1 bytes, adopted as they are.
    static TextStore fromLatin1(LargeBuffer bytes);
    // Latin-1 bytes at data that owner keeps alive and writable; the store
    // holds owner until it needs a larger block or lets the text go.
    static TextStore adoptLatin1(std::uint8_t* data, std::size_t size, std::shared_ptr<void> owner);
    // A copy of text, narrow whenever text allows.
    static TextStore copyOf(TextView text);
    // A chunk's text: Latin-1 bytes adopted, UTF-16 narrowed where it can be.
    static TextStore fromChunk(TextChunk&& chunk);

    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    bool isLatin1() const { return !wide_; }
    TextView view() const;
    char16_t at(std::size_t i) const {
        return wide_ ? reinterpret_cast<const char16_t*>(data_)[i] : char16_t{data_[i]};
    }

    // [from, from + count) clamped to the text: as UTF-16, and as a chunk in
    // the store's own form.
    std::u16string slice(std::size_t from, std::size_t count) const;
    TextChunk chunk(std::size_t from, std::size_t count) const;

    // Inserts text at pos (at most size()), widening the store once when the
    // text needs it.
    void insert(std::size_t pos, TextView text);
    // The same with a piece of its own, whose block is taken over when this
    // store is empty.
    void insert(std::size_t pos, TextStore&& piece);
    // Cuts [pos, pos + count) out into a piece of its own; the whole text
    // moves out without a copy.
    TextStore take(std::size_t pos, std::size_t count);
    void remove(std::size_t pos, std::size_t count);
    void clear();

    // The bytes held, for telling how much a history holds.
    std::size_t bytes() const { return size_ * unit(); }

private:
    std::size_t unit() const { return wide_ ? 2 : 1; }
    std::size_t capacity() const { return capacityBytes_ / unit(); }
    // Makes room for count characters at pos and returns where they go.
    std::uint8_t* openGap(std::size_t pos, std::size_t count);
    void moveTo(LargeBuffer block);
    void widen();

    LargeBuffer block_;
    std::shared_ptr<void> adopted_; // the owner of data_ when block_ is not
    std::uint8_t* data_ = nullptr;
    std::size_t capacityBytes_ = 0;
    std::size_t size_ = 0; // characters
    bool wide_ = false;
};

// The loops between the two forms, 16 characters at a time where SSE2 is.
bool fitsLatin1(std::u16string_view text);
// Narrows text that fits Latin-1.
void narrowInto(std::uint8_t* out, std::u16string_view text);
void widenInto(char16_t* out, std::string_view latin1);
// The text as UTF-16, the one form every consumer understands.
std::u16string toUtf16(TextView text);
