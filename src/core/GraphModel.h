#pragma once

#include "RankRecord.h"

#include <QChar>
#include <QString>

#include <array>
#include <cstdint>
#include <optional>

// Everything the graph window shows for one ranking entry, worked out from the
// entry and the window's two options; the window only applies it.
namespace graph {

constexpr int BarCount = TRankRecord::LapCount;
constexpr int64_t BarBottom = 153; // every bar ends here, whatever its height
constexpr int32_t FullHeight = 100;

enum class BarColor { Blue, Yellow, Red }; // good, ordinary and weak keys

struct Bar {
    int32_t height = 0;
    int64_t top = BarBottom; // above the plot or below it for entries no run produces
    BarColor color = BarColor::Blue;
};

// A scale line and the caption beside it.
struct ScaleMark {
    // False when the line's place cannot be worked out: line and caption are not shown.
    bool placed = true;
    int64_t lineTop = 0;
    int64_t captionTop = 0;
    QString caption;
    std::optional<QString> hint; // none: the caption keeps the hint it has
};

struct GraphView {
    std::array<Bar, BarCount> bars{};
    ScaleMark upper;  // the slowest lap, the total time or 5 s
    ScaleMark middle; // the average lap, half the total time or 2.5 s
    QString title;
    QString rank, name, time, misses;   // the entry panel
    QString best, worst, average, rate; // the lap panel; empty when it cannot be worked out
};

// `slot` is the ranking slot shown (1..11). Per-key laps when `keyLaps`, else the
// running total, scaled to 5 s when `fiveSeconds` and to the entry's time when not.
GraphView drawGraph(const TRankRecord &entry, int slot, bool keyLaps, bool fiveSeconds, QChar decimalPoint);

// "Aキー：0.123秒" for a typed letter of either case; nothing for any other byte.
std::optional<QString> keyProbeText(const TRankRecord &entry, char typed, QChar decimalPoint);

} // namespace graph
