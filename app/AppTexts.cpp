/*
 * Picks the Korean text for a message in one switch without a default branch, so a compiler can
 * warn when a new AppMessage lacks its text.
 */
#include "AppTexts.h"

QString appText(AppMessage message) {
    switch (message) {
    case AppMessage::NoText:
        return QStringLiteral("Base64 문자열이 없습니다.");
    case AppMessage::NotPng:
        return QStringLiteral("오류!!! PNG Base64 문자열이 맞는지 확인해주세요.");
    case AppMessage::NothingHeld:
        return QStringLiteral("Decoder Image 가 없습니다.");
    case AppMessage::NoPictureOnClipboard:
        return QStringLiteral("클립보드에 그림이 없습니다.");
    }
    return {}; // not reached: every message has its text above
}
