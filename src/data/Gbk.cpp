/*
 * Measures, cuts and converts text by the bytes it takes in GB18030. byteLength and cut both walk
 * the text through forEachCharacter, which joins surrogate pairs and takes each size from
 * encodedLength, so the two count alike. encode converts a whole text at once with a converter of
 * its own and throws when a character has no encoding.
 */
#include "Gbk.h"

#include "KaoqinError.h"

#include <QList>
#include <QtEndian>

#include <iconv.h>

#include <array>
#include <mutex>

namespace {

// Length in GB18030 bytes of one code point: GBK characters keep their one or two
// bytes there, everything else takes four.
int encodedLength(char32_t codePoint)
{
    if (codePoint < 0x80)
        return 1;

    // An iconv descriptor carries conversion state, and this one is shared by later calls, so the
    // mutex lets one thread at a time use it.
    static std::mutex mutex;
    static iconv_t converter = iconv_open("GB18030", "UTF-32LE");
    // Without a converter the length is an estimate from the code point alone.
    if (converter == iconv_t(-1))
        return codePoint < 0x10000 ? 2 : 4;

    // The bytes are laid out low byte first by hand, which matches UTF-32LE on a host of either
    // byte order.
    std::array<char, 4> in{char(codePoint & 0xff), char((codePoint >> 8) & 0xff),
                           char((codePoint >> 16) & 0xff), char((codePoint >> 24) & 0xff)};
    std::array<char, 8> out{};
    char *inPtr = in.data();
    char *outPtr = out.data();
    size_t inLeft = in.size();
    size_t outLeft = out.size();

    std::lock_guard lock(mutex);
    // Clears the state an earlier, perhaps failed, conversion left behind.
    iconv(converter, nullptr, nullptr, nullptr, nullptr);
    if (iconv(converter, &inPtr, &inLeft, &outPtr, &outLeft) == size_t(-1))
        return 4;
    // For U+4E2D six of the eight bytes stay free, so the length is 2.
    return int(out.size() - outLeft);
}

template<typename Visit>
void forEachCharacter(QStringView text, Visit visit)
{
    for (qsizetype i = 0; i < text.size();) {
        char32_t codePoint = text[i].unicode();
        qsizetype units = 1;
        // A surrogate without its partner goes on as one unit; iconv refuses it, and encodedLength
        // then counts four bytes.
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            codePoint = QChar::surrogateToUcs4(text[i], text[i + 1]);
            units = 2;
        }
        if (!visit(i, units, encodedLength(codePoint)))
            return;
        i += units;
    }
}

} // namespace

namespace Gbk {

int byteLength(QStringView text)
{
    int total = 0;
    forEachCharacter(text, [&](qsizetype, qsizetype, int bytes) {
        total += bytes;
        return true;
    });
    return total;
}

QByteArray encode(QStringView text)
{
    // An unpaired surrogate becomes U+FFFD, four bytes as byteLength counts it.
    QList<uint> in = text.toUcs4();
    for (uint &codePoint : in)
        codePoint = qToLittleEndian(codePoint);
    // No GB18030 sequence is longer than four bytes, so the output fits; the extra four keep the
    // buffer from being empty for an empty text.
    QByteArray out(in.size() * 4 + 4, Qt::Uninitialized);
    iconv_t converter = iconv_open("GB18030", "UTF-32LE");
    if (converter == iconv_t(-1))
        return {};
    char *inPtr = reinterpret_cast<char *>(in.data());
    char *outPtr = out.data();
    size_t inLeft = size_t(in.size()) * sizeof(uint);
    size_t outLeft = size_t(out.size());
    const size_t result = iconv(converter, &inPtr, &inLeft, &outPtr, &outLeft);
    iconv_close(converter);
    // inLeft still includes the refused character: with 5 characters and 12 bytes left, it is the
    // one at index 5 - 3 = 2.
    if (result == size_t(-1)) {
        // The text itself stays out of the message: it may be an unlock code.
        const uint character = qFromLittleEndian(in.at(in.size() - qsizetype(inLeft / sizeof(uint))));
        throw InvalidValueError(QStringLiteral("The text holds a character that has no GB18030 bytes (U+%1)")
                                    .arg(QString::number(character, 16).toUpper().rightJustified(4, u'0')));
    }
    out.truncate(out.size() - qsizetype(outLeft));
    return out;
}

QString cut(const QString &text, int maxBytes)
{
    int total = 0;
    qsizetype end = 0;
    forEachCharacter(text, [&](qsizetype index, qsizetype units, int bytes) {
        // The walk ends at the first character that does not fit, even if a narrower one follows.
        // Two Chinese characters cut to 3 bytes leave one.
        if (total + bytes > maxBytes)
            return false;
        total += bytes;
        end = index + units;
        return true;
    });
    return text.left(end);
}

} // namespace Gbk
