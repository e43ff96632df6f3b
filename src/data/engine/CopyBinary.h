#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QDate>
#include <QTime>

// The pieces of COPY's binary format that the import writes where it knows each
// column's type: the server then takes numbers, dates and times as they are stored,
// without parsing their text. Integers are big-endian; a date counts days and a time
// or timestamp microseconds, from 2000-01-01.
namespace CopyBinary {

// What begins and ends the data of one COPY statement.
void appendHeader(QByteArray &out);
void appendTrailer(QByteArray &out);

// What begins a row of so many fields.
void beginRow(QByteArray &out, int fields);

void appendNull(QByteArray &out);
// Text (text, varchar) in UTF-8, the connection's encoding.
void appendText(QByteArray &out, QByteArrayView utf8);
// A bigint; also a timestamptz given as microseconds since 2000-01-01 00:00 UTC.
void appendInt64(QByteArray &out, qint64 value);
void appendDate(QByteArray &out, QDate date);
void appendTime(QByteArray &out, QTime time);
// A timestamptz from a time in UTC as "YYYY-MM-DD HH:MM:SS.ffffff"; false, with nothing
// written, for any other text.
bool appendUtcTime(QByteArray &out, QByteArrayView text);
// A jsonb value from its JSON text.
void appendJsonb(QByteArray &out, QByteArrayView json);

} // namespace CopyBinary
