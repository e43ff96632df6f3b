#include "DisplayWidth.h"

#include <QChar>

#include <algorithm>
#include <array>

namespace {

struct Range
{
    char32_t first;
    char32_t last;
};

// The wide and full-width ranges of Unicode's East Asian Width property, merged.
constexpr std::array<Range, 15> wideRanges{{
    {0x1100, 0x115F},   // Hangul Jamo initials
    {0x231A, 0x231B},   {0x2329, 0x232A},
    {0x2E80, 0x303E},   // CJK radicals, Kangxi, ideographic description, CJK symbols
    {0x3041, 0x33FF},   // kana, bopomofo, CJK compatibility
    {0x3400, 0x4DBF},   // CJK extension A
    {0x4E00, 0x9FFF},   // CJK unified ideographs
    {0xA000, 0xA4CF},   // Yi
    {0xAC00, 0xD7A3},   // Hangul syllables
    {0xF900, 0xFAFF},   // CJK compatibility ideographs
    {0xFE10, 0xFE19},   {0xFE30, 0xFE6F}, // vertical forms, CJK compatibility forms, small forms
    {0xFF00, 0xFF60},   {0xFFE0, 0xFFE6}, // full-width forms
    {0x1F300, 0x3FFFD}, // emoji and pictographs, CJK extensions B and later
}};

int widthOf(char32_t codePoint)
{
    if (codePoint == 0x200B)
        return 0;
    const auto category = QChar::category(codePoint);
    if (category == QChar::Mark_NonSpacing || category == QChar::Mark_Enclosing)
        return 0;
    const auto range = std::find_if(wideRanges.begin(), wideRanges.end(),
                                    [&](const Range &r) { return codePoint <= r.last; });
    return range != wideRanges.end() && codePoint >= range->first ? 2 : 1;
}

} // namespace

namespace DisplayWidth {

int of(QStringView text)
{
    int width = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t codePoint = text[i].unicode();
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            codePoint = QChar::surrogateToUcs4(text[i], text[i + 1]);
            ++i;
        }
        width += widthOf(codePoint);
    }
    return width;
}

} // namespace DisplayWidth
