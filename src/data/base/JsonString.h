#pragma once

#include <QByteArray>
#include <QByteArrayView>

namespace JsonString {

// Text as a JSON string, the way SQLite's json functions and PostgreSQL's jsonb print
// one: quotes and backslashes escaped, control characters as \b \t \n \f \r or \u00xx,
// everything else (UTF-8 included) as it is.
void append(QByteArray &json, QByteArrayView text);

} // namespace JsonString
