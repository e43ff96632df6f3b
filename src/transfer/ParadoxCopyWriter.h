#pragma once

#include "ParadoxRowWriter.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QString>

struct pg_conn;

// Imported rows into PostgreSQL through libpq's COPY ... FROM STDIN in text format, a
// few thousand rows to a statement: one round trip for many rows, and each statement
// short enough for the connection's statement limit.
class ParadoxCopyWriter : public ParadoxRowWriter
{
    Q_DECLARE_TR_FUNCTIONS(ParadoxCopyWriter)

public:
    static constexpr int rowsPerStatement = 10'000;

    ParadoxCopyWriter(AttendanceStore &store, const QString &source);

    void add(const QList<QVariant> &values, qint64 record) override;
    void finish() override;

private:
    void flush();
    bool copy(QString &error);

    AttendanceStore &m_store;
    QString m_source;
    QByteArray m_statement;
    QByteArray m_rows;
    int m_pending = 0;
    qint64 m_firstRecord = 0;
    qint64 m_lastRecord = 0;
};
