/*
 * Turns a field value into text through view(), which points into the value's own string or the
 * caller's scratch; of() lends it a local scratch and copies the result before that goes away.
 */
#include "ValueText.h"

#include "TimeOfDay.h"

namespace ValueText {

QString of(const QVariant &value)
{
    QString scratch;
    return view(value, scratch).toString();
}

QStringView view(const QVariant &value, QString &scratch)
{
    if (!value.isValid() || value.isNull())
        return {};
    switch (value.typeId()) {
    case QMetaType::QString: return *static_cast<const QString *>(value.constData());
    case QMetaType::QDate: {
        scratch.resize(10);
        if (!CalendarDate::writeStorage(value.toDate(), scratch.data()))
            scratch = CalendarDate::toStorage(value.toDate());
        return scratch;
    }
    case QMetaType::QTime: {
        const QTime time = value.toTime();
        // Twelve characters hold HH:MM:SS.zzz; a whole second keeps the first eight, so
        // 08:30:00.000 becomes 08:30:00.
        scratch.resize(12);
        TimeOfDay::writeStorage(time, scratch.data());
        if (time.msec() == 0)
            scratch.resize(8);
        return scratch;
    }
    default: scratch = value.toString(); return scratch;
    }
}

} // namespace ValueText
