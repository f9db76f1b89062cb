// The victim of the writer's kill test: queues runs and their ranks for Quib.db in
// the current directory, every sync slowed down, and writes the number of each run
// once the writer has it in the file, until it is killed.
#include "HistoryWriter.h"
#include "RecordBuilder.h"
#include "SyncHook.h"

#include <QCoreApplication>

#include <cstdio>
#include <unistd.h>

int main(int argc, char **argv) {
    const QCoreApplication app(argc, argv); // the main thread is Qt's, not the writer's
    synchook::install();
    synchook::setDelay(std::chrono::milliseconds(15));
    historydb::HistoryWriter writer(historydb::HistoryFileName);
    const RankingTable none;
    for (long n = 1;; ++n) {
        historydb::FinishedRun run;
        run.record = makeRecord(QStringLiteral("ランク外"), static_cast<int32_t>(3000 + n % 1000), 0, 120);
        run.moment = QDateTime::currentDateTimeUtc();
        const historydb::HistoryWriter::Ticket ticket = writer.append(run, none);
        TRankRecord entry = run.record;
        entry.setName(QString::number(n));
        writer.setRank(ticket, 1, entry);
        if (!writer.waitIdle(30000) || !writer.takeProblem().isEmpty()) {
            std::fputs("write failed\n", stderr);
            return 1;
        }
        char line[16];
        const int size = std::snprintf(line, sizeof line, "%08ld\n", n);
        if (::write(STDOUT_FILENO, line, static_cast<size_t>(size)) != size)
            return 1;
    }
}
