#include "GridCount.h"

#include "ErrorReporter.h"
#include "HandlerGuard.h"
#include "Table.h"

#include <QTimer>
#include <QWidget>

GridCount::GridCount(QWidget *viewport, std::function<void()> toEnd)
    : QObject(viewport)
    , m_viewport(viewport)
    , m_toEnd(std::move(toEnd))
{
}

void GridCount::setTable(Table *table)
{
    if (m_table)
        m_table->disconnect(this);
    m_table = table;
    m_endWanted = false;
    m_pending = table && !table->isCountExact();
    if (!table)
        return;
    connect(table, &Table::rowsReset, this, [this] { m_pending = !m_table->isCountExact(); });
    connect(table, &Table::countFinished, this, [this] {
        m_viewport->update();
        if (std::exchange(m_endWanted, false))
            m_toEnd();
    });
    connect(table, &Table::countFailed, this, [](const QString &message) { ErrorReporter::report(message); });
}

void GridCount::painted()
{
    // The first screen is up: the exact count of a large table (opened on an estimate)
    // next, in the background.
    if (std::exchange(m_pending, false))
        QTimer::singleShot(0, this, &GridCount::start);
}

bool GridCount::endReady()
{
    if (!m_table || m_table->isCountExact())
        return true;
    // The last rows have exact positions once the count is in; the window goes on
    // answering meanwhile.
    m_endWanted = true;
    start();
    return false;
}

void GridCount::start()
{
    if (m_table && m_table->isOpen() && !m_table->isCountExact())
        HandlerGuard::run([this] { m_table->startCount(); });
}
