// The run history with a long past: what recording one run costs, and what
// reading every run and working out the progress figures costs.
//   bench_history [RUNS] [APPENDS] [DIR]   (defaults 100000, 200, a temporary directory)
#include "HistoryAnalysis.h"
#include "HistoryFill.h"
#include "HistoryStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Nearest-rank percentile on a sorted copy, so the result is a value that was measured, not an
// interpolation. With 5 values and p = 0.5 the rank is ceil(2.5) = 3, the third smallest; with 200
// values and p = 0.9 it is the 180th.
double percentile(std::vector<double> v, double p) {
    std::sort(v.begin(), v.end());
    const size_t rank = static_cast<size_t>(std::max(1.0, std::ceil(p * static_cast<double>(v.size()))));
    return v[std::min(rank, v.size()) - 1];
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    const long count = argc > 1 ? std::atol(argv[1]) : 100000;
    const int appends = argc > 2 ? std::atoi(argv[2]) : 200;
    QTemporaryDir scratch(argc > 3 ? QString::fromLocal8Bit(argv[3]) + QStringLiteral("/bench_history-XXXXXX")
                                   : QDir::tempPath() + QStringLiteral("/bench_history-XXXXXX"));
    const QString path = scratch.filePath(historydb::HistoryFileName);
    // A fixed seed, so that repeated benchmarks with the same arguments work on the same laps.
    std::mt19937 random(20261220);
    const RankingTable ranking;

    {
        // Opening the store makes the history that the fill needs; the scope closes it again
        // before the fill opens its own connection to the same file.
        historydb::HistoryStore store(path);
        if (!store.open(ranking)) {
            std::fprintf(stderr, "%s\n", qPrintable(store.problem()));
            return 1;
        }
    }
    const Clock::time_point fillStart = Clock::now();
    // Called without misses, so the bulk rows are runs alone; the runs appended later are passed
    // on with theirs.
    if (!fillHistory(path, count, random))
        return 1;
    const double fillMs = msSince(fillStart);

    // Opening an existing history, as the game does after its window is shown.
    std::vector<double> opens;
    // The constructor and open are timed together; the store is closed at the end of each turn,
    // after the figure is taken.
    for (int i = 0; i < 5; ++i) {
        const Clock::time_point start = Clock::now();
        historydb::HistoryStore store(path);
        store.open(ranking);
        opens.push_back(msSince(start));
    }

    historydb::HistoryStore store(path);
    store.open(ranking);
    std::vector<double> appendMs;
    for (int i = 0; i < appends; ++i) {
        // The index goes on where the fill stopped, so the pace stays near its end: with the
        // defaults, run 100000 of 100200 gets about 150.3 ms a letter. Only the moment is replaced
        // by the present; the date text stays the synthetic one.
        historydb::FinishedRun run = syntheticRun(count + i, count + appends, random);
        run.moment = QDateTime::currentDateTimeUtc();
        // Started after the run is made up, so that the cost of the random numbers stays out of
        // the append figure.
        const Clock::time_point start = Clock::now();
        const auto id = store.append(run, ranking);
        appendMs.push_back(msSince(start));
        if (!id) {
            std::fprintf(stderr, "%s\n", qPrintable(store.problem()));
            return 1;
        }
        // The rank-in's update, for one run in ten.
        if (i % 10 == 0) {
            // A copy, so the renamed entry leaves the run as it was appended. With the default 200
            // appends this happens 20 times.
            TRankRecord entry = run.record;
            entry.setName(QStringLiteral("ベンチ"));
            store.setRank(*id, 1, entry);
        }
    }

    // Reading everything and the figures the progress window shows.
    std::vector<double> readMs, analysisMs, spreadsMs, bestMs, progressMs, csvMs;
    size_t read = 0;
    // A new store in each round, so that each read figure includes an open, while the store used
    // for the appends stays open beside it.
    for (int round = 0; round < 5; ++round) {
        historydb::HistoryStore reader(path);
        Clock::time_point start = Clock::now();
        reader.open(ranking);
        const auto runs = reader.runs();
        readMs.push_back(msSince(start));
        // Tested only after the time is noted; the figures below dereference the result.
        if (!runs)
            return 1;
        read = runs->size();
        start = Clock::now();
        // The start is reset for each part below, while this one stays put so that the total over
        // spreads, sum of best and progress lines can be taken at the end.
        const Clock::time_point figuresStart = start;
        // The 0 stands for all runs, as the printed method says.
        for (const int last : {10, 50, 0}) {
            const auto spreads = history::letterSpreads(*runs, last);
            const auto slow = history::slowestTransitions(spreads);
            if (slow.size() != 5)
                return 1;
        }
        spreadsMs.push_back(msSince(start));
        start = Clock::now();
        const history::SumOfBest best = history::sumOfBest(*runs);
        bestMs.push_back(msSince(start));
        start = Clock::now();
        const auto points = history::progressPoints(*runs);
        progressMs.push_back(msSince(start));
        // Taken before the CSV is built, which has its own figure and is not part of this total.
        analysisMs.push_back(msSince(figuresStart));
        if (!best.valid || points.size() != runs->size())
            return 1;
        start = Clock::now();
        const QByteArray csv = history::csvText(*runs);
        csvMs.push_back(msSince(start));
        if (csv.isEmpty())
            return 1;
    }

    // The store is still open, so recent appends may be held in the write-ahead log rather than
    // the main file; both are counted, and a log that does not exist adds 0.
    const qint64 bytes = QFileInfo(path).size() + QFileInfo(path + QStringLiteral("-wal")).size();
    std::printf("method: %ld synthetic runs put in one transaction (%.0f ms), then %d appends through the store\n"
                "        (one transaction each, WAL, synchronous=FULL: one fsync per run), one in ten followed by\n"
                "        the rank-in's update (not timed); steady clock; database on %s, %.1f MB\n",
                count, fillMs, appends, qPrintable(QFileInfo(path).absolutePath()), bytes / 1e6);
    std::printf("open:    median %.2f ms of 5 (an existing history, no run read)\n", percentile(opens, 0.5));
    std::printf("append:  median %.3f ms, p90 %.3f ms, max %.3f ms\n", percentile(appendMs, 0.5),
                percentile(appendMs, 0.9), percentile(appendMs, 1.0));
    std::printf("read:    median %.1f ms of 5 for all %zu runs (open included)\n", percentile(readMs, 0.5), read);
    std::printf("figures: median %.1f ms of 5 (spreads and slowest letters over 10, 50 and all runs, sum of best,\n"
                "         best-so-far and rolling median)\n",
                percentile(analysisMs, 0.5));
    // Each part has its own median, possibly from a different round, so the three need not add up
    // to the total above.
    std::printf("         of which spreads %.1f, sum of best %.1f, progress lines %.1f\n", percentile(spreadsMs, 0.5),
                percentile(bestMs, 0.5), percentile(progressMs, 0.5));
    std::printf("csv:     median %.1f ms of 5\n", percentile(csvMs, 0.5));
    return 0;
}
