/*
 * Runs the admin executable as a child and gathers its exit code and output. The piped variants
 * share runAdmin and differ in environment and input; the terminal variant forks onto a
 * pseudo-terminal and answers prompts as they appear. An exit code of -1 stands for a run that did
 * not start or did not end normally.
 */
#include "AdminProcess.h"

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>

#include <stdexcept>
#include <vector>

#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

QString adminProgram()
{
    return QStringLiteral(KAOQIN_ADMIN);
}

namespace {

AdminRun runAdmin(const QStringList &arguments, const QByteArray &input, const QProcessEnvironment &environment)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(adminProgram(), arguments);
    if (!process.waitForStarted())
        return {};
    process.write(input);
    // Closing the channel gives the program end of file once it has read the input; otherwise one
    // that reads to the end would wait on.
    process.closeWriteChannel();
    process.waitForFinished(120'000);
    // The raw bytes are kept beside the decoded text, since decoding replaces invalid UTF-8.
    const QByteArray out = process.readAllStandardOutput();
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1, QString::fromUtf8(out),
            QString::fromUtf8(process.readAllStandardError()), out};
}

} // namespace

AdminRun admin(const QStringList &arguments, const QByteArray &input)
{
    return runAdmin(arguments, input, QProcessEnvironment::systemEnvironment());
}

AdminRun adminLogging(const QStringList &arguments, const QString &category)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // This replaces a rule inherited from the test's environment, but only in the child's copy.
    environment.insert(QStringLiteral("QT_LOGGING_RULES"), category + QStringLiteral(".info=true"));
    return runAdmin(arguments, {}, environment);
}

void upgrade()
{
    const AdminRun run = admin({QStringLiteral("upgrade")});
    if (run.exitCode != 0)
        throw std::runtime_error(qPrintable(run.out + run.err));
}

namespace {

// Reads from a pseudo-terminal until the text appears after position from, the other
// side closes or 20 s pass.
bool readUntil(int fd, QByteArray &seen, const QByteArray &text, qsizetype from = 0)
{
    // An empty text means read until the other side closes.
    while (text.isEmpty() || seen.indexOf(text, from) < 0) {
        pollfd ready{fd, POLLIN, 0};
        if (poll(&ready, 1, 20'000) <= 0)
            return false;
        char buffer[256];
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        // On Linux, reading a pseudo-terminal whose other side has closed fails instead of
        // returning 0, so both count as the end.
        if (got <= 0)
            return text.isEmpty();
        seen.append(buffer, got);
    }
    return true;
}

} // namespace

AdminRun adminOnTerminal(const QStringList &arguments, const QList<QByteArray> &answers)
{
    const QByteArray program = QFile::encodeName(adminProgram());
    QList<QByteArray> args{program};
    for (const QString &argument : arguments)
        args << argument.toLocal8Bit();
    int fd = -1;
    // The child's input, output and errors all go to the terminal, which is why err stays empty in
    // the result.
    const pid_t pid = forkpty(&fd, nullptr, nullptr, nullptr);
    if (pid == 0) {
        std::vector<char *> argv;
        for (QByteArray &arg : args)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        execv(program.constData(), argv.data());
        // Reached only when execv fails; _exit leaves without running the test program's exit
        // handlers in the forked copy.
        _exit(127);
    }
    if (pid < 0)
        return {};
    QByteArray seen;
    // Each search starts behind the text already seen, so an old prompt is not answered twice.
    // Answers are sent as given and must bring their own line end.
    for (const QByteArray &answer : answers) {
        if (!readUntil(fd, seen, ": ", seen.size()))
            break;
        ::write(fd, answer.constData(), size_t(answer.size()));
    }
    readUntil(fd, seen, {});
    // Closing before waitpid hangs up the terminal, which normally ends a program still waiting at
    // a prompt.
    close(fd);
    int status = 0;
    waitpid(pid, &status, 0);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, QString::fromUtf8(seen), {}, seen};
}
