/*
 * Makes up a run history and writes it straight into the SQLite file. The filler asks for one run
 * at a time, binds it to prepared inserts and commits once at the end, so the cost of a
 * transaction is not paid per run. Both functions draw from the caller's generator, so a repeated
 * seed and count give the same laps and misses with the same library. The tables must exist before
 * the fill.
 */
#include "HistoryFill.h"

#include <QDateTime>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <algorithm>
#include <cstdio>
#include <iterator>

historydb::FinishedRun syntheticRun(long i, long count, std::mt19937 &random) {
    std::normal_distribution<double> noise(0.0, 25.0);
    // Falls in a straight line from 300 ms a letter at run 0 to 225 halfway and nearly 150 at the
    // last run; count must not be 0.
    const double pace = 300.0 - 150.0 * static_cast<double>(i) / static_cast<double>(count);
    // Milliseconds more than the pace for the letters reached by an awkward reach.
    static constexpr int32_t bias[history::LetterCount] = {400, 20,  0,  30,  -40, 10, 60, 0,   20, 110, 40,  -30, 90,
                                                           0,   -40, 70, 160, 10,  0,  20, -20, 50, 30,  140, 20,  80};
    historydb::FinishedRun run;
    int32_t total = 0;
    for (int k = 1; k <= history::LetterCount; ++k) {
        // For E at a pace of 150 with noise of -10, the lap is 150 - 10 - 40 = 100 ms; the floor
        // of 1 keeps a lap from reaching 0 or less.
        const int32_t lap = std::max(1, static_cast<int>(pace + noise(random) + bias[k - 1]));
        run.record.lap(k) = lap;
        total += lap;
    }
    run.record.Time = std::min(total + 2, 99999);
    run.record.Miss = static_cast<int32_t>(random() % 4);
    // Letters due are counted from 1, so 18 is R, typed here as its neighbour T or E.
    static constexpr struct {
        int8_t due;
        char typed;
    } slips[] = {{18, 't'}, {18, 'e'}, {10, 'h'}, {10, 'k'}, {3, 'x'},
                 {3, 'v'},  {22, 'b'}, {14, 'm'}, {5, 'w'},  {17, 'a'}};
    for (int32_t m = 0; m < run.record.Miss; ++m) {
        const auto &slip = slips[random() % std::size(slips)];
        run.misses.push_back({slip.due, static_cast<uint8_t>(slip.typed), static_cast<int32_t>(random() % 5000)});
    }
    run.record.setName(QStringLiteral("ランク外"));
    run.moment = QDateTime(QDate(2026, 1, 1), QTime(0, 0), Qt::UTC).addSecs(i * 60);
    run.record.setDateText(run.moment.toLocalTime().toString(QStringLiteral("yyyy/MM/dd hh:mm:ss")));
    run.ghost = i % 3 == 0;
    run.factor = 0.99;
    return run;
}

bool fillHistory(const QString &path, long count, std::mt19937 &random, bool misses) {
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("fill"));
    db.setDatabaseName(path);
    bool ok = db.open();
    {
        // The queries live in this inner scope because they must be gone before removeDatabase.
        QSqlQuery q(db);
        QString laps;
        for (int k = 0; k < history::LetterCount; ++k)
            laps += QStringLiteral(", lap_%1").arg(QLatin1Char(static_cast<char>('a' + k)));
        ok = ok && q.exec(QStringLiteral("BEGIN"));
        // Seven fixed columns and one per letter; the placeholders are positional, so the binds
        // below must keep this order.
        ok = ok && q.prepare(QStringLiteral("INSERT INTO runs (record, moment, date_text, time, miss%1, ghost, factor) "
                                            "VALUES (?, ?, ?, ?, ?%2, ?, ?)")
                                 .arg(laps, QStringLiteral(", ?").repeated(history::LetterCount)));
        QSqlQuery m(db);
        ok = ok && m.prepare(QStringLiteral("INSERT INTO misses (run, seq, due, typed, at_ms) VALUES (?, ?, ?, ?, ?)"));
        // The first failure ends the loop and skips COMMIT, so closing the connection discards the
        // partial fill.
        for (long i = 0; ok && i < count; ++i) {
            const historydb::FinishedRun run = syntheticRun(i, count, random);
            q.addBindValue(run.record.toBytes());
            q.addBindValue(run.moment.toString(Qt::ISODateWithMs));
            q.addBindValue(run.record.dateText());
            q.addBindValue(run.record.Time);
            q.addBindValue(run.record.Miss);
            for (const int32_t lap : run.record.Lap)
                q.addBindValue(lap);
            q.addBindValue(run.ghost ? 1 : 0);
            q.addBindValue(run.factor);
            ok = q.exec();
            // Taken right after the run's insert, because its misses refer to it by this row id.
            const qint64 id = q.lastInsertId().toLongLong();
            for (size_t k = 0; ok && misses && k < run.misses.size(); ++k) {
                m.addBindValue(id);
                m.addBindValue(static_cast<qint64>(k));
                m.addBindValue(int{run.misses[k].due});
                m.addBindValue(int{run.misses[k].typed});
                m.addBindValue(run.misses[k].at);
                ok = m.exec();
            }
        }
        ok = ok && q.exec(QStringLiteral("COMMIT"));
        if (!ok)
            std::fprintf(stderr, "filling: %s\n", qPrintable(q.lastError().text()));
    }
    db.close();
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("fill"));
    return ok;
}
