#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QString>
#include <QStringEncoder>
#include <QStringView>

class QIODevice;

// Writes records in the CSV format of RFC 4180 as UTF-8: fields separated by commas,
// records ended by CRLF, a field quoted (inner quotes doubled) when it holds a comma,
// a quote or a line break. Buffered; throws KaoqinError when the device fails.
class CsvWriter
{
    Q_DECLARE_TR_FUNCTIONS(CsvWriter)

public:
    // name: the file (or standard output) that the device writes, for messages.
    CsvWriter(QIODevice &device, QString name);

    // The UTF-8 byte-order mark, so that spreadsheet programs read the text as UTF-8.
    void writeByteOrderMark();
    void addField(QStringView text);
    void endRecord();
    void flush();

private:
    void writeOut();
    void append(QStringView text);

    QIODevice &m_device;
    QString m_name;
    QStringEncoder m_encoder{QStringEncoder::Utf8};
    QByteArray m_buffer;
    bool m_firstField = true;
};
