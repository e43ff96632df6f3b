#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <QList>
#include <QString>

// Field types as a Paradox table's header codes them.
enum class ParadoxType : quint8 {
    Alpha = 0x01,
    Date = 0x02,
    Short = 0x03,
    Long = 0x04,
    Currency = 0x05,
    Number = 0x06,
    Logical = 0x09,
    MemoBlob = 0x0c,
    Blob = 0x0d,
    FormattedMemoBlob = 0x0e,
    Ole = 0x0f,
    Graphic = 0x10,
    Time = 0x14,
    Timestamp = 0x15,
    AutoIncrement = 0x16,
    Bcd = 0x17,
    Bytes = 0x18,
};

// One field of a Paradox table as its header declares it.
struct ParadoxField
{
    QByteArray name; // in the table's code page
    ParadoxType type = ParadoxType::Alpha;
    int offset = 0;  // in the record
    int length = 0;  // bytes
};

// A Paradox table file (.db, versions 3.0 to 7) read on its own: the header, then the
// data blocks along their chain from the header's first block, each block's records
// counted by its own header. Blocks off the chain (emptied ones the old engine keeps)
// are never read, and the file order of the blocks does not matter. Opening walks the
// whole chain, so a damaged file fails before any record is used; every failure is a
// KaoqinError naming the file and the reason.
class ParadoxFile
{
    Q_DECLARE_TR_FUNCTIONS(ParadoxFile)

public:
    explicit ParadoxFile(const QString &path);

    const QString &path() const { return m_path; }
    const QList<ParadoxField> &fields() const { return m_fields; }
    qint64 recordCount() const { return m_recordCount; }
    // "3.0", "3.5", "4.0", "5.0" or "7.0", from the header's version byte.
    QString version() const;
    // The DOS code page the header names (936 for GBK); 0 when the version keeps none.
    int codePage() const { return m_codePage; }
    // Whether the table has a primary key (its index, the .PX file, is not needed).
    bool isKeyed() const { return m_keyed; }

    // Moves to the next record; false after the last one.
    bool next();
    // Number of the current record, from 1.
    qint64 recordNumber() const { return m_read; }

    // Values of the current record's fields. Empty fields hold only zero bytes.
    bool isNull(const ParadoxField &field) const;
    // The text of an alpha field up to its first zero byte.
    QByteArray alpha(const ParadoxField &field) const;
    // Short, long, date (days from 1 January of year 1, that day being 1) and time
    // (milliseconds) fields.
    qint32 integer(const ParadoxField &field) const;
    // Number and timestamp (milliseconds from the start of that same day 0) fields.
    double number(const ParadoxField &field) const;

private:
    struct Block
    {
        int number;
        int records;
    };

    [[noreturn]] void fail(const QString &problem) const;
    void readHeader();
    void readFieldNames(const QByteArray &header, qsizetype at);
    void walkChain();
    QByteArray readAt(qint64 offset, qint64 size, const QString &what);
    qint64 blockOffset(int number) const;

    QString m_path;
    QFile m_file;
    qint64 m_fileSize = 0;
    QList<ParadoxField> m_fields;
    qint64 m_recordCount = 0;
    int m_recordSize = 0;
    int m_headerSize = 0;
    int m_blockSize = 0;
    int m_fileBlocks = 0;
    int m_firstBlock = 0;
    int m_versionByte = 0;
    int m_codePage = 0;
    bool m_keyed = false;

    QList<Block> m_chain;
    qsizetype m_chainAt = -1;
    QByteArray m_block;
    int m_inBlock = 0;
    const char *m_record = nullptr;
    qint64 m_read = 0;
};
