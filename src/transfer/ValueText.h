#pragma once

#include <QVariant>

// Field values as plain text: dates YYYY-MM-DD, times HH:MM:SS with .zzz when the
// milliseconds are not zero, text as it is, an empty field as "".
namespace ValueText {

QString of(const QVariant &value);

} // namespace ValueText
