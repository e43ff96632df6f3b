#pragma once

#include <QByteArray>

#include <csignal>

// Temporary output files still being written, removed when SIGINT or SIGTERM stops the
// process: the handler removes each, prints its line on standard error and ends the
// process as the signal would have. The handlers are set on first use, for signals the
// program neither ignores nor handles itself.
namespace PartialFiles {

// Returns the slot of the file, or -1 when every slot is taken (the file is then
// removed only when its owner ends normally). Both texts are kept as given bytes, so
// that the handler does nothing but system calls.
int add(const QByteArray &path, const QByteArray &stoppedLine);
void remove(int slot);

// Holds SIGINT and SIGTERM back in this thread while alive, so that a file created and
// added meanwhile is never left by a signal in between; a signal held back arrives
// when the guard ends.
class SignalsHeld
{
public:
    SignalsHeld();
    ~SignalsHeld();
    SignalsHeld(const SignalsHeld &) = delete;
    SignalsHeld &operator=(const SignalsHeld &) = delete;

private:
    sigset_t m_previous;
};

} // namespace PartialFiles
