#pragma once

#include "HistoryChain.h"

#include <QDate>
#include <QString>

#include <functional>
#include <optional>

class Connection;

// Which history entries to read.
struct HistoryFilter
{
    QString name;               // entries of rows with this name, now or in the entry; "" for all
    std::optional<QDate> from;  // local dates, both included
    std::optional<QDate> to;
};

// Reads the history of a table, newest entry first.
class HistoryQuery
{
public:
    HistoryQuery(Connection &connection, QString table, QString nameField);

    // Calls each for every entry that passes the filter. Throws DatabaseError.
    void forEach(const HistoryFilter &filter, const std::function<void(const HistoryEntry &)> &each) const;

private:
    Connection &m_connection;
    QString m_table;
    QString m_nameField;
};
