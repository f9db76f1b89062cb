// The graph window's figures for an arbitrary record, such as a damaged import
// brings: every mode computes without a fault, and what it gives holds together.
//
// Input: one byte for the slot, one typed key for the probe, then the record's
// bytes (zero-filled to 160).
#include "FuzzTarget.h"
#include "GraphModel.h"
#include "Ranking.h"

namespace {

TRankRecord entryWithLaps(std::initializer_list<int32_t> laps, int32_t time) {
    TRankRecord r;
    r.setName(QStringLiteral("たろう"));
    r.Time = time;
    r.Miss = 2;
    r.setDateText(QStringLiteral("1998/06/20 22:05:07"));
    int k = 0;
    for (int32_t lap : laps)
        r.Lap[k++ % TRankRecord::LapCount] = lap;
    return r;
}

} // namespace

FuzzSeeds fuzzSeeds() {
    FuzzSeeds seeds;
    const TRankRecord records[] = {
        emptyRankEntry(QStringLiteral("d")),
        TRankRecord{},
        entryWithLaps({6000, 100, 150, 200, 51, 50, 149, 101}, 2600),
        entryWithLaps({-1, INT32_MAX, INT32_MIN, 0}, INT32_MIN),
        entryWithLaps({25, 75, 125}, 5000),
    };
    for (int i = 0; i < 5; ++i)
        seeds.inputs.push_back(QByteArray(1, static_cast<char>(i * 3 + 1)) + QByteArray(1, "aZq5J"[i]) +
                               records[i].toBytes());
    return seeds;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    FuzzInput in(data, size);
    const int slot = in.take<uint8_t>() % SlotCount + 1;
    const char typed = in.take<char>();
    QByteArray bytes = in.rest().left(TRankRecord::Size);
    bytes.append(QByteArray(TRankRecord::Size - bytes.size(), '\0'));
    const TRankRecord entry = TRankRecord::fromBytes(bytes.constData());

    for (int mode = 0; mode < 4; ++mode) {
        const bool keyLaps = mode & 1;
        const bool fiveSeconds = mode & 2;
        const graph::GraphView view = graph::drawGraph(entry, slot, keyLaps, fiveSeconds, QLatin1Char('.'));
        // A negative lap gives a negative height, which the window draws as nothing.
        for (const graph::Bar &bar : view.bars)
            FUZZ_CHECK(bar.top == graph::BarBottom - bar.height);
        for (const graph::ScaleMark *mark : {&view.upper, &view.middle})
            if (!mark->placed)
                FUZZ_CHECK(mark->caption.isEmpty());
        FUZZ_CHECK(view.rank == QString::number(slot) + QStringLiteral("位"));
        FUZZ_CHECK(view.rate.isEmpty() || entry.Time != 0);
    }
    const auto probe = graph::keyProbeText(entry, typed, QLatin1Char('.'));
    const bool letter = (typed >= 'a' && typed <= 'z') || (typed >= 'A' && typed <= 'Z');
    FUZZ_CHECK(probe.has_value() == letter);
    return 0;
}
