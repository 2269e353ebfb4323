#pragma once

// Hands a long ASCII text that the field put on the X11 clipboard (or the
// primary selection) to another program in pieces of 1 MiB. Qt sends such a
// text in pieces as large as the server takes (16 MiB on Xorg and Xvfb);
// each piece is read from our socket into the server, stored and copied out
// again, and pieces that stay in the processor's caches make the whole
// hand-over about twice as fast (tools/clipboard-timing.sh). Requests it does
// not take (short texts, non-ASCII text, other formats, MULTIPLE) go on to
// Qt as before. Does nothing off X11; installing it again changes nothing.
void serveLongTextsOnX11();
