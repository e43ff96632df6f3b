#pragma once

#include <QVariant>

// Field values as plain text: dates YYYY-MM-DD, times HH:MM:SS with .zzz when the
// milliseconds are not zero, text as it is, an empty field as "".
namespace ValueText {

QString of(const QVariant &value);

// The same text without allocating for each value: a view of the value's own string,
// or of scratch, which it overwrites. Valid while both are unchanged.
QStringView view(const QVariant &value, QString &scratch);

} // namespace ValueText
