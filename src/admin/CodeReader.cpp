#include "CodeReader.h"

#include "RefusedInput.h"

#include <csignal>
#include <cstdio>
#include <optional>

#include <termios.h>
#include <unistd.h>

namespace {

termios savedTerminal;

void restoreTerminalAndDie(int signalNumber)
{
    tcsetattr(STDIN_FILENO, TCSANOW, &savedTerminal);
    std::signal(signalNumber, SIG_DFL);
    std::raise(signalNumber);
}

// Turns echo off on the terminal for its lifetime, and back on if the tool is interrupted.
class HiddenInput
{
public:
    HiddenInput()
    {
        if (tcgetattr(STDIN_FILENO, &savedTerminal) != 0)
            return;
        for (int signalNumber : signalsHandled)
            std::signal(signalNumber, restoreTerminalAndDie);
        termios hidden = savedTerminal;
        hidden.c_lflag &= ~tcflag_t(ECHO);
        hidden.c_lflag |= ECHONL;
        m_active = tcsetattr(STDIN_FILENO, TCSAFLUSH, &hidden) == 0;
    }
    ~HiddenInput()
    {
        if (m_active)
            tcsetattr(STDIN_FILENO, TCSANOW, &savedTerminal);
        for (int signalNumber : signalsHandled)
            std::signal(signalNumber, SIG_DFL);
    }
    HiddenInput(const HiddenInput &) = delete;
    HiddenInput &operator=(const HiddenInput &) = delete;

private:
    static constexpr int signalsHandled[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
    bool m_active = false;
};

// One line from standard input without its line ending; nullopt at the end of input.
// Reads byte by byte so that nothing after the line is consumed.
std::optional<QString> readLine()
{
    QByteArray line;
    char byte = 0;
    ssize_t got = 0;
    while ((got = ::read(STDIN_FILENO, &byte, 1)) == 1 && byte != '\n')
        line += byte;
    if (got <= 0 && line.isEmpty())
        return std::nullopt;
    if (line.endsWith('\r'))
        line.chop(1);
    return QString::fromLocal8Bit(line);
}

QString readHidden(const QString &prompt)
{
    // Echo goes off before the prompt shows, so nothing typed after it is flushed or shown.
    HiddenInput hidden;
    std::fputs(prompt.toLocal8Bit().constData(), stderr);
    std::fflush(stderr);
    return readLine().value_or(QString());
}

} // namespace

QString CodeReader::read(const QString &prompt)
{
    if (!isatty(STDIN_FILENO)) {
        const auto line = readLine();
        if (!line)
            throw RefusedInput(tr("no code on standard input; nothing was changed"));
        return *line;
    }
    const QString first = readHidden(prompt + tr(": "));
    const QString second = readHidden(tr("Type it again: "));
    if (first != second)
        throw RefusedInput(tr("the two entries differ; nothing was changed"));
    return first;
}
