#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QString>

// A progress line on standard error, redrawn in place a few times a second; silent
// when standard error is not a terminal.
class TerminalProgress
{
    Q_DECLARE_TR_FUNCTIONS(TerminalProgress)

public:
    explicit TerminalProgress(QString what);
    ~TerminalProgress();

    void update(qint64 done, qint64 total);

private:
    void clear();

    QString m_what;
    bool m_terminal = false;
    bool m_shown = false;
    QElapsedTimer m_timer;
};
