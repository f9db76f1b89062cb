// The data file's load on arbitrary bytes, and what the grid and the save make
// of the table it gives.
#include "DataFile.h"
#include "FuzzTarget.h"
#include "RecordBuilder.h"
#include "Ranking.h"

namespace {

const QString Now = QStringLiteral("1998/06/20 22:05:07");

const TRankRecord &lastRunEntry() {
    static const TRankRecord r = lastRunDefault(Now);
    return r;
}

} // namespace

FuzzSeeds fuzzSeeds() {
    FuzzSeeds seeds;
    RankingTable played = defaultTable(Now);
    const QString names[] = {QStringLiteral("たろう"), QStringLiteral("ABCDEFGHIJKLMNOP"),
                             QStringLiteral("あいうえおかきく"), QStringLiteral("ﾊﾝｶｸ"), QString()};
    for (int i = 1; i <= RankCount; ++i)
        played[i] = makeRecord(names[i % 5], 20000 + 1500 * i, i % 3, 700 + 10 * i);
    played[LastRunSlot] = makeRecord(QStringLiteral("3位"), 24500, 1, 942);
    const QByteArray full = dataFileBytes(played);
    seeds.inputs = {
        dataFileBytes(defaultTable(Now)), // what a first exit writes
        full,
        full.left(160),
        full.left(10 * 160),     // no last run: its default is filled in
        full.left(3 * 160 + 17), // a partial record at the end
        full + full.left(160),   // one record too many
    };
    // A foreign record: length bytes past their capacity, odd gaps, extreme numbers.
    TRankRecord odd = makeRecord(QStringLiteral("x"), INT32_MIN, INT32_MAX, -1);
    odd.NameLength = 255;
    odd.DateTextLength = 26;
    odd.Gap1[0] = 0xFF;
    odd.Gap2[1] = 0x81; // a lead byte with no trail byte
    odd.NameBytes[15] = '\x81';
    seeds.inputs.push_back(odd.toBytes());
    return seeds;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QByteArray bytes = FuzzInput(data, size).rest();
    RankingTable table;
    const DataLoad load = loadDataBytes(bytes, table, Now);

    // Whole records are taken as they stand, up to eleven; the rest is reported.
    const qsizetype whole = bytes.size() / TRankRecord::Size;
    FUZZ_CHECK(load.records == std::min<qsizetype>(whole, SlotCount));
    FUZZ_CHECK((load.kind == DataLoad::Failed) == (bytes.size() % TRankRecord::Size != 0 || whole > SlotCount));
    FUZZ_CHECK(load.problem.isEmpty() == (load.kind != DataLoad::Failed));
    for (int i = 1; i <= SlotCount; ++i) {
        const TRankRecord &r = table[i];
        if (i <= load.records)
            FUZZ_CHECK(r.toBytes() == bytes.mid((i - 1) * TRankRecord::Size, TRankRecord::Size));
        else if (i == LastRunSlot)
            FUZZ_CHECK(r == lastRunEntry());
        else
            FUZZ_CHECK(r == TRankRecord{});

        // The grid's texts of every slot.
        FUZZ_CHECK(r.nameBytes().size() <= TRankRecord::NameCapacity);
        FUZZ_CHECK(r.dateTextBytes().size() <= TRankRecord::DateTextCapacity);
        FUZZ_CHECK(r.name().size() <= TRankRecord::NameCapacity);
        FUZZ_CHECK(r.dateText().size() <= TRankRecord::DateTextCapacity);
        const QString time = timeCellText(r.Time, QLatin1Char('.'));
        FUZZ_CHECK(time.size() >= 5 && time.size() <= 12);
    }

    // The save writes the table back as loaded, and loads again to the same table.
    const QByteArray saved = dataFileBytes(table);
    FUZZ_CHECK(saved.size() == SlotCount * TRankRecord::Size);
    FUZZ_CHECK(saved.startsWith(bytes.left(load.records * TRankRecord::Size)));
    RankingTable again;
    FUZZ_CHECK(loadDataBytes(saved, again, Now).kind == DataLoad::Loaded);
    FUZZ_CHECK(again == table);

    // A run with the last slot's numbers enters a table of any order within ranks 1..10.
    const TRankRecord &last = table[LastRunSlot];
    if (qualifies(table, last.Time, last.Miss)) {
        const int rank = makeRoom(table, last.Time, last.Miss);
        FUZZ_CHECK(rank >= 1 && rank <= RankCount);
    }
    return 0;
}
