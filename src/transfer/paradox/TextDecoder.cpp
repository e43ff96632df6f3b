/*
 * Owns one iconv converter to UTF-8 and reuses it and its output buffer for each decode() call, so
 * one object cannot serve two threads at once.
 */
#include "TextDecoder.h"

#include "KaoqinError.h"

#include <QCoreApplication>

#include <cerrno>

TextDecoder::TextDecoder(const QString &encoding)
    : m_encoding(encoding)
    , m_converter(iconv_open("UTF-8", encoding.toLatin1().constData()))
{
    if (m_converter == iconv_t(-1))
        throw KaoqinError(QCoreApplication::translate("TextDecoder", "Unknown encoding '%1' (see iconv --list)").arg(encoding));
}

TextDecoder::~TextDecoder()
{
    iconv_close(m_converter);
}

std::optional<QString> TextDecoder::decode(QByteArrayView bytes)
{
    // UTF-8 takes at most three bytes for each byte of a double-byte code page.
    m_out.resize(bytes.size() * 4 + 4);
    // Returns the converter to its initial state, so that an earlier failed or cut text cannot
    // affect this one.
    iconv(m_converter, nullptr, nullptr, nullptr, nullptr);
    char *in = const_cast<char *>(bytes.data());
    size_t inLeft = size_t(bytes.size());
    char *out = m_out.data();
    size_t outLeft = size_t(m_out.size());
    // EINVAL means an incomplete character at the end: of three GBK bytes that end in a lead byte,
    // the first character is kept.
    if (iconv(m_converter, &in, &inLeft, &out, &outLeft) == size_t(-1) && errno != EINVAL)
        return std::nullopt;
    return QString::fromUtf8(m_out.constData(), m_out.size() - qsizetype(outLeft));
}
