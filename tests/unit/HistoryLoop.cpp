// The victim of the history's kill test: appends runs to Quib.db in the current
// directory until it is killed, writing each committed run's number to stdout.
#include "HistoryStore.h"
#include "RecordBuilder.h"

#include <cstdio>
#include <unistd.h>

int main() {
    historydb::HistoryStore store(historydb::HistoryFileName);
    const RankingTable none;
    if (!store.open(none)) {
        std::fputs("no history\n", stderr);
        return 1;
    }
    for (long n = 1;; ++n) {
        historydb::FinishedRun run;
        run.record = makeRecord(QStringLiteral("ランク外"), static_cast<int32_t>(3000 + n % 1000), 0, 120);
        run.moment = QDateTime::currentDateTimeUtc();
        if (!store.append(run, none)) {
            std::fputs("append failed\n", stderr);
            return 1;
        }
        char line[16];
        const int size = std::snprintf(line, sizeof line, "%08ld\n", n);
        if (::write(STDOUT_FILENO, line, static_cast<size_t>(size)) != size)
            return 1;
    }
}
