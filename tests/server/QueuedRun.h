#pragma once

#include "HistoryStore.h"
#include "RecordBuilder.h"
#include "RunPost.h"

#include <QDateTime>
#include <QString>

// A run of `time` ms with `miss` misses that finished `agoSecs` seconds ago,
// queued for the server as the game queues it.
inline historydb::FinishedRun makeQueuedRun(int32_t time, int miss, qint64 agoSecs = 60) {
    historydb::FinishedRun run;
    run.record = makeRecord(QStringLiteral("ランク外"), time, miss, time / 26);
    run.record.Lap[25] = time - 25 * (time / 26);
    run.moment = QDateTime::currentDateTime().addSecs(-agoSecs);
    const QString key = online::newRunKey();
    run.posting = historydb::Posting{key, online::runBody(run.record, run.moment, QStringLiteral("test"), key)};
    return run;
}
