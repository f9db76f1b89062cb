#include "RankingBuilder.h"

RankingTable spacedTable(const TRankRecord &lastRun) {
    RankingTable t;
    for (int i = 1; i <= RankCount; ++i)
        t[i] = makeRecord(QStringLiteral("P%1").arg(i), 10000 + (i - 1) * 1000, 2);
    t[LastRunSlot] = lastRun;
    return t;
}

WorkRankingTable spacedWork() {
    const RankingTable ranks = spacedTable();
    WorkRankingTable w;
    for (int i = 1; i <= RankCount; ++i)
        w[i] = ranks[i];
    w[OverflowSlot] = makeRecord(QStringLiteral("old11"), 1);
    w[IncomingSlot] = makeRecord(QStringLiteral("old12"), 1);
    return w;
}
