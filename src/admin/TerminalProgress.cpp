/*
 * Draws one line on standard error over and over in place, and wipes it when the object goes.
 */
#include "TerminalProgress.h"

#include <cstdio>
#include <unistd.h>

namespace {

constexpr qint64 redrawMs = 200;

} // namespace

TerminalProgress::TerminalProgress(QString what)
    : m_what(std::move(what))
    , m_terminal(isatty(STDERR_FILENO) == 1)
{
    m_timer.start();
}

TerminalProgress::~TerminalProgress()
{
    clear();
}

void TerminalProgress::update(qint64 done, qint64 total)
{
    // The first call draws at once, as m_shown is still false; later calls within 200 ms of the
    // last drawing are dropped, even the final one.
    if (!m_terminal || (m_shown && m_timer.elapsed() < redrawMs))
        return;
    m_timer.restart();
    // 50 of 200 gives 25; a total of 0 counts as finished and avoids the division.
    const int percent = total > 0 ? int(done * 100 / total) : 100;
    const QString line = u'\r' + tr("%1: %L2 of %L3 rows (%4%)").arg(m_what).arg(done).arg(total).arg(percent);
    std::fputs(line.toLocal8Bit().constData(), stderr);
    std::fflush(stderr);
    m_shown = true;
}

void TerminalProgress::clear()
{
    if (!m_shown)
        return;
    std::fputs("\r\033[K", stderr);
    std::fflush(stderr);
    m_shown = false;
}
