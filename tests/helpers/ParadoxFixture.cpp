#include "ParadoxFixture.h"

#include "Gbk.h"

#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QTime>

extern "C" {
#include <paradox.h>
}

#include <cstring>
#include <stdexcept>

namespace {

// Paradox counts days from 1 January of year 1, which is day 1.
constexpr qint64 julianDayOfDayZero = 1721425;
constexpr double msPerDay = 86'400'000.0;

int pxType(ParadoxFixture::Type type)
{
    switch (type) {
    case ParadoxFixture::Type::Alpha: return pxfAlpha;
    case ParadoxFixture::Type::Date: return pxfDate;
    case ParadoxFixture::Type::Time: return pxfTime;
    case ParadoxFixture::Type::Timestamp: return pxfTimestamp;
    case ParadoxFixture::Type::Long: return pxfLong;
    }
    return pxfAlpha;
}

int pxLength(const ParadoxFixture::Field &field)
{
    switch (field.type) {
    case ParadoxFixture::Type::Alpha: return field.length;
    case ParadoxFixture::Type::Timestamp: return 8;
    default: return 4;
    }
}

} // namespace

QList<ParadoxFixture::Field> ParadoxFixture::attendanceFields()
{
    return {
        {gbk(QStringLiteral("姓名")), Type::Alpha, 8},
        {gbk(QStringLiteral("专业")), Type::Alpha, 10},
        {gbk(QStringLiteral("授课老师")), Type::Alpha, 8},
        {gbk(QStringLiteral("日期")), Type::Date, 0},
        {gbk(QStringLiteral("该次上课时间")), Type::Time, 0},
        {gbk(QStringLiteral("该次下课时间")), Type::Time, 0},
        {gbk(QStringLiteral("本次上课共用时间")), Type::Time, 0},
        {gbk(QStringLiteral("累计时间")), Type::Time, 0},
        {gbk(QStringLiteral("状态")), Type::Time, 0},
    };
}

QByteArray ParadoxFixture::gbk(const QString &text)
{
    return Gbk::encode(text);
}

ParadoxFixture::ParadoxFixture(const QString &path, const QList<Field> &fields)
    : m_fields(fields)
{
    m_doc = PX_new();
    if (!m_doc)
        throw std::runtime_error("PX_new failed");
    // pxlib owns the field list and frees it with the document.
    auto *list = static_cast<pxfield_t *>(m_doc->malloc(m_doc, sizeof(pxfield_t) * size_t(fields.size()), "fields"));
    int recordSize = 0;
    for (qsizetype i = 0; i < fields.size(); ++i) {
        list[i].px_fname = PX_strdup(m_doc, fields.at(i).name.constData());
        list[i].px_ftype = char(pxType(fields.at(i).type));
        list[i].px_flen = pxLength(fields.at(i));
        list[i].px_fdc = 0;
        recordSize += list[i].px_flen;
    }
    if (PX_create_file(m_doc, list, int(fields.size()), QFile::encodeName(path).constData(), pxfFileTypNonIndexDB) < 0) {
        PX_delete(m_doc);
        throw std::runtime_error("PX_create_file failed");
    }
    m_doc->px_head->px_doscodepage = 936;
    PX_set_tablename(m_doc, "kq");
    m_record = QByteArray(recordSize, '\0');
}

ParadoxFixture::~ParadoxFixture()
{
    close();
}

void ParadoxFixture::append(const QVariantList &values)
{
    m_record.fill('\0');
    char *data = m_record.data();
    for (qsizetype i = 0; i < m_fields.size() && i < values.size(); ++i) {
        const Field &field = m_fields.at(i);
        const QVariant &value = values.at(i);
        const int length = pxLength(field);
        if (value.isValid() && !value.isNull()) {
            switch (field.type) {
            case Type::Alpha: {
                const QByteArray bytes = value.typeId() == QMetaType::QByteArray ? value.toByteArray()
                                                                                 : gbk(value.toString());
                std::memcpy(data, bytes.constData(), size_t(qMin<qsizetype>(bytes.size(), length)));
                break;
            }
            case Type::Date:
                PX_put_data_long(m_doc, data, length, int(value.toDate().toJulianDay() - julianDayOfDayZero));
                break;
            case Type::Time:
                PX_put_data_long(m_doc, data, length, value.toTime().msecsSinceStartOfDay());
                break;
            case Type::Timestamp: {
                const QDateTime stamp = value.toDateTime();
                PX_put_data_double(m_doc, data, length,
                                   double(stamp.date().toJulianDay() - julianDayOfDayZero) * msPerDay
                                       + stamp.time().msecsSinceStartOfDay());
                break;
            }
            case Type::Long:
                PX_put_data_long(m_doc, data, length, value.toInt());
                break;
            }
        }
        data += length;
    }
    if (PX_put_record(m_doc, m_record.data()) < 0)
        throw std::runtime_error("PX_put_record failed");
}

void ParadoxFixture::close()
{
    if (!m_doc)
        return;
    PX_close(m_doc);
    PX_delete(m_doc);
    m_doc = nullptr;
}
