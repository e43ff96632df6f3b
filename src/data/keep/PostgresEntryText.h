#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <optional>

// The texts PostgreSQL gives back for an entry's time and fields (to_char of the time,
// jsonb's text of the fields), which the chain hashes there, made on the desk from a
// backup's texts. A restore then hashes and copies each entry once, instead of sending it
// to the server first to learn its forms. Only the forms known exactly are made: nothing
// is returned for any other, and the caller leaves those to the server.
namespace PostgresEntryText {

// "YYYY-MM-DD HH:MM:SS" with up to six digits of a second, as "YYYY-MM-DD HH:MM:SS.ffffff".
std::optional<QByteArray> time(QByteArrayView text);

// A flat JSON object of texts, nulls and whole numbers, its keys ordered as jsonb orders
// them (shorter first, then by their bytes), spaced and escaped as jsonb prints them.
std::optional<QByteArray> jsonb(QByteArrayView json);

} // namespace PostgresEntryText
