// Importing a large record file: throughput, the longest stretch without a turn
// for the window, and the growth of the peak resident memory.
//   bench_import [RECORDS]   (default 1000000, that is 160 MB)
#include "RecordFile.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sys/resource.h>

namespace {

// The highest resident size so far, in KiB on Linux. It never falls, so a difference of two
// readings shows only growth beyond the earlier peak.
long peakKiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    const long long count = argc > 1 ? std::atoll(argv[1]) : 1000000;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("big.QBX"));
    {
        // Written a block at a time so that making the file does not raise the peak.
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly))
            return 1;
        QByteArray block;
        for (long long i = 0; i < count; ++i) {
            TRankRecord r;
            r.setName(QStringLiteral("R%1").arg(i % 100000));
            // Times run from 5000 to 94999: record 1 gets 12919, and record 12 wraps round to
            // 10028. As 7919 and 90000 share no factor, a time repeats only after 90000 records.
            r.Time = static_cast<int32_t>(5000 + (i * 7919) % 90000); // scattered, some reach
            r.Miss = static_cast<int32_t>(i % 5);
            block += r.toBytes();
            // At 160 bytes a record the block is written after 6554 records; the second test
            // writes the shorter last block.
            if (block.size() >= (1 << 20) || i + 1 == count) {
                f.write(block);
                block.clear();
            }
        }
    }

    WorkRankingTable work;
    // Entries are counted from 1. The time lies above the slowest generated one, 94999, so the
    // records can displace these entries.
    for (int i = 1; i <= RankCount; ++i)
        work[i].Time = 99999;
    // Read after the file is made, so that what the making used is already in the peak.
    const long before = peakKiB();
    using Clock = std::chrono::steady_clock;
    Clock::time_point last = Clock::now();
    const Clock::time_point start = last;
    double longestGapMs = 0;
    long turns = 0;
    // The first stretch is measured from the start of the import; the one after the last call is
    // not counted.
    const RecordImport result = importRecordFile(path, work, [&](qint64, qint64) {
        const Clock::time_point now = Clock::now();
        longestGapMs = std::max(longestGapMs, std::chrono::duration<double, std::milli>(now - last).count());
        last = now;
        ++turns;
        return true;
    });
    const double totalMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    const long after = peakKiB();

    std::printf("method: %lld records (%.0f MB) written to a temporary file (so read from the page cache),\n"
                "        imported once into a table of ten 99.999 s entries; steady clock; peak RSS from getrusage\n",
                count, count * 160.0 / 1e6);
    std::printf("result: %s, %lld records merged, reached=%d\n", result.kind == RecordImport::Imported ? "imported" : "FAILED",
                static_cast<long long>(result.records), result.reached ? 1 : 0);
    // Records per millisecond divided by 1000 are millions per second: 1000000 records in 500 ms
    // give 2.00.
    std::printf("time:   %.1f ms in all, %.2f million records/s\n", totalMs, result.records / totalMs / 1000.0);
    std::printf("window: %ld turns, longest stretch between two %.2f ms\n", turns, longestGapMs);
    std::printf("memory: peak RSS %ld KiB before, %ld KiB after (+%ld KiB)\n", before, after, after - before);
    return result.kind == RecordImport::Imported ? 0 : 1;
}
