#include "GridCount.h"

#include "ErrorReporter.h"
#include "HandlerGuard.h"
#include "Table.h"

#include <QTimer>
#include <QWidget>

GridCount::GridCount(QWidget *viewport)
    : QObject(viewport)
    , m_viewport(viewport)
{
}

void GridCount::setTable(Table *table)
{
    if (m_table)
        m_table->disconnect(this);
    m_table = table;
    m_pending = table && !table->isCountExact();
    if (!table)
        return;
    connect(table, &Table::rowsReset, this, [this] { m_pending = !m_table->isCountExact(); });
    connect(table, &Table::countFinished, this, [this] { m_viewport->update(); });
    connect(table, &Table::countFailed, this, [](const QString &message) { ErrorReporter::report(message); });
}

void GridCount::painted()
{
    // The first screen is up: the exact count of a large table (opened on an estimate)
    // next, in the background.
    if (std::exchange(m_pending, false))
        QTimer::singleShot(0, this, &GridCount::start);
}

void GridCount::start()
{
    if (m_table && m_table->isOpen() && !m_table->isCountExact())
        HandlerGuard::run([this] { m_table->startCount(); });
}
