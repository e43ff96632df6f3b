/*
 * Splits a history entry into display lines. The JSON objects of both sides are parsed, the
 * table's fields are looked up in each, and every line repeats the entry's own data. Stored texts
 * pass through shown() on the way out.
 */
#include "HistoryLines.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimeZone>

namespace {

// Empty or unreadable JSON gives an empty object, so a missing side simply has no fields.
QJsonObject objectOf(const QString &json)
{
    return QJsonDocument::fromJson(json.toUtf8()).object();
}

QString textOf(const QJsonValue &value)
{
    // toString() gives empty text for a number, so numbers are converted first; null stays empty.
    if (value.isDouble())
        return QString::number(value.toDouble());
    return value.toString();
}

QString localTime(const QString &utc)
{
    // SQLite keeps milliseconds, PostgreSQL microseconds: whole seconds are shown.
    QDateTime time = QDateTime::fromString(utc.left(19), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (!time.isValid())
        return utc;
    // Only labels the parsed clock time as UTC without moving it; the next step converts. 08:30
    // becomes 16:30 on a machine at UTC+8. Without the label it would be taken as local already.
    time.setTimeZone(QTimeZone::utc());
    return time.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QString deskOf(const HistoryEntry &entry)
{
    QString desk = entry.host.isEmpty() && entry.osUser.isEmpty()
        ? QCoreApplication::translate("HistoryLines", "unknown desk")
        : HistoryLines::shown(entry.host) + u'/' + HistoryLines::shown(entry.osUser);
    if (!entry.dbRole.isEmpty())
        desk += QStringLiteral(" (%1)").arg(HistoryLines::shown(entry.dbRole));
    return desk;
}

} // namespace

QString HistoryLines::shown(const QString &text)
{
    QString out;
    out.reserve(text.size());
    // Goes by UTF-16 unit: the halves of a surrogate pair are in none of the replaced categories
    // and pass through in order. A line feed, 0x0a, becomes U+240A; delete has its picture outside
    // that row and needs its own case.
    for (const QChar c : text) {
        const char16_t code = c.unicode();
        if (code < 0x20)
            out += QChar(char16_t(0x2400 + code)); // ␊ for a line feed, ␉ for a tab
        else if (code == 0x7f)
            out += QChar(char16_t(0x2421));
        else if (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format
                 || c.category() == QChar::Separator_Line || c.category() == QChar::Separator_Paragraph)
            out += QStringLiteral("<U+%1>").arg(QString::number(code, 16).toUpper().rightJustified(4, u'0'));
        else
            out += c;
    }
    return out;
}

QList<HistoryLine> HistoryLines::of(const HistoryEntry &entry, const QStringList &fields)
{
    const QJsonObject before = objectOf(entry.before);
    const QJsonObject after = objectOf(entry.after);
    HistoryLine head{entry.id, localTime(entry.at), deskOf(entry), shown(entry.action), QString::number(entry.rowKey), {}, {}, {},
                     entry.reverts};
    QList<HistoryLine> lines;
    for (const QString &field : fields) {
        const QJsonValue old = before.value(field);
        // A field missing from an object is undefined, not null. An insert of {"a":"x","b":null}
        // gives a line for a alone, while a field that is null on both sides keeps its line.
        const QJsonValue now = after.value(field);
        // A row written or removed whole: its empty fields say nothing.
        if ((old.isUndefined() || old.isNull()) && (now.isUndefined() || now.isNull())
            && !(before.contains(field) && after.contains(field)))
            continue;
        HistoryLine line = head;
        line.field = shown(field);
        line.before = shown(textOf(old));
        line.after = shown(textOf(now));
        lines.append(line);
    }
    if (lines.isEmpty())
        lines.append(head); // a write that changed nothing
    return lines;
}
