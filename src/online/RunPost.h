#pragma once

#include "RankRecord.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QUrl>

namespace online {

// A new idempotency key for one run: 128 random bits as 32 hex digits.
QString newRunKey();

// The body of POST /api/v1/runs for a finished run: its time, misses, 26 laps,
// the moment it finished (with the offset from UTC of that moment) and the
// game's version. Made once, when the run finishes, so that a later rank-in or
// rename changes nothing that is sent.
QByteArray runBody(const TRankRecord &record, const QDateTime &moment, const QString &version, const QString &key);

// The server's address as the player typed it, made into the base that the API's
// paths are resolved against; invalid unless http or https with a host.
QUrl serverBase(const QString &address);

} // namespace online
