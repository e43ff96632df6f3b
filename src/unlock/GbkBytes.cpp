/*
 * Converts text to GB18030 by way of UTF-8 and iconv; an empty result means either empty text or a
 * failed conversion.
 */
#include "GbkBytes.h"

#include <QString>

#include <iconv.h>

namespace GbkBytes {

QByteArray encode(QStringView text)
{
    QByteArray utf8 = text.toUtf8();
    iconv_t converter = iconv_open("GB18030", "UTF-8");
    if (converter == iconv_t(-1))
        return {};
    // Two UTF-8 bytes can become four in GB18030, so twice the input covers the worst case.
    QByteArray out(utf8.size() * 2 + 4, Qt::Uninitialized);
    char *in = utf8.data();
    char *outPtr = out.data();
    size_t inLeft = size_t(utf8.size());
    size_t outLeft = size_t(out.size());
    const bool ok = iconv(converter, &in, &inLeft, &outPtr, &outLeft) != size_t(-1);
    iconv_close(converter);
    if (!ok)
        return {};
    out.truncate(out.size() - qsizetype(outLeft));
    return out;
}

} // namespace GbkBytes
