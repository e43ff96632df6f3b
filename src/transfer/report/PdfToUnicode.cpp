/*
 * Rewrites code points in the ToUnicode maps of a finished PDF, in place and at equal length.
 * lookalikes() finds which characters of a text share a glyph with a radical; mend() takes such a
 * map and walks each cmap, its bfrange and bfchar sections and their lines down to single
 * four-digit targets, where intended() decides on the replacement. The maps are searched as plain
 * bytes, so they must be uncompressed in the PDF. Since no replacement moves a byte, positions
 * found before it stay valid.
 */
#include "PdfToUnicode.h"

#include <QChar>
#include <QFontDatabase>
#include <QRawFont>
#include <QSet>

namespace {

constexpr char16_t firstRadical = 0x2E80;
constexpr char16_t lastRadical = 0x2FDF;

// The character that a lookalike target stands for, or 0 to keep it.
char16_t intended(char16_t target, const QHash<char16_t, char16_t> &given)
{
    // The caller's map goes first, because U+2EDA, for one, has no compatibility form in Unicode
    // to fall back on.
    if (const auto it = given.find(target); it != given.end())
        return it.value();
    const QChar c(target);
    if (c.category() == QChar::Other_Control)
        return u' ';
    if (c.decompositionTag() != QChar::Compat)
        return 0;
    const QString decomposed = c.decomposition();
    // U+2F42 decomposes to the one letter U+6587 and is replaced; the ligature U+FB01 gives two
    // letters, which would not fit one target, and is kept.
    return decomposed.size() == 1 && decomposed.at(0).isLetter() ? decomposed.at(0).unicode() : 0;
}

bool isHex(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

// Replaces the four-digit target that starts at text[at] (after its '<').
int mendTarget(QByteArray &pdf, qsizetype at, const QHash<char16_t, char16_t> &given)
{
    // Four digits and the closing '>' must follow, so a longer target, such as a sequence of
    // several characters, is left alone.
    if (at + 5 > pdf.size() || pdf.at(at + 4) != '>')
        return 0;
    for (qsizetype i = at; i < at + 4; ++i) {
        if (!isHex(pdf.at(i)))
            return 0;
    }
    bool ok = false;
    const auto target = char16_t(pdf.mid(at, 4).toUShort(&ok, 16));
    const char16_t replacement = ok ? intended(target, given) : 0;
    if (!replacement)
        return 0;
    // Padding keeps the length: a tab target 0009 becomes 0020, not 20.
    const QByteArray hex = QByteArray::number(replacement, 16).toUpper().rightJustified(4, '0');
    pdf.replace(at, 4, hex);
    return 1;
}

// The targets of one line of a bfrange or bfchar section: the array of "<a> <b> [<u>...]",
// the third code of a single-glyph "<a> <a> <u>", the second of a bfchar "<a> <u>".
int mendLine(QByteArray &pdf, qsizetype begin, qsizetype end, bool ranges, const QHash<char16_t, char16_t> &given)
{
    int mended = 0;
    const qsizetype bracket = pdf.indexOf('[', begin);
    if (bracket >= 0 && bracket < end) {
        for (qsizetype at = pdf.indexOf('<', bracket); at >= 0 && at < end; at = pdf.indexOf('<', at + 1))
            mended += mendTarget(pdf, at + 1, given);
        return mended;
    }
    QList<qsizetype> codes;
    for (qsizetype at = pdf.indexOf('<', begin); at >= 0 && at < end; at = pdf.indexOf('<', at + 1))
        codes << at + 1;
    // A range over several codes counts its targets up from one start value, so changing that
    // would shift the whole range; here only a range of one code is mended.
    if (ranges && codes.size() == 3 && pdf.mid(codes[0], 4) == pdf.mid(codes[1], 4))
        mended += mendTarget(pdf, codes[2], given);
    else if (!ranges && codes.size() == 2)
        mended += mendTarget(pdf, codes[1], given);
    return mended;
}

int mendSections(QByteArray &pdf, qsizetype cmapBegin, qsizetype cmapEnd, const QByteArray &open,
                 const QByteArray &close, bool ranges, const QHash<char16_t, char16_t> &given)
{
    int mended = 0;
    for (qsizetype section = pdf.indexOf(open, cmapBegin); section >= 0 && section < cmapEnd;
         section = pdf.indexOf(open, section + 1)) {
        const qsizetype sectionEnd = pdf.indexOf(close, section);
        if (sectionEnd < 0 || sectionEnd > cmapEnd)
            break;
        // Starts after the line of the opening word; if no newline follows, indexOf gives -1, line
        // becomes 0 and the loop does not run.
        for (qsizetype line = pdf.indexOf('\n', section) + 1; line > 0 && line < sectionEnd;) {
            qsizetype lineEnd = pdf.indexOf('\n', line);
            if (lineEnd < 0 || lineEnd > sectionEnd)
                lineEnd = sectionEnd;
            mended += mendLine(pdf, line, lineEnd, ranges, given);
            line = lineEnd + 1;
        }
    }
    return mended;
}

} // namespace

namespace PdfToUnicode {

QHash<char16_t, char16_t> lookalikes(const QList<QFont> &fonts, const QString &text)
{
    QSet<char16_t> characters;
    for (const QChar c : text) {
        // Radicals in the text itself are left out, or they would be found as their own
        // lookalikes.
        if (c.unicode() >= 0x2E80 && (c.unicode() < firstRadical || c.unicode() > lastRadical))
            characters.insert(c.unicode());
    }
    QHash<char16_t, char16_t> found;
    for (const QFont &font : fonts) {
        const QRawFont raw = QRawFont::fromFont(font, QFontDatabase::SimplifiedChinese);
        if (!raw.isValid())
            continue;
        QHash<quint32, char16_t> radicalOfGlyph;
        for (char16_t radical = firstRadical; radical <= lastRadical; ++radical) {
            const QList<quint32> glyph = raw.glyphIndexesForString(QString(QChar(radical)));
            // Glyph 0 is the font's missing-character glyph; counting it would tie a radical the
            // font lacks to characters it lacks as well.
            if (glyph.size() == 1 && glyph.first() != 0 && raw.supportsCharacter(QChar(radical)))
                radicalOfGlyph.insert(glyph.first(), radical);
        }
        for (const char16_t c : characters) {
            const QList<quint32> glyph = raw.glyphIndexesForString(QString(QChar(c)));
            if (glyph.size() == 1)
                if (const auto it = radicalOfGlyph.find(glyph.first()); it != radicalOfGlyph.end())
                    found.insert(it.value(), c);
        }
    }
    return found;
}

int mend(QByteArray &pdf, const QHash<char16_t, char16_t> &intended)
{
    int mended = 0;
    for (qsizetype cmap = pdf.indexOf("begincmap"); cmap >= 0; cmap = pdf.indexOf("begincmap", cmap + 1)) {
        const qsizetype cmapEnd = pdf.indexOf("endcmap", cmap);
        if (cmapEnd < 0)
            break;
        mended += mendSections(pdf, cmap, cmapEnd, "beginbfrange", "endbfrange", true, intended);
        mended += mendSections(pdf, cmap, cmapEnd, "beginbfchar", "endbfchar", false, intended);
        cmap = cmapEnd;
    }
    return mended;
}

} // namespace PdfToUnicode
