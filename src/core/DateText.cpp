/*
 * Joins a locale's short date and long time into one text, leaving the time-zone letters out of
 * the format.
 */
#include "DateText.h"

#include <QTime>

QString longTimeFormatWithoutZone(const QLocale &locale) {
    const QString format = locale.timeFormat(QLocale::LongFormat);
    QString out;
    bool quoted = false;
    for (QChar c : format) {
        // Quote marks are copied too, so a t in quoted literal text survives.
        if (c == QLatin1Char('\''))
            quoted = !quoted;
        if (!quoted && c == QLatin1Char('t'))
            continue;
        out += c;
    }
    // Removes the space a dropped zone leaves behind.
    return out.simplified();
}

QString dateTimeText(const QDateTime &now, const QLocale &locale) {
    QString text = locale.toString(now.date(), QLocale::ShortFormat);
    const QTime t = now.time();
    if (t.hour() != 0 || t.minute() != 0 || t.second() != 0)
        text += QLatin1Char(' ') + locale.toString(t, longTimeFormatWithoutZone(locale));
    return text;
}
