#pragma once

#include <QByteArray>
#include <QFont>
#include <QHash>
#include <QList>
#include <QString>

// Mends the text layer of a PDF written by Qt. Qt builds each font's ToUnicode map by
// asking the font's cmap, from U+0000 up, for the first code point that gives a glyph.
// Where a font draws two code points with one glyph, the lower one wins: in Noto CJK,
// 老 文 用 心 share their glyphs with the Kangxi radicals ⽼ ⽂ ⽤ ⼼ (U+2F7C, U+2F42,
// U+2F64, U+2F3C), 页 with the radical ⻚ (U+2EDA), and DejaVu's space with the tab, so
// that text copied or searched reads the lookalikes. Such a target is replaced by the
// character it stands for: the one given for it, else its compatibility form, a space
// for a control character. The replacement has the same length, so that the file's
// offsets stay right.
namespace PdfToUnicode {

// For the radicals of the CJK blocks (U+2E80 to U+2FDF), the characters of text that the
// fonts draw with the same glyph.
QHash<char16_t, char16_t> lookalikes(const QList<QFont> &fonts, const QString &text);

// Returns how many targets were replaced.
int mend(QByteArray &pdf, const QHash<char16_t, char16_t> &intended = {});

} // namespace PdfToUnicode
