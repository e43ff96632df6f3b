#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariant>

struct px_doc;

// A Paradox table written with pxlib's own writing functions, for tests and benchmarks.
// Field names and text are stored in GBK unless given as bytes.
class ParadoxFixture
{
public:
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
    ~ParadoxFixture();
    ParadoxFixture(const ParadoxFixture &) = delete;
    ParadoxFixture &operator=(const ParadoxFixture &) = delete;

    // One value per field: QString (stored in GBK) or QByteArray (stored as is) for
    // alpha fields, QDate, QTime, QDateTime, qint32 for long fields; an invalid
    // QVariant leaves the field empty.
    void append(const QVariantList &values);
    // Writes the file out; the destructor closes it too.
    void close();

private:
    QList<Field> m_fields;
    px_doc *m_doc = nullptr;
    QByteArray m_record;
};
