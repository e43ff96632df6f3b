#pragma once

#include "HistoryRows.h"

#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>

// Reads a history's entries on a thread of its own, a few batches ahead of the walk that
// hashes them, so that the store's reading and the hashing take place at once. The
// entries come in the reader's order, and a failure of the reader surfaces at the entry
// where it happened. Only for a reader whose connection nothing else uses meanwhile and
// that may be used from another thread (HistoryRows::readsOnAnyThread).
class ReadAheadRows final : public HistoryRows
{
public:
    explicit ReadAheadRows(HistoryRows &source);
    ~ReadAheadRows() override;
    ReadAheadRows(const ReadAheadRows &) = delete;
    ReadAheadRows &operator=(const ReadAheadRows &) = delete;

    void start(qint64 first, qint64 last) override;
    void startAsStored(qint64 first, qint64 last) override;
    bool next(HistoryEntryBytes &entry) override;
    void finish() override;
    void seal(const QList<Seal> &seals) override;
    void append(const QString &entries) override;

    // Entries and bytes of one batch, at most.
    static constexpr qsizetype batchEntries = 2048;
    static constexpr qsizetype batchBytes = 512 * 1024;

private:
    struct Batch;
    void launch();
    void stop();
    void read();
    std::unique_ptr<Batch> takeFree();

    HistoryRows &m_source;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<std::unique_ptr<Batch>> m_full;
    std::deque<std::unique_ptr<Batch>> m_free;
    std::unique_ptr<Batch> m_current;
    qsizetype m_position = 0;
    bool m_exhausted = false; // next() has given the last entry, or the failure
    bool m_stopping = false;
    std::exception_ptr m_failure;
    std::thread m_thread;
};
