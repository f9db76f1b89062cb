// Reading the store: the runs whole or as the progress window keeps them, their
// laps, best laps and misses. Every read goes through the store's one connection.
#include "HistoryStore.h"
#include "HistoryStoreParts.h"

#include <QByteArrayView>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QVariant>

#include <algorithm>

namespace historydb {

using history::LetterCount;
using history::MissTally;
using history::NoMoment;
using history::RunBook;
using history::RunLine;
using history::RunMiss;
using history::RunReader;
using history::StoredRun;

namespace {

// Milliseconds since 1970 of a moment as the store writes it,
// "2026-12-20T12:02:08.045Z"; nothing for any other text.
std::optional<int64_t> writtenMomentMs(QByteArrayView text) {
    if (text.size() != 24 || text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':' ||
        text[16] != ':' || text[19] != '.' || text[23] != 'Z')
        return std::nullopt;
    bool digits = true;
    const auto number = [&](int at, int width) {
        int value = 0;
        for (int i = at; i < at + width; ++i) {
            const char c = text[i];
            digits = digits && c >= '0' && c <= '9';
            value = value * 10 + (c - '0');
        }
        return value;
    };
    const int year = number(0, 4), month = number(5, 2), day = number(8, 2);
    const int hour = number(11, 2), minute = number(14, 2), second = number(17, 2), ms = number(20, 3);
    static constexpr int monthDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (!digits || month < 1 || month > 12 || day < 1 || hour > 23 || minute > 59 || second > 59)
        return std::nullopt;
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    if (day > monthDays[month - 1] + (month == 2 && leap ? 1 : 0))
        return std::nullopt;
    // Days from 1970-01-01 in the proleptic Gregorian calendar, as SQLite counts them.
    const int y = month <= 2 ? year - 1 : year;
    const int era = (y >= 0 ? y : y - 399) / 400;
    const int yearOfEra = y - era * 400;
    const int dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    const int64_t days = int64_t{era} * 146097 + dayOfEra - 719468;
    return ((days * 24 + hour) * 60 + minute) * int64_t{60000} + second * 1000 + ms;
}

// The moment column as the reads select it: its bytes, so that the driver makes
// no UTF-16 text of it.
const QString MomentBytes = QStringLiteral("CAST(moment AS BLOB)");

// The moments of the rows read: the form written here parsed at once (SQLite's
// date functions would double the time of a read), any other read again from its
// row as those functions read it.
class Moments {
  public:
    explicit Moments(const QSqlDatabase &db) : other_(db) {
        other_.setForwardOnly(true);
        other_.prepare(QStringLiteral(
            "SELECT CAST(round((julianday(moment) - 2440587.5) * 86400000) AS INTEGER) FROM runs WHERE id = ?"));
    }
    // The moment of run `id`, whose MomentBytes are `bytes`; nothing for none, or
    // one that is no moment.
    std::optional<int64_t> ms(qint64 id, const QVariant &bytes) {
        if (bytes.isNull())
            return std::nullopt;
        if (const std::optional<int64_t> ms = writtenMomentMs(bytes.toByteArray()))
            return ms;
        other_.addBindValue(id);
        if (!other_.exec() || !other_.next() || other_.value(0).isNull())
            return std::nullopt;
        const int64_t ms = other_.value(0).toLongLong();
        other_.finish();
        return ms;
    }

  private:
    QSqlQuery other_;
};

// The columns of a run as runFrom takes them.
const QString RunSelect =
    QStringLiteral("SELECT id, record, %1, rank, name, ghost, factor, imported FROM runs").arg(MomentBytes);

// The run on the row of RunSelect; false for a row the schema forbids (a file
// edited by hand may hold one).
bool runFrom(const QSqlQuery &q, Moments &moments, StoredRun &run) {
    const QByteArray record = q.value(1).toByteArray();
    if (record.size() != TRankRecord::Size)
        return false;
    run.id = q.value(0).toLongLong();
    run.record = TRankRecord::fromBytes(record.constData());
    if (const std::optional<int64_t> ms = moments.ms(run.id, q.value(2)))
        run.moment = QDateTime::fromMSecsSinceEpoch(*ms, Qt::UTC);
    if (!q.isNull(3))
        run.rank = q.value(3).toInt();
    run.name = q.value(4).toString();
    if (!q.isNull(5))
        run.ghost = q.value(5).toInt() != 0;
    if (!q.isNull(6))
        run.factor = q.value(6).toDouble();
    run.imported = q.value(7).toInt() != 0;
    return true;
}

QString idList(const std::vector<qint64> &ids) {
    QStringList list;
    list.reserve(static_cast<qsizetype>(ids.size()));
    for (const qint64 id : ids)
        list << QString::number(id);
    return list.join(QLatin1Char(','));
}

// Each letter's best lap so far, laps below 1 left out.
void keepBest(std::array<int32_t, LetterCount> &best, const TRankRecord &r) {
    for (size_t k = 0; k < LetterCount; ++k)
        if (const int32_t lap = r.Lap[k]; lap >= 1 && (best[k] < 1 || lap < best[k]))
            best[k] = lap;
}

} // namespace

bool HistoryStore::readable() const {
    return state_ == State::Open || state_ == State::ReadOnly;
}

bool HistoryStore::readRuns(const std::vector<qint64> *ids, std::vector<StoredRun> &out) {
    std::optional<QSqlQuery> q =
        select(ids ? RunSelect + QStringLiteral(" WHERE id IN (%1)").arg(idList(*ids)) : RunSelect);
    if (!q)
        return false;
    Moments moments(QSqlDatabase::database(connection_, false));
    while (q->next()) {
        StoredRun &run = out.emplace_back();
        if (!runFrom(*q, moments, run))
            out.pop_back();
    }
    if (q->lastError().isValid())
        return failOnError(whatRead(), q->lastError());
    return true;
}

std::optional<std::vector<StoredRun>> HistoryStore::runs() {
    if (!readable())
        return std::nullopt;
    std::vector<StoredRun> out;
    if (version_ == 0)
        return out;
    if (!readRuns(nullptr, out))
        return std::nullopt;
    sortByMoment(out);
    return out;
}

std::optional<std::vector<StoredRun>> HistoryStore::runs(const std::vector<qint64> &ids) {
    if (!readable())
        return std::nullopt;
    std::vector<StoredRun> out;
    if (version_ == 0 || ids.empty())
        return out;
    if (!readRuns(&ids, out))
        return std::nullopt;
    return out;
}

bool HistoryStore::eachRecord(const QString &where, const std::function<void(const TRankRecord &)> &take) {
    std::optional<QSqlQuery> q = select(QStringLiteral("SELECT record FROM runs") + where);
    if (!q)
        return false;
    while (q->next()) {
        const QByteArray bytes = q->value(0).toByteArray();
        if (bytes.size() == TRankRecord::Size)
            take(TRankRecord::fromBytes(bytes.constData()));
    }
    return !q->lastError().isValid() || failOnError(whatRead(), q->lastError());
}

bool HistoryStore::laps(qint64 upToId, std::array<std::vector<int32_t>, LetterCount> &laps) {
    if (!readable())
        return false;
    // The laps as runs() reads them: from the record, not the lap columns.
    return version_ == 0 || eachRecord(QStringLiteral(" WHERE id <= %1").arg(upToId), [&](const TRankRecord &r) {
               for (size_t k = 0; k < LetterCount; ++k)
                   laps[k].push_back(r.Lap[k]);
           });
}

std::optional<RunBook> HistoryStore::book() {
    if (!readable())
        return std::nullopt;
    RunReader reader;
    reader.runs = [this](const std::vector<qint64> &ids) { return runs(ids); };
    reader.laps = [this](qint64 upTo, std::array<std::vector<int32_t>, LetterCount> &laps) {
        return this->laps(upTo, laps);
    };
    if (version_ == 0)
        return RunBook({}, {}, {}, std::move(reader));
    QSqlDatabase db = QSqlDatabase::database(connection_, false);
    std::vector<RunLine> lines;
    std::vector<QString> names;
    std::array<int32_t, LetterCount> best{};
    const bool read = [&] {
        // One walk, and in it as few columns as will do: each costs the driver more
        // than SQLite's step. The time and misses are the record's, as runs() has them.
        std::optional<QSqlQuery> q =
            select(QStringLiteral("SELECT id, %1, record FROM runs ORDER BY id").arg(MomentBytes));
        if (!q)
            return false;
        Moments moments(db);
        while (q->next()) {
            const QByteArray bytes = q->value(2).toByteArray();
            if (bytes.size() != TRankRecord::Size)
                continue; // left out, as runs() leaves it
            const TRankRecord record = TRankRecord::fromBytes(bytes.constData());
            RunLine &line = lines.emplace_back();
            line.id = q->value(0).toLongLong();
            line.momentMs = moments.ms(line.id, q->value(1)).value_or(NoMoment);
            line.time = record.Time;
            line.miss = record.Miss;
            keepBest(best, record);
        }
        if (q->lastError().isValid())
            return failOnError(whatRead(), q->lastError());
        // The few runs with a rank or a name, along their index where the file has it.
        q = select(QStringLiteral("SELECT id, rank, name FROM runs WHERE rank IS NOT NULL OR name IS NOT NULL "
                                  "ORDER BY id"));
        if (!q)
            return false;
        auto line = lines.begin();
        while (q->next()) {
            const qint64 id = q->value(0).toLongLong();
            line = std::lower_bound(line, lines.end(), id, [](const RunLine &l, qint64 id) { return l.id < id; });
            if (line == lines.end() || line->id != id)
                continue; // a row left out above
            if (!q->isNull(1))
                line->rank = static_cast<int16_t>(q->value(1).toInt());
            if (!q->isNull(2)) {
                line->name = static_cast<int32_t>(names.size());
                names.push_back(q->value(2).toString());
            }
        }
        if (q->lastError().isValid())
            return failOnError(whatRead(), q->lastError());
        return true;
    }();
    if (!read)
        return std::nullopt;
    return RunBook(std::move(lines), std::move(names), best, std::move(reader));
}

void sortByMoment(std::vector<StoredRun> &runs) {
    const auto earlier = [](const StoredRun &a, const StoredRun &b) {
        if (a.moment.isValid() != b.moment.isValid())
            return !a.moment.isValid();
        return a.moment < b.moment;
    };
    // Rows come in the order they were written, which is the order of their
    // moments unless the clock was set back; only then is there sorting to do.
    if (!std::is_sorted(runs.begin(), runs.end(), earlier))
        std::stable_sort(runs.begin(), runs.end(), earlier);
}

std::optional<std::array<int32_t, LetterCount>> HistoryStore::bestLaps() {
    std::array<int32_t, LetterCount> best{};
    // From the records, as runs() reads them: a walk here is quicker than
    // SQLite's MIN over the 26 lap columns.
    if (!readable() || (version_ > 0 && !eachRecord(QString(), [&](const TRankRecord &r) { keepBest(best, r); })))
        return std::nullopt;
    return best;
}

std::optional<std::vector<MissTally>> HistoryStore::missTally(const std::vector<qint64> *runIds) {
    if (!readable())
        return std::nullopt;
    std::vector<MissTally> out;
    if (version_ < 2 || (runIds && runIds->empty()))
        return out;
    const QString where = runIds ? QStringLiteral(" WHERE run IN (%1)").arg(idList(*runIds)) : QString();
    std::optional<QSqlQuery> q =
        select(QStringLiteral("SELECT due, typed, count(*) FROM misses%1 GROUP BY due, typed").arg(where));
    if (!q)
        return std::nullopt;
    while (q->next())
        out.push_back({q->value(0).toInt(), q->value(1).toInt(), q->value(2).toInt()});
    return out;
}

std::optional<TRankRecord> HistoryStore::record(qint64 id) {
    if (!readable() || version_ == 0)
        return std::nullopt;
    std::optional<QSqlQuery> q = select(QStringLiteral("SELECT record FROM runs WHERE id = %1").arg(id));
    if (!q || !q->next())
        return std::nullopt;
    const QByteArray bytes = q->value(0).toByteArray();
    if (bytes.size() != TRankRecord::Size)
        return std::nullopt;
    return TRankRecord::fromBytes(bytes.constData());
}

std::optional<std::vector<RunMiss>> HistoryStore::misses() {
    if (!readable())
        return std::nullopt;
    std::vector<RunMiss> out;
    if (version_ < 2)
        return out;
    std::optional<QSqlQuery> q = select(QStringLiteral("SELECT run, due, typed, at_ms FROM misses ORDER BY run, seq"));
    if (!q)
        return std::nullopt;
    while (q->next())
        out.push_back({q->value(0).toLongLong(),
                       {static_cast<int8_t>(q->value(1).toInt()), static_cast<uint8_t>(q->value(2).toInt()),
                        q->value(3).toInt()}});
    return out;
}

} // namespace historydb
