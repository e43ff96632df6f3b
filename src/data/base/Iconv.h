#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <iconv.h>

#include <optional>

// One conversion between two character sets through the C library's iconv. Throws
// EncodingError when the conversion is not available: text sizes and unlock codes depend
// on it, so there is no fallback.
class Iconv
{
public:
    Iconv(const char *to, const char *from);
    ~Iconv();
    Iconv(const Iconv &) = delete;
    Iconv &operator=(const Iconv &) = delete;

    // The bytes converted, or nullopt when the input holds something the target cannot.
    std::optional<QByteArray> convert(QByteArrayView input);

private:
    iconv_t m_converter;
};
