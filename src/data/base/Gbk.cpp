#include "Gbk.h"

#include "Iconv.h"
#include "KaoqinError.h"

#include <QList>
#include <QtEndian>

#include <array>
#include <mutex>

namespace {

// Length in GB18030 bytes of one code point: GBK characters keep their one or two
// bytes there, everything else takes four.
int encodedLength(char32_t codePoint)
{
    if (codePoint < 0x80)
        return 1;
    // GBK holds every CJK unified ideograph of Unicode 1.1; names and majors are mostly these.
    if (codePoint >= 0x4E00 && codePoint <= 0x9FA5)
        return 2;

    static std::mutex mutex;
    std::lock_guard lock(mutex);
    static Iconv converter("GB18030", "UTF-32LE");
    const std::array<char, 4> in{char(codePoint & 0xff), char((codePoint >> 8) & 0xff),
                                 char((codePoint >> 16) & 0xff), char((codePoint >> 24) & 0xff)};
    const auto out = converter.convert(QByteArrayView(in.data(), qsizetype(in.size())));
    return out ? int(out->size()) : 4;
}

template<typename Visit>
void forEachCharacter(QStringView text, Visit visit)
{
    for (qsizetype i = 0; i < text.size();) {
        char32_t codePoint = text[i].unicode();
        qsizetype units = 1;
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
    Iconv converter("GB18030", "UTF-32LE");
    const auto bytes = [](const uint *codePoints, qsizetype count) {
        return QByteArrayView(reinterpret_cast<const char *>(codePoints), count * qsizetype(sizeof(uint)));
    };
    if (auto out = converter.convert(bytes(in.constData(), in.size())))
        return *out;
    for (const uint &codePoint : std::as_const(in)) {
        // The text itself stays out of the message: it may be an unlock code.
        if (!converter.convert(bytes(&codePoint, 1)))
            throw InvalidValueError(QStringLiteral("The text holds a character that has no GB18030 bytes (U+%1)")
                                        .arg(QString::number(qFromLittleEndian(codePoint), 16).toUpper().rightJustified(4, u'0')));
    }
    return {};
}

QString cut(const QString &text, int maxBytes)
{
    int total = 0;
    qsizetype end = 0;
    forEachCharacter(text, [&](qsizetype index, qsizetype units, int bytes) {
        if (total + bytes > maxBytes)
            return false;
        total += bytes;
        end = index + units;
        return true;
    });
    return text.left(end);
}

} // namespace Gbk
