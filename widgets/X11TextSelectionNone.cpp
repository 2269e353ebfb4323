#include "X11TextSelection.h"

// Built where there is no XCB: Qt's own clipboard does all the work.
void serveLongTextsOnX11() {}

X11TextRead readTextOnX11(QClipboard::Mode) {
    return {};
}
