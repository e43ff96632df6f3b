#pragma once

#include <QByteArray>
#include <QString>

// Sizes of text as the GBK code page counts them: one byte for ASCII, two for a
// Chinese character. A character outside GBK counts as its GB18030 length (four).
// Each function throws EncodingError when the C library cannot convert to GB18030.
namespace Gbk {

int byteLength(QStringView text);

// The text's bytes in GB18030: GBK's one or two bytes for GBK characters. Throws
// InvalidValueError for a character the system's converter has no bytes for (a few
// private-use characters that GB18030 once mapped to GBK codes).
QByteArray encode(QStringView text);

// The longest prefix of text that fits in maxBytes, cut between whole characters.
QString cut(const QString &text, int maxBytes);

} // namespace Gbk
