#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

// A TCP proxy on 127.0.0.1 between a client and a server on 127.0.0.1, in a thread of
// its own. It holds every chunk for half the set round-trip time in each direction, and
// the client's first bytes for one more round trip (the TCP handshake of a real line),
// so that the client sees a line of that round-trip time. It counts the turns: a round
// trip is the client sending again after the server's answer has reached it; each
// connection counts its handshake as one more.
class RoundTripProxy
{
public:
    // Listens on a free port; throws std::runtime_error when it cannot.
    explicit RoundTripProxy(int serverPort, std::chrono::milliseconds roundTrip = {});
    ~RoundTripProxy();
    RoundTripProxy(const RoundTripProxy &) = delete;
    RoundTripProxy &operator=(const RoundTripProxy &) = delete;

    int port() const { return m_port; }
    // Applies to chunks that arrive from now on.
    void setRoundTrip(std::chrono::milliseconds roundTrip);

    // Waits until nothing the client sent is left unread or unforwarded, then returns the
    // round trips counted since the proxy started.
    long roundTrips();
    // Bytes carried so far, both ways.
    long long bytes() const { return m_bytes; }

private:
    void run();
    void wake();

    int m_port = 0;
    int m_serverPort;
    int m_listener = -1;
    int m_wakeRead = -1;
    int m_wakeWrite = -1;
    std::atomic<long long> m_delayNs;
    std::atomic<bool> m_stop{false};
    std::atomic<long> m_roundTrips{0};
    std::atomic<long long> m_bytes{0};

    std::mutex m_mutex;
    std::condition_variable m_settled;
    long m_settleRequests = 0; // guarded by m_mutex
    long m_settleAnswers = 0;  // guarded by m_mutex

    std::thread m_thread;
};
