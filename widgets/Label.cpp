#include "Label.h"

Label::Label(QWidget* parent)
    : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setWordWrap(false);
    setContentsMargins(0, 0, 0, 0);
    setMargin(0);
    setIndent(0);
}
