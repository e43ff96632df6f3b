#pragma once

#include <QString>

// Sizes of text as the GBK code page counts them: one byte for ASCII, two for a
// Chinese character. A character outside GBK counts as its GB18030 length (four).
namespace Gbk {

int byteLength(QStringView text);

// The longest prefix of text that fits in maxBytes, cut between whole characters.
QString cut(const QString &text, int maxBytes);

} // namespace Gbk
