/*
 * Runs the source's next() on a second thread and hands its entries to the caller in batches that
 * circulate between two queues. The reader takes an empty batch from m_free, fills it and puts it
 * in m_full; next() walks the front one and gives it back. m_mutex guards both queues, the stop
 * flag and the failure while the thread runs, and m_changed wakes whichever side waits. The source
 * must outlive this object, and is touched by the caller only while no reader thread exists.
 */
#include "ReadAheadRows.h"

#include <QByteArray>
#include <QList>

namespace {

// Batches in flight: one being read, one being walked, one waiting between them.
constexpr int batchCount = 3;

// The texts of an entry, without its two numbers; add() and entryAt() must list them in the same
// order.
constexpr int fieldCount = 9;

} // namespace

// The entries' texts one after another in one buffer, and each entry's fields as places in
// it: the buffer may move while it grows, so an entry's views are made as it is handed out.
struct ReadAheadRows::Batch
{
    struct Place
    {
        qsizetype offset = -1; // -1: null
        qsizetype size = 0;
    };
    struct Stored
    {
        qint64 id = 0;
        qint64 rowKey = 0;
        Place fields[fieldCount];
    };

    QByteArray bytes;
    QList<Stored> stored;
    bool last = false; // the reader ended after this batch

    void clear()
    {
        // resize(0) keeps the allocated memory for the next filling, which clear() would give up.
        bytes.resize(0);
        stored.resize(0);
        last = false;
    }

    void add(const HistoryEntryBytes &entry)
    {
        const QByteArrayView texts[fieldCount] = {entry.at,     entry.host,  entry.osUser, entry.dbRole, entry.action,
                                                 entry.before, entry.after, entry.hash,   entry.reverts};
        Stored &added = stored.emplace_back();
        added.id = entry.id;
        added.rowKey = entry.rowKey;
        for (int i = 0; i < fieldCount; ++i) {
            if (texts[i].isNull())
                continue;
            // After a 26-byte time, a host of 2 bytes gets the place {26, 2}.
            added.fields[i] = {bytes.size(), texts[i].size()};
            bytes.append(texts[i]);
        }
    }

    // Asked before an entry is added, so the last entry may carry the bytes past batchBytes.
    bool isFull() const { return stored.size() >= batchEntries || bytes.size() >= batchBytes; }

    void entryAt(qsizetype at, HistoryEntryBytes &entry) const
    {
        const Stored &s = stored.at(at);
        const auto view = [this](const Place &place) {
            // A null view stays null; an empty text is an empty view, not a null one.
            return place.offset < 0 ? QByteArrayView() : QByteArrayView(bytes.constData() + place.offset, place.size);
        };
        entry.id = s.id;
        entry.rowKey = s.rowKey;
        entry.at = view(s.fields[0]);
        entry.host = view(s.fields[1]);
        entry.osUser = view(s.fields[2]);
        entry.dbRole = view(s.fields[3]);
        entry.action = view(s.fields[4]);
        entry.before = view(s.fields[5]);
        entry.after = view(s.fields[6]);
        entry.hash = view(s.fields[7]);
        entry.reverts = view(s.fields[8]);
    }
};

ReadAheadRows::ReadAheadRows(HistoryRows &source)
    : m_source(source)
{
    for (int i = 0; i < batchCount; ++i)
        m_free.push_back(std::make_unique<Batch>());
}

ReadAheadRows::~ReadAheadRows()
{
    stop();
}

void ReadAheadRows::start(qint64 first, qint64 last)
{
    // The old reader must be gone before the source is started anew; a failure to start then
    // reaches the caller directly, with no thread running.
    stop();
    m_source.start(first, last);
    launch();
}

void ReadAheadRows::startAsStored(qint64 first, qint64 last)
{
    stop();
    m_source.startAsStored(first, last);
    launch();
}

void ReadAheadRows::launch()
{
    m_exhausted = false;
    m_stopping = false;
    m_failure = nullptr;
    m_thread = std::thread([this] { read(); });
}

// The reader stops at its next batch at the latest; its batches come back to be used again.
void ReadAheadRows::stop()
{
    if (!m_thread.joinable())
        return;
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_changed.notify_all();
    m_thread.join();
    // With the thread joined, the queues need no lock.
    if (m_current)
        m_free.push_back(std::move(m_current));
    while (!m_full.empty()) {
        m_free.push_back(std::move(m_full.front()));
        m_full.pop_front();
    }
    m_position = 0;
}

std::unique_ptr<ReadAheadRows::Batch> ReadAheadRows::takeFree()
{
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [this] { return m_stopping || !m_free.empty(); });
    // Stopping wins even when a batch is free, so the reader starts no further one.
    if (m_stopping)
        return nullptr;
    std::unique_ptr<Batch> batch = std::move(m_free.front());
    m_free.pop_front();
    return batch;
}

void ReadAheadRows::read()
{
    HistoryEntryBytes entry;
    for (;;) {
        std::unique_ptr<Batch> batch = takeFree();
        if (!batch)
            return;
        batch->clear();
        std::exception_ptr failure;
        bool more = true;
        try {
            // isFull() comes first, so no entry is read that has no place. With exactly 2048 small
            // entries the first batch fills without seeing the end, and an empty second one
            // carries last.
            while (!batch->isFull() && (more = m_source.next(entry)))
                batch->add(entry);
        } catch (...) {
            failure = std::current_exception();
            more = false;
        }
        batch->last = !more;
        {
            std::lock_guard lock(m_mutex);
            m_full.push_back(std::move(batch));
            // Set under the same lock as the push, so next() finds the failure once it has walked
            // the entries read before it.
            if (!more)
                m_failure = failure;
        }
        m_changed.notify_all();
        if (!more)
            return;
    }
}

bool ReadAheadRows::next(HistoryEntryBytes &entry)
{
    if (m_exhausted || !m_thread.joinable())
        return false;
    for (;;) {
        if (m_current && m_position < m_current->stored.size()) {
            m_current->entryAt(m_position++, entry);
            return true;
        }
        std::unique_lock lock(m_mutex);
        if (m_current) {
            const bool wasLast = m_current->last;
            // From here the reader may overwrite the bytes behind the views handed out last.
            m_free.push_back(std::move(m_current));
            m_changed.notify_all();
            if (wasLast) {
                m_exhausted = true;
                // Thrown once; later calls return false until a new start.
                if (m_failure)
                    std::rethrow_exception(std::exchange(m_failure, nullptr));
                return false;
            }
        }
        // This wait ends because the reader queues a last batch even after a failure.
        m_changed.wait(lock, [this] { return !m_full.empty(); });
        m_current = std::move(m_full.front());
        m_full.pop_front();
        m_position = 0;
    }
}

void ReadAheadRows::finish()
{
    stop();
    m_source.finish();
}

void ReadAheadRows::seal(const QList<Seal> &seals)
{
    // The reader must be off the connection before the source writes; entries read ahead are
    // dropped.
    finish();
    m_source.seal(seals);
}

void ReadAheadRows::append(const QString &entries)
{
    finish();
    m_source.append(entries);
}
