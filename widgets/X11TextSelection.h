#pragma once

#include "LargeBuffer.h"

#include <QClipboard>
#include <QString>

// Hands a long text of ours on the X11 clipboard (or the primary selection)
// to another program in pieces of 1 MiB: the field's ASCII text, another
// ASCII text (a paste form) and any HTML, as UTF-8. Qt sends such a
// text in pieces as large as the server takes (16 MiB on Xorg and Xvfb);
// each piece is read from our socket into the server, stored and copied out
// again, and pieces that stay in the processor's caches make the whole
// hand-over about twice as fast (tools/clipboard-timing.sh). Requests it does
// not take (short texts, non-ASCII plain text, other formats, MULTIPLE) go to
// Qt as before. Does nothing off X11; installing it again changes nothing.
void serveLongTextsOnX11();

// Another X11 program's text on the clipboard or the primary selection, read
// as UTF-8 over a connection of our own: the pieces go straight into one
// buffer, ASCII text stays one byte a character, and nothing waits on Qt's
// event queue between pieces. Qt's own reading copies the text four times
// (pieces, the whole bytes, UTF-16, the field's form) with a round trip
// through its event queue for each piece.
struct X11TextRead {
    enum class Outcome {
        NotTaken,    // off X11, we own it, or no UTF-8 offered: ask Qt
        Interrupted, // the owner stopped or went away midway: nothing arrived
        Read,
    };
    Outcome outcome = Outcome::NotTaken;
    LargeBuffer ascii; // the text when it is all ASCII
    QString other;     // otherwise
    bool isAscii = true;
};

X11TextRead readTextOnX11(QClipboard::Mode mode);
