#pragma once

#include <QByteArrayView>
#include <QString>

#include <iconv.h>
#include <optional>

// Text in a legacy code page (GBK, BIG5, ...) turned into Unicode through iconv.
class TextDecoder
{
public:
    // Throws KaoqinError when iconv knows no such encoding.
    explicit TextDecoder(const QString &encoding);
    ~TextDecoder();
    TextDecoder(const TextDecoder &) = delete;
    TextDecoder &operator=(const TextDecoder &) = delete;

    const QString &encoding() const { return m_encoding; }

    // The text of the bytes. A character cut off at the end (a byte size that ended
    // inside it) is dropped; nullopt when the bytes are not text in this encoding.
    std::optional<QString> decode(QByteArrayView bytes);

private:
    QString m_encoding;
    iconv_t m_converter;
    QByteArray m_out;
};
