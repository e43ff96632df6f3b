// GBK sizes, bytes and cuts of any UTF-16 text, lone surrogates included: a cut is a prefix
// of whole characters within the limit and as long as the limit allows, and a text's size
// is the length of its bytes (or encoding it names the one kind of character without bytes).
#include "FuzzCheck.h"
#include "Gbk.h"
#include "KaoqinError.h"

#include <cstdint>

namespace {

bool isWholeText(const QString &text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            ++i;
        else if (text[i].isSurrogate())
            return false;
    }
    return true;
}

// The number of UTF-16 units of the character at index.
qsizetype unitsAt(const QString &text, qsizetype index)
{
    return text[index].isHighSurrogate() && index + 1 < text.size() && text[index + 1].isLowSurrogate() ? 2 : 1;
}

} // namespace

// The input: the limit in bytes plus two in the first byte, then the text in UTF-16LE.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const int maxBytes = int(data[0]) - 2;
    QString text;
    for (size_t i = 1; i + 1 < size; i += 2)
        text += QChar(char16_t(data[i] | data[i + 1] << 8));
    const QString detail = visible(text) + QStringLiteral(" limit %1").arg(maxBytes);

    const int length = Gbk::byteLength(text);
    FUZZ_CHECK(length >= text.size() && length <= 4 * text.size(), detail);
    bool encodable = true;
    try {
        FUZZ_CHECK(Gbk::encode(text).size() == length, detail + QStringLiteral(" bytes %1").arg(length));
    } catch (const InvalidValueError &error) {
        // Only a private-use character of the text may lack bytes, and the error names it.
        const qsizetype at = error.message().lastIndexOf(QStringLiteral("(U+"));
        const uint named = error.message().mid(at + 3, 4).toUInt(nullptr, 16);
        FUZZ_CHECK(at > 0 && text.contains(QChar(named)) && QChar(named).category() == QChar::Other_PrivateUse,
                   detail + QStringLiteral(" error ") + error.message());
        encodable = false;
    }

    const QString cut = Gbk::cut(text, maxBytes);
    const int cutLength = Gbk::byteLength(cut);
    const QString cutDetail = detail + QStringLiteral(" cut ") + visible(cut);
    FUZZ_CHECK(text.startsWith(cut), cutDetail);
    FUZZ_CHECK(cutLength <= std::max(maxBytes, 0), cutDetail);
    if (cut.size() < text.size()) {
        FUZZ_CHECK(cut.isEmpty() || !(cut.back().isHighSurrogate() && text[cut.size()].isLowSurrogate()), cutDetail);
        const qsizetype next = unitsAt(text, cut.size());
        FUZZ_CHECK(Gbk::byteLength(text.left(cut.size() + next)) > maxBytes, cutDetail);
        FUZZ_CHECK(Gbk::byteLength(QStringView(text).mid(cut.size())) == length - cutLength, cutDetail);
    } else {
        FUZZ_CHECK(cutLength == length, cutDetail);
    }
    if (encodable && isWholeText(text))
        FUZZ_CHECK(Gbk::encode(text).startsWith(Gbk::encode(cut)), cutDetail);
    return 0;
}
