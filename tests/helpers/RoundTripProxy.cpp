#include "RoundTripProxy.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <deque>
#include <list>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Bytes a direction may hold before the proxy stops reading from its sender.
constexpr std::size_t holdLimit = 4 << 20;

// What one recv() returned, with the time it may be passed on. That time is fixed on arrival, so a
// later setRoundTrip() does not change it.
struct Chunk
{
    Clock::time_point due;
    std::string bytes;
};

// One direction of a connection.
struct Flow
{
    int from = -1;
    int to = -1;
    std::deque<Chunk> held; // read, waiting for their time
    std::string due;        // their time has come; not yet written
    // Held and due bytes together. take() adds and give() subtracts, and run() stops polling the
    // sender for input once the sum reaches holdLimit. One read can overshoot that by up to 64
    // KiB.
    std::size_t bytes = 0;
    bool ended = false;     // the sender closed its side
    bool shutDown = false;

    bool idle() const { return held.empty() && due.empty(); }
};

// The client's socket is up.from and down.to, the server's is down.from and up.to. Each is
// therefore closed once, through the two from members.
struct Link
{
    Flow up;   // client to server
    Flow down; // server to client
    Clock::time_point opened; // the client's first bytes leave one round trip later
    bool started = false;
    bool answered = false; // server bytes reached the client since it last sent
    bool broken = false;

    // A closed side alone does not end the link: the other may still send, and held bytes must
    // still arrive.
    bool done() const { return broken || (up.ended && down.ended && up.idle() && down.idle()); }
};

// TCP_NODELAY keeps the kernel from holding back small writes, which would add a delay of its own
// to the simulated one.
void nonBlocking(int fd)
{
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    const int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

sockaddr_in loopback(int port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

// Reads what the sender has; false when the link broke.
bool take(Flow &flow, Clock::time_point due, bool *gotBytes)
{
    char buffer[65536];
    const ssize_t n = ::recv(flow.from, buffer, sizeof buffer, MSG_DONTWAIT);
    if (n > 0) {
        flow.held.push_back({due, std::string(buffer, std::size_t(n))});
        flow.bytes += std::size_t(n);
        *gotBytes = true;
        return true;
    }
    // End of stream is not a broken link; give() passes it on once the held bytes are out.
    if (n == 0) {
        flow.ended = true;
        return true;
    }
    return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
}

// Writes what is due; false when the link broke. Sets *wrote when bytes left.
bool give(Flow &flow, Clock::time_point now, bool *wrote, std::atomic<long long> &carried)
{
    // Stops at the first chunk not yet due, even if a later one is due sooner after the delay was
    // lowered. That keeps the bytes in order.
    while (!flow.held.empty() && flow.held.front().due <= now) {
        flow.due += flow.held.front().bytes;
        flow.held.pop_front();
    }
    while (!flow.due.empty()) {
        // MSG_NOSIGNAL turns a write to a closed peer into an error instead of a SIGPIPE that
        // would end the process. A partial write leaves the rest in flow.due for a later pass.
        const ssize_t n = ::send(flow.to, flow.due.data(), flow.due.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
        if (n < 0)
            return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
        flow.due.erase(0, std::size_t(n));
        carried += n;
        flow.bytes -= std::size_t(n);
        *wrote = true;
    }
    // The sender's close is forwarded only after its last byte, and only once.
    if (flow.ended && flow.idle() && !flow.shutDown) {
        ::shutdown(flow.to, SHUT_WR);
        flow.shutDown = true;
    }
    return true;
}

} // namespace

RoundTripProxy::RoundTripProxy(int serverPort, std::chrono::milliseconds roundTrip)
    : m_serverPort(serverPort)
    , m_delayNs(std::chrono::nanoseconds(roundTrip).count() / 2)
{
    m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // Port 0 lets the system pick a free port, which getsockname() reads back below.
    const sockaddr_in address = loopback(0);
    if (m_listener < 0 || ::bind(m_listener, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0
        || ::listen(m_listener, 16) != 0)
        throw std::runtime_error("the round-trip proxy cannot listen on 127.0.0.1");
    sockaddr_in bound{};
    socklen_t length = sizeof bound;
    ::getsockname(m_listener, reinterpret_cast<sockaddr *>(&bound), &length);
    m_port = ntohs(bound.sin_port);
    int pipeEnds[2];
    // Non-blocking at both ends: run() can drain the pipe until it is empty, and wake() does not
    // stall when it is full.
    if (::pipe2(pipeEnds, O_NONBLOCK | O_CLOEXEC) != 0)
        throw std::runtime_error("the round-trip proxy cannot make its wake-up pipe");
    m_wakeRead = pipeEnds[0];
    m_wakeWrite = pipeEnds[1];
    // Started last, because run() uses the listener and the pipe at once.
    m_thread = std::thread([this] { run(); });
}

RoundTripProxy::~RoundTripProxy()
{
    // The flag must be set before the wake-up, or the thread could go back to a wait of up to an
    // hour. The descriptors are closed only after the join, while nothing polls them any more.
    m_stop = true;
    wake();
    m_thread.join();
    ::close(m_listener);
    ::close(m_wakeRead);
    ::close(m_wakeWrite);
}

void RoundTripProxy::setRoundTrip(std::chrono::milliseconds roundTrip)
{
    m_delayNs = std::chrono::nanoseconds(roundTrip).count() / 2;
}

// Takes a numbered request and waits until the thread has answered that number or a higher one, so
// one answer of 5 releases callers waiting for 4 and 5. The wait gives up the mutex, which the
// thread needs in order to answer.
long RoundTripProxy::roundTrips()
{
    std::unique_lock lock(m_mutex);
    const long request = ++m_settleRequests;
    wake();
    m_settled.wait(lock, [&] { return m_settleAnswers >= request; });
    return m_roundTrips;
}

void RoundTripProxy::wake()
{
    const char byte = 0;
    // The result can be ignored: a full pipe already makes the poll return.
    [[maybe_unused]] const auto ignored = ::write(m_wakeWrite, &byte, 1);
}

void RoundTripProxy::run()
{
    std::list<Link> links;
    std::vector<pollfd> fds;
    while (!m_stop) {
        const auto now = Clock::now();
        for (Link &link : links) {
            bool wrote = false;
            bool answered = false;
            if (!give(link.up, now, &wrote, m_bytes) || !give(link.down, now, &answered, m_bytes))
                link.broken = true;
            link.answered = link.answered || answered;
        }
        // Done before the poll list is built, since the list's entries are matched to the links by
        // position.
        for (auto it = links.begin(); it != links.end();) {
            if (it->done()) {
                ::close(it->up.from);
                ::close(it->down.from);
                it = links.erase(it);
            } else {
                ++it;
            }
        }

        // Noted before the poll, so the pass that answers a request has looked at the sockets
        // after it was made. Later requests wait for the next pass.
        long settleRequest = 0;
        {
            std::lock_guard lock(m_mutex);
            if (m_settleRequests > m_settleAnswers)
                settleRequest = m_settleRequests;
        }

        // Layout: the wake-up pipe, the listener, then the client and server of each link.
        fds.assign({{m_wakeRead, POLLIN, 0}, {m_listener, POLLIN, 0}});
        std::optional<Clock::time_point> next;
        for (const Link &link : links) {
            for (const Flow *flow : {&link.up, &link.down}) {
                short events = 0;
                if (!flow->ended && flow->bytes < holdLimit)
                    events |= POLLIN;
                fds.push_back({flow->from, events, 0});
                if (!flow->held.empty() && (!next || flow->held.front().due < *next))
                    next = flow->held.front().due;
            }
            if (!link.up.due.empty())
                fds[fds.size() - 1].events |= POLLOUT; // the server's socket takes the client's bytes
            if (!link.down.due.empty())
                fds[fds.size() - 2].events |= POLLOUT;
        }
        // Sleeps until the earliest held chunk is due, or an hour when nothing is held. A pending
        // request cuts this to 1 ms so that the settled state is checked again soon.
        auto wait = next ? std::max(*next - now, Clock::duration::zero()) : std::chrono::hours(1);
        if (settleRequest)
            wait = std::min<Clock::duration>(wait, std::chrono::milliseconds(1));
        // ppoll takes seconds and nanoseconds: 1,500,000,000 ns becomes 1 s and 500,000,000 ns.
        const auto waitNs = std::chrono::duration_cast<std::chrono::nanoseconds>(wait).count();
        const timespec timeout{time_t(waitNs / 1'000'000'000), long(waitNs % 1'000'000'000)};
        if (::ppoll(fds.data(), fds.size(), &timeout, nullptr) < 0 && errno != EINTR)
            break;

        // Read again after the wait, so that delays count from the arrival and not from the start
        // of the pass.
        const auto arrived = Clock::now();
        const auto delay = std::chrono::nanoseconds(m_delayNs.load());
        if (fds[0].revents & POLLIN) {
            char drain[64];
            while (::read(m_wakeRead, drain, sizeof drain) > 0) {
            }
        }
        bool clientSent = false;
        std::size_t index = 2;
        for (Link &link : links) {
            const pollfd &client = fds[index++];
            const pollfd &server = fds[index++];
            if (client.revents & (POLLIN | POLLHUP | POLLERR)) {
                bool got = false;
                // The local connect completes at once, so the first bytes also wait out a
                // handshake. With 15 ms each way, bytes arriving 1 ms after opening are due at
                // max(1, 30) + 15 = 45 ms; those arriving at 40 ms are due at 55.
                const auto due = std::max(arrived, link.opened + 2 * delay) + delay;
                if (!take(link.up, due, &got))
                    link.broken = true;
                // A send starts a new round trip only if the client has been given server bytes
                // since the last one counted. Three messages sent without an answer between them
                // count once; a query, its answer and another query count twice.
                if (got && (!link.started || link.answered)) {
                    ++m_roundTrips;
                    link.started = true;
                    link.answered = false;
                }
                clientSent = clientSent || got;
            }
            if (server.revents & (POLLIN | POLLHUP | POLLERR)) {
                bool got = false;
                if (!take(link.down, arrived + delay, &got))
                    link.broken = true;
            }
        }
        // Accepting comes after the loop above, because a new link has no entries in this pass's
        // poll list.
        if (fds[1].revents & POLLIN) {
            const int client = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (client >= 0) {
                const int server = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
                const sockaddr_in address = loopback(m_serverPort);
                if (server >= 0
                    && ::connect(server, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0) {
                    // Set after connect(), which therefore blocks and gives a final result.
                    nonBlocking(client);
                    nonBlocking(server);
                    Link &link = links.emplace_back();
                    link.up.from = link.down.to = client;
                    link.down.from = link.up.to = server;
                    link.opened = arrived;
                    ++m_roundTrips; // the TCP handshake
                } else {
                    ::close(client);
                    if (server >= 0)
                        ::close(server);
                }
            }
        }

        bool upIdle = true;
        for (const Link &link : links)
            upIdle = upIdle && link.up.idle();
        // Settled means that this pass read no client bytes and none are waiting to go to the
        // server. Answers on their way back are not waited for.
        if (settleRequest && !clientSent && upIdle) {
            std::lock_guard lock(m_mutex);
            m_settleAnswers = settleRequest;
            m_settled.notify_all();
        }
    }
    // Links still open at the stop are closed here, and bytes they still hold are dropped.
    for (Link &link : links) {
        ::close(link.up.from);
        ::close(link.down.from);
    }
}
