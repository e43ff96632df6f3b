#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QDate>
#include <QTime>

// The pieces of COPY's text format that the import and the restore write: a tab between
// fields, a newline after each row, \N for null.
namespace CopyText {

// UTF-8 text with its backslashes, tabs and line breaks escaped.
void append(QByteArray &out, QByteArrayView utf8);

// A number's digits, at least width of them; written directly, as the import formats
// millions of dates and times.
void appendDigits(QByteArray &out, int value, int width);

// "YYYY-MM-DD", as the server reads and prints a date.
void appendDate(QByteArray &out, QDate date);

// "HH:MM:SS", a time's whole seconds.
void appendClock(QByteArray &out, QTime time);

} // namespace CopyText
