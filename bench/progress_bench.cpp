// The progress window on a long history: from the menu command to the painted
// window, that is reading what the window shows of every run, the window's
// figures and its first painting; then the runs list (made, scrolled page by
// page, sorted by each column) and the misses per letter over every run. The
// history is made in schema 2, so the first open times the steps that bring it
// forward.
//   bench_progress [RUNS] [DIR]   (defaults 100000, a temporary directory)
// With DIR the made Quib.db stays there, for a look at the window in the game.
#include "BenchPlatform.h"
#include "HistoryFill.h"
#include "HistoryStore.h"
#include "Progress.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QRadioButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The process's resident memory now, from /proc.
double residentMb() {
    long pages = 0, resident = 0;
    if (FILE *f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char **argv) {
    const long count = argc > 1 ? std::atol(argv[1]) : 100000;
    const QString kept = argc > 2 ? QDir(QString::fromLocal8Bit(argv[2])).absolutePath() : QString();
    enterOffscreenScratch();
    QApplication app(argc, argv);
    BenchPlatform platform;
    const QString path = (kept.isEmpty() ? QDir::currentPath() : kept) + QLatin1Char('/') + historydb::HistoryFileName;
    if (QFileInfo::exists(path)) {
        std::fprintf(stderr, "%s is there already\n", qPrintable(path));
        return 1;
    }
    const RankingTable ranking;
    std::mt19937 random(20261220);
    std::vector<historydb::Migration> before = historydb::migrations();
    while (!before.empty() && before.back().to > 2)
        before.pop_back();
    {
        historydb::HistoryStore store(path);
        if (!store.open(ranking, before)) {
            std::fprintf(stderr, "%s\n", qPrintable(store.problem()));
            return 1;
        }
    }
    // Every run made, none taken over from a ranking.
    if (!fillHistory(path, count, random, true))
        return 1;
    double migrationMs = 0;
    {
        const Clock::time_point start = Clock::now();
        historydb::HistoryStore store(path);
        if (!store.open(ranking) || store.state() != historydb::HistoryStore::State::Open) {
            std::fprintf(stderr, "%s\n", qPrintable(store.problem()));
            return 1;
        }
        migrationMs = msSince(start);
    }

    std::vector<double> readMs, buildMs, paintMs, totalMs, repaintMs, allMs, tallyMs, listMs, pageMs, sortMs, readMb;
    size_t read = 0;
    int pages = 0;
    for (int round = 0; round < 5; ++round) {
        const double residentBefore = residentMb();
        const Clock::time_point start = Clock::now();
        history::RunBook runs;
        historydb::HistoryStore store(path);
        if (store.open(ranking))
            runs = store.book().value_or(history::RunBook());
        readMs.push_back(msSince(start));
        readMb.push_back(residentMb() - residentBefore);
        read = runs.size();
        Clock::time_point step = Clock::now();
        TProgressDlg window(platform, std::move(runs), nullptr, &store);
        buildMs.push_back(msSince(step));
        step = Clock::now();
        window.show();
        const QPixmap first = window.grab(); // every control painted once
        paintMs.push_back(msSince(step));
        totalMs.push_back(msSince(start));
        step = Clock::now();
        const QPixmap again = window.grab();
        repaintMs.push_back(msSince(step));
        step = Clock::now();
        window.AllRuns->click();
        allMs.push_back(msSince(step));
        step = Clock::now();
        const auto tally = store.missTally();
        tallyMs.push_back(msSince(step));
        if (first.isNull() || again.isNull() || !tally || tally->empty())
            return 1;

        // The list: its page shown, then a page further at a time for 200 pages, each painted.
        step = Clock::now();
        window.Pages->setCurrentWidget(window.RunsPage);
        window.RunsList->viewport()->grab();
        listMs.push_back(msSince(step));
        QScrollBar *bar = window.RunsList->verticalScrollBar();
        step = Clock::now();
        pages = 0;
        for (; pages < 200 && bar->value() < bar->maximum(); ++pages) {
            bar->setValue(bar->value() + bar->pageStep());
            window.RunsList->viewport()->grab();
        }
        pageMs.push_back(msSince(step) / std::max(pages, 1));
        // Each column sorted one way and back, each time painted.
        step = Clock::now();
        for (int column = 0; column < window.RunsList->model()->columnCount(); ++column)
            for (const Qt::SortOrder order : {Qt::AscendingOrder, Qt::DescendingOrder}) {
                window.RunsList->sortByColumn(column, order);
                window.RunsList->viewport()->grab();
            }
        sortMs.push_back(msSince(step) / (2 * window.RunsList->model()->columnCount()));
    }
    std::printf("method: %ld synthetic runs in a Quib.db of schema 2 (one transaction), one open that brings\n"
                "        it forward, then 5 rounds of: open the store and read what the window keeps of\n"
                "        every run, make the window, show it and paint it whole (grab);\n"
                "        offscreen platform, steady clock\n",
                count);
    std::printf("migrate: %.1f ms for the first open, schema 2 to %d\n", migrationMs, historydb::SchemaVersion);
    std::printf("open:    median %.1f ms for %zu runs, from the command to the painted window\n", median(totalMs),
                read);
    std::printf("         of which reading %.1f, the window and its figures %.1f, first painting %.1f\n",
                median(readMs), median(buildMs), median(paintMs));
    // The first round's: later ones reuse what the allocator kept of the one before.
    std::printf("memory:  the first read adds %.1f MB resident, the runs' lines %.1f MB (%zu bytes a run)\n",
                readMb.front(), static_cast<double>(read * sizeof(history::RunLine)) / (1024.0 * 1024.0),
                sizeof(history::RunLine));
    std::printf("repaint: median %.2f ms (the whole window again)\n", median(repaintMs));
    std::printf("all runs: median %.1f ms to show the letters and the misses over every run\n", median(allMs));
    std::printf("misses:  median %.1f ms to count every run's misses per letter and key in the store\n",
                median(tallyMs));
    std::printf("list:    median %.1f ms to show the runs list's page, %.2f ms a page scrolled (%d pages),\n"
                "         %.1f ms a sort by one column (either way, painted)\n",
                median(listMs), median(pageMs), pages, median(sortMs));
    if (!kept.isEmpty())
        std::printf("kept:    %s\n", qPrintable(path));
    return 0;
}
