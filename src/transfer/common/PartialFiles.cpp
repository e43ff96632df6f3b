/*
 * Keeps a fixed table of temporary files that a signal handler can walk without locks or memory
 * allocation. add() fills a slot, remove() frees it, and onStop() deletes the file of each Active
 * slot, prints its line and lets the signal end the process. SignalsHeld covers the gap between
 * creating a file and adding it.
 */
#include "PartialFiles.h"

#include <array>
#include <atomic>
#include <csignal>
#include <cstring>
#include <mutex>

#include <pthread.h>
#include <unistd.h>

namespace {

// Filling marks a slot that is claimed but not yet complete, which the handler skips.
enum State : int { Free, Filling, Active };

struct Slot
{
    std::atomic<int> state{Free};
    char path[4096];
    char line[2048];
    size_t lineSize = 0;
};

std::array<Slot, 8> partialFiles;
// A signal handler may use an atomic only when it takes no lock.
static_assert(std::atomic<int>::is_always_lock_free);

void onStop(int signal)
{
    for (Slot &slot : partialFiles) {
        if (slot.state.load() != Active)
            continue;
        ::unlink(slot.path);
        [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, slot.line, slot.lineSize);
    }
    // Both stop signals are blocked while the handler runs, so the raised one waits until it
    // returns and then takes the default action.
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

void installHandlers()
{
    for (const int signal : {SIGINT, SIGTERM}) {
        struct sigaction previous = {};
        if (::sigaction(signal, nullptr, &previous) != 0 || (previous.sa_flags & SA_SIGINFO)
            || previous.sa_handler != SIG_DFL)
            continue;
        struct sigaction action = {};
        action.sa_handler = onStop;
        sigemptyset(&action.sa_mask);
        sigaddset(&action.sa_mask, SIGINT);
        sigaddset(&action.sa_mask, SIGTERM);
        ::sigaction(signal, &action, nullptr);
    }
}

void ensureHandlers()
{
    static std::once_flag installed;
    std::call_once(installed, installHandlers);
}

} // namespace

namespace PartialFiles {

SignalsHeld::SignalsHeld()
{
    ensureHandlers();
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGINT);
    sigaddset(&stop, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stop, &m_previous);
}

SignalsHeld::~SignalsHeld()
{
    // Puts back the earlier mask instead of unblocking, so a guard inside another does not release
    // the signals early.
    pthread_sigmask(SIG_SETMASK, &m_previous, nullptr);
}

int add(const QByteArray &path, const QByteArray &stoppedLine)
{
    ensureHandlers();
    // The ending zero byte needs a place too, so the longest path taken is 4095 bytes.
    if (path.size() >= qsizetype(sizeof(Slot::path)))
        return -1;
    for (int i = 0; i < int(partialFiles.size()); ++i) {
        Slot &slot = partialFiles[i];
        int free = Free;
        if (!slot.state.compare_exchange_strong(free, Filling))
            continue;
        std::memcpy(slot.path, path.constData(), size_t(path.size()) + 1);
        slot.lineSize = std::min(size_t(stoppedLine.size()), sizeof(Slot::line));
        std::memcpy(slot.line, stoppedLine.constData(), slot.lineSize);
        slot.state.store(Active);
        return i;
    }
    return -1;
}

void remove(int slot)
{
    if (slot >= 0 && slot < int(partialFiles.size()))
        partialFiles[slot].state.store(Free);
}

} // namespace PartialFiles
