/*
 * Owns one iconv handle from constructor to destructor and converts a whole buffer per call.
 */
#include "Iconv.h"

#include "KaoqinError.h"

#include <QString>

#include <cerrno>
#include <cstring>

Iconv::Iconv(const char *to, const char *from)
    : m_converter(iconv_open(to, from))
{
    if (m_converter == iconv_t(-1))
        throw EncodingError(QStringLiteral("The character set conversion from %1 to %2 is not available (%3)")
                                .arg(QLatin1String(from), QLatin1String(to), QString::fromLocal8Bit(std::strerror(errno))));
}

Iconv::~Iconv()
{
    iconv_close(m_converter);
}

std::optional<QByteArray> Iconv::convert(QByteArrayView input)
{
    // Four output bytes per input byte and four spare: one UTF-32 character (four bytes) gets room
    // for 20.
    QByteArray out(input.size() * 4 + 4, Qt::Uninitialized);
    char *inPtr = const_cast<char *>(input.data());
    char *outPtr = out.data();
    size_t inLeft = size_t(input.size());
    size_t outLeft = size_t(out.size());
    // Returns the converter to its initial state, so that an earlier failed input cannot affect
    // this one.
    iconv(m_converter, nullptr, nullptr, nullptr, nullptr);
    // An incomplete sequence at the end of the input fails here too.
    if (iconv(m_converter, &inPtr, &inLeft, &outPtr, &outLeft) == size_t(-1))
        return std::nullopt;
    out.truncate(out.size() - qsizetype(outLeft));
    return out;
}
