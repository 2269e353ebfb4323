// The field's own Unicode properties (front/UnicodeProperties) against Qt's, over every code
// point: the classes QChar gives and the grapheme boundaries QTextBoundaryFinder finds. They may
// differ only where one of two things explains it:
// - Qt's tables are of an older Unicode version: characters Qt calls unassigned are newer;
// - Qt tailors the grapheme clusters of some South and South-East Asian scripts to their
//   syllables (a conjunct such as Devanagari KA VIRAMA SSA is one cluster, a vowel sign after a
//   character of another script one of its own), where Unicode's extended grapheme clusters, which
//   both the Qt-free model and the Win32 window follow, do not.

#include "UnicodeProperties.h"

#include <QChar>
#include <QString>
#include <QTextBoundaryFinder>

#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr char32_t LastCodePoint = 0x10ffff;

bool isSurrogate(char32_t c) {
    return c >= 0xd800 && c < 0xe000;
}

// A character newer than Qt's tables, which ours know.
bool newerThanQt(char32_t c) {
    return QChar::unicodeVersion(c) == QChar::Unicode_Unassigned;
}

bool tailoredByQt(char32_t c) {
    switch (QChar::script(c)) {
    case QChar::Script_Devanagari:
    case QChar::Script_Bengali:
    case QChar::Script_Gurmukhi:
    case QChar::Script_Gujarati:
    case QChar::Script_Oriya:
    case QChar::Script_Tamil:
    case QChar::Script_Telugu:
    case QChar::Script_Kannada:
    case QChar::Script_Malayalam:
    case QChar::Script_Sinhala:
    case QChar::Script_Thai:
    case QChar::Script_Lao:
    case QChar::Script_Tibetan:
    case QChar::Script_Myanmar:
    case QChar::Script_Khmer:
        return true;
    default:
        return false;
    }
}

// The code points where a property differs, as ranges "first..last".
class Differences {
public:
    void add(char32_t c) { found_.insert(c); }
    std::string text() const {
        std::ostringstream out;
        out << std::hex << std::uppercase;
        for (auto i = found_.begin(); i != found_.end();) {
            const char32_t first = *i;
            char32_t last = first;
            while (++i != found_.end() && *i == last + 1)
                last = *i;
            out << unsigned(first);
            if (last != first)
                out << ".." << unsigned(last);
            out << ' ';
        }
        return out.str();
    }
    bool empty() const { return found_.empty(); }

private:
    std::set<char32_t> found_;
};

template <typename Ours, typename Qts> std::string differences(Ours ours, Qts qts) {
    Differences found;
    for (char32_t c = 0; c <= LastCodePoint; ++c) {
        if (ours(c) != qts(c) && !newerThanQt(c))
            found.add(c);
    }
    return found.text();
}

TEST(UnicodeProperties, ClassesMatchQChar) {
    EXPECT_EQ(differences(unicode::isSpace, [](char32_t c) { return QChar::isSpace(c); }), "");
    EXPECT_EQ(
        differences(unicode::isLetterNumberOrMark,
                    [](char32_t c) { return QChar::isLetterOrNumber(c) || QChar::isMark(c); }),
        "");
    EXPECT_EQ(differences(unicode::isPrintable, [](char32_t c) { return QChar::isPrint(c); }), "");
}

// Every code point after and before one of each grapheme break kind: the text
// "k c1 k c2 k ..." for each kind k. Lone surrogates are left out: UTF-16
// cannot put them beside each other as text.
TEST(UnicodeProperties, GraphemeBoundariesMatchQTextBoundaryFinder) {
    const char32_t kinds[] = {u'a',   u'\r',  u'\n',  0x0001, 0x0301, 0x200d, 0x1f1e6, 0x0600,
                              0x1b04, 0x1100, 0x1161, 0x11a8, 0xac00, 0xac01, 0x1f600, 0x00a9};
    for (const char32_t kind : kinds) {
        QString text;
        for (char32_t c = 0; c <= LastCodePoint; ++c) {
            if (isSurrogate(c) || newerThanQt(c) || tailoredByQt(c))
                continue;
            // Qt pairs some runs of regional indicators one off (after an Extended_Pictographic
            // character it splits the first pair); runs of them meet Unicode's own test in
            // front_test instead.
            if (kind == 0x1f1e6 &&
                unicode::graphemeBreak(c) == unicode::GraphemeBreak::RegionalIndicator)
                continue;
            const char32_t pair[] = {kind, c};
            text += QString::fromUcs4(pair, 2);
        }
        QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
        unicode::GraphemeWalk walk;
        Differences found;
        for (qsizetype i = 0; i < text.size();) {
            const char32_t c = QChar::isHighSurrogate(text.at(i).unicode())
                                   ? QChar::surrogateToUcs4(text.at(i), text.at(i + 1))
                                   : text.at(i).unicode();
            if (walk.breaksBefore(c) != finder.isAtBoundary())
                found.add(c);
            i += c > 0xffff ? 2 : 1;
            finder.setPosition(i);
        }
        EXPECT_TRUE(found.empty())
            << "around U+" << std::hex << unsigned(kind) << ": " << found.text();
    }
}

} // namespace
