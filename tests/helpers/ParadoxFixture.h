#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariant>

struct px_doc;

// A Paradox table written with pxlib's own writing functions, for tests and benchmarks.
// Field names and text are stored in GBK unless given as bytes. The static functions
// then rewrite the written file's header and block headers into the layouts the old
// database engine leaves behind (or into damage).
class ParadoxFixture
{
public:
    // The header's version byte: 3 (3.0), 4 (3.5), 5 to 9 (4.0), 10 and 11 (5.0), 12 (7.0).
    struct Options
    {
        int versionByte = 12;
        bool keyed = false;       // a primary key on the first field
        QByteArray password;      // pxlib encrypts the table when given
    };

    enum class Type { Alpha, Date, Time, Timestamp, Long };
    struct Field
    {
        QByteArray name; // in the file's code page
        Type type = Type::Alpha;
        int length = 0;  // alpha fields only
    };

    // The nine fields of the attendance table as the old program declared them.
    static QList<Field> attendanceFields();
    static QByteArray gbk(const QString &text);

    // Throws std::runtime_error when pxlib cannot create the file.
    ParadoxFixture(const QString &path, const QList<Field> &fields);
    ParadoxFixture(const QString &path, const QList<Field> &fields, const Options &options);
    ~ParadoxFixture();
    ParadoxFixture(const ParadoxFixture &) = delete;
    ParadoxFixture &operator=(const ParadoxFixture &) = delete;

    // One value per field: QString (stored in GBK) or QByteArray (stored as is) for
    // alpha fields, QDate, QTime, QDateTime, qint32 for long fields; an invalid
    // QVariant leaves the field empty.
    void append(const QVariantList &values);
    // Writes the file out; the destructor closes it too.
    void close();

    // The primary index beside a keyed table (kq.PX for kq.db), holding no entries.
    static void writePrimaryIndex(const QString &tablePath, const Field &key);

    // Reading and rewriting a written file. Blocks are numbered from 1.
    struct Layout
    {
        int recordSize = 0;
        int headerSize = 0;
        int blockSize = 0; // bytes
        int fileBlocks = 0;
        int firstBlock = 0;
        qint64 records = 0;
    };
    struct BlockHeader
    {
        int next = 0;
        int previous = 0;
        int records = 0;
    };
    static Layout layout(const QString &path);
    static BlockHeader blockHeader(const QString &path, int block);
    static void setBlockHeader(const QString &path, int block, const BlockHeader &header);
    // A raw block header: the added-data size as stored (records - 1 times the record size).
    static void setAddedDataSize(const QString &path, int block, int added);
    static void setHeaderWord(const QString &path, int offset, quint16 value);
    static void setHeaderLong(const QString &path, int offset, quint32 value);
    // Adds a block emptied by deletions, off the chain, as the old engine keeps it: next
    // 0, previous 1, no records; the header counts it among the file's blocks.
    static void appendEmptiedBlock(const QString &path);
    // Stores the blocks in the opposite file order, the chain still in record order.
    static void reverseBlocks(const QString &path);
    // Empties a block in the middle of the chain, as deleting its records leaves it;
    // returns the numbers of the records it held, from 1.
    static QList<qint64> emptyBlockInChain(const QString &path, int block);

private:
    QList<Field> m_fields;
    Options m_options;
    QString m_path;
    px_doc *m_doc = nullptr;
    QByteArray m_record;
};
