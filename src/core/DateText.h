#pragma once

#include <QDateTime>
#include <QLocale>
#include <QString>

// The date-and-time text of an entry: the locale's short date, then, unless the
// clock reads exactly 00:00:00, a space and its long time without any time zone.
QString dateTimeText(const QDateTime &now, const QLocale &locale);

// The locale's long time format with its time-zone fields taken out.
QString longTimeFormatWithoutZone(const QLocale &locale);
