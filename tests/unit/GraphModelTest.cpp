#include "GraphModel.h"
#include "Ranking.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <optional>
#include <string>
#include <vector>

using graph::BarColor;
using graph::GraphView;

namespace {

constexpr QChar Point = QLatin1Char('.');

enum class Mode { KeyLaps, Total, FiveSeconds };

GraphView draw(const TRankRecord &e, Mode mode, int slot = 1) {
    return graph::drawGraph(e, slot, mode == Mode::KeyLaps, mode == Mode::FiveSeconds, Point);
}

TRankRecord withLaps(int32_t time, std::vector<int32_t> laps, int32_t fill = 0) {
    TRankRecord e = makeRecord(QStringLiteral("e"), time, 0, fill);
    for (size_t i = 0; i < laps.size(); ++i)
        e.Lap[i] = laps[i];
    return e;
}

std::vector<int32_t> heights(const GraphView &v) {
    std::vector<int32_t> out;
    for (const graph::Bar &b : v.bars)
        out.push_back(b.height);
    return out;
}

std::vector<int32_t> upTo100(int32_t step) { // step, 2 step, ... capped at 100
    std::vector<int32_t> out;
    for (int k = 1; k <= 26; ++k)
        out.push_back(std::min(100, k * step));
    return out;
}

struct MarkText {
    int64_t captionTop, lineTop;
    const char *caption;
};

void expectMark(const graph::ScaleMark &m, const MarkText &want) {
    EXPECT_TRUE(m.placed);
    EXPECT_EQ(m.captionTop, want.captionTop);
    EXPECT_EQ(m.lineTop, want.lineTop);
    EXPECT_EQ(m.caption, QString::fromUtf8(want.caption));
}

// The default entry: 26 laps of 3846 ms, 99999 ms, no misses.
struct DefaultCase {
    Mode mode;
    std::vector<int32_t> heights;
    MarkText upper, middle;
    const char *title;
};

void PrintTo(const DefaultCase &c, std::ostream *os) {
    *os << c.title;
}

class DefaultEntry : public ::testing::TestWithParam<DefaultCase> {};

TEST_P(DefaultEntry, DrawsTheBarsLinesAndCaptionsOfTheMode) {
    const DefaultCase c = GetParam();
    const GraphView v = draw(defaultTable(QString())[1], c.mode);
    EXPECT_EQ(heights(v), c.heights);
    for (const graph::Bar &b : v.bars) {
        EXPECT_EQ(b.top, 153 - b.height);
        EXPECT_EQ(b.color, BarColor::Yellow); // 3846 against an average of 3846.1
    }
    expectMark(v.upper, c.upper);
    expectMark(v.middle, c.middle);
    EXPECT_EQ(v.title, QString::fromUtf8(c.title));
    EXPECT_EQ(v.rank, QStringLiteral("1位"));
    EXPECT_EQ(v.name, QStringLiteral("未登録"));
    EXPECT_EQ(v.time, QStringLiteral("99.999秒"));
    EXPECT_EQ(v.misses, QStringLiteral("0回"));
    EXPECT_EQ(v.best, QStringLiteral("3.846秒"));
    EXPECT_EQ(v.worst, QStringLiteral("3.846秒"));
    EXPECT_EQ(v.average, QStringLiteral("3.846秒"));
    EXPECT_EQ(v.rate, QStringLiteral(" 0.26打")); // "%5.2f" pads on the left
}

INSTANTIATE_TEST_SUITE_P(
    ThreeModes, DefaultEntry,
    ::testing::Values(
        // round(99999 ÷ 26 ÷ 3846 × 100) = round(100.003) = 100: the average line lies on the upper one.
        DefaultCase{Mode::KeyLaps,
                    std::vector<int32_t>(26, 100),
                    {48, 53, "3.846"},
                    {48, 53, "3.846"},
                    "キーごとのラップタイム比較"},
        // Each key adds round(3.846) = 4: 4 .. 96 for A to X, Y and Z capped at 100. 99999 ÷ 2000 = 49.9995.
        DefaultCase{Mode::Total, upTo100(4), {48, 53, "99.999"}, {98, 103, "50.000"}, "トータルタイムの推移"},
        // A is round(3846 ÷ 50) = round(76.92) = 77; B is capped from 154.
        DefaultCase{Mode::FiveSeconds,
                    [] {
                        std::vector<int32_t> h(26, 100);
                        h[0] = 77;
                        return h;
                    }(),
                    {48, 53, "5.000"},
                    {98, 103, "2.500"},
                    "トータルタイムの推移(5秒固定)"}));

// Heights of chosen entries in the total-time modes.
struct HeightCase {
    const char *rule;
    TRankRecord entry;
    Mode mode;
    std::vector<int32_t> heights; // the first bars; the rest must equal the last one given
};

void PrintTo(const HeightCase &c, std::ostream *os) {
    *os << c.rule;
}

class TotalHeights : public ::testing::TestWithParam<HeightCase> {};

TEST_P(TotalHeights, AddTheSeparatelyRoundedHeightsOfTheKeys) {
    const HeightCase c = GetParam();
    const GraphView v = draw(c.entry, c.mode);
    std::vector<int32_t> want = c.heights;
    want.resize(26, c.heights.back());
    EXPECT_EQ(heights(v), want);
    for (const graph::Bar &b : v.bars)
        EXPECT_EQ(b.top, 153 - b.height);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TotalHeights,
    ::testing::Values(
        // 25 ÷ 50 = 0.5 → 0, 75 ÷ 50 = 1.5 → 2, 125 ÷ 50 = 2.5 → 2: halves go to the even neighbour.
        HeightCase{"halves in the 5-second scale", withLaps(1000, {25, 75, 125}), Mode::FiveSeconds, {0, 2, 4}},
        // Four laps of 25 ms add 0 each, though together they are 100 ms, 2 pixels.
        HeightCase{"running total of rounded heights", withLaps(1000, {25, 25, 25, 25}), Mode::FiveSeconds, {0}},
        // A's own height is not capped: 6000 ÷ 50 = 120 rises above the plot area.
        HeightCase{"first lap of 6000 ms", withLaps(99999, {6000}, 3846), Mode::FiveSeconds, {120, 100}},
        // Free scale: 7 laps of 345 ms (3.45 → 3) and 19 of 399 ms (→ 4) in 10 s end at 97.
        HeightCase{
            "free scale ending at 97",
            withLaps(10000, {345, 345, 345, 345, 345, 345, 345}, 399),
            Mode::Total,
            {3, 6, 9, 12, 15, 18, 21, 25, 29, 33, 37, 41, 45, 49, 53, 57, 61, 65, 69, 73, 77, 81, 85, 89, 93, 97}}));

TEST(GraphScale, FreeScaleLinesFollowTheLastBar) {
    TRankRecord e = withLaps(10000, {345, 345, 345, 345, 345, 345, 345}, 399);
    e.lap(26) = 403;
    const GraphView v = draw(e, Mode::Total);
    ASSERT_EQ(v.bars[25].height, 97);
    EXPECT_EQ(v.bars[25].top, 56);
    expectMark(v.upper, {51, 56, "10.000"});
    expectMark(v.middle, {101, 106, "5.000"});
    EXPECT_EQ(v.upper.hint, QStringLiteral("トータルタイム"));
    EXPECT_EQ(v.middle.hint, QStringLiteral("トータルタイムの半分"));
}

TEST(GraphScale, KeyLapsScaleToTheSlowestLapAndMarkTheAverage) {
    // Slowest 400, average 5200 ÷ 26 = 200: bars of 100, 50, 25; the average line at height 50.
    const TRankRecord e = withLaps(5200, {400, 200, 100}, 200);
    const GraphView v = draw(e, Mode::KeyLaps);
    EXPECT_EQ(v.bars[0].height, 100);
    EXPECT_EQ(v.bars[1].height, 50);
    EXPECT_EQ(v.bars[1].top, 103);
    EXPECT_EQ(v.bars[2].height, 25);
    expectMark(v.upper, {48, 53, "0.400"});
    expectMark(v.middle, {98, 103, "0.200"});
    EXPECT_EQ(v.upper.hint, QStringLiteral("一番遅いラップ"));
    EXPECT_EQ(v.middle.hint, QStringLiteral("平均のラップ"));
    EXPECT_EQ(v.best, QStringLiteral("0.100秒"));
    EXPECT_EQ(v.worst, QStringLiteral("0.400秒"));
}

TEST(GraphScale, FiveSecondScaleLeavesTheHintsAlone) {
    const GraphView v = draw(defaultTable(QString())[1], Mode::FiveSeconds);
    EXPECT_FALSE(v.upper.hint.has_value());
    EXPECT_FALSE(v.middle.hint.has_value());
}

// Time 2600 ms: average 100 ms, red from 150, blue up to 50.
struct ColorCase {
    int32_t lap;
    BarColor color;
};

class ColorLimits : public ::testing::TestWithParam<ColorCase> {};

TEST_P(ColorLimits, ComeFromTheKeysOwnLapInEveryMode) {
    const ColorCase c = GetParam();
    const TRankRecord e = withLaps(2600, {c.lap}, 100);
    for (Mode mode : {Mode::KeyLaps, Mode::Total, Mode::FiveSeconds})
        EXPECT_EQ(draw(e, mode).bars[0].color, c.color) << static_cast<int>(mode);
}

INSTANTIATE_TEST_SUITE_P(Limits, ColorLimits,
                         ::testing::Values(ColorCase{150, BarColor::Red}, ColorCase{149, BarColor::Yellow},
                                           ColorCase{51, BarColor::Yellow}, ColorCase{50, BarColor::Blue},
                                           ColorCase{0, BarColor::Blue}, ColorCase{9999, BarColor::Red}));

TEST(GraphTexts, AverageOfHalfAMillisecondRoundsUp) {
    // 13013 ÷ 26 = 500.5 ms: 0.5005 s shows 0.501, where the nearest double would give 0.500.
    const GraphView v = draw(withLaps(13013, {}, 600), Mode::KeyLaps);
    EXPECT_EQ(v.average, QStringLiteral("0.501秒"));
    EXPECT_EQ(v.middle.caption, QStringLiteral("0.501"));
}

TEST(GraphTexts, EntryPanelShowsSlotNameTimeAndMisses) {
    TRankRecord e = makeRecord(QStringLiteral("あいうえおかきく"), 4321, 12, 166);
    const GraphView v = graph::drawGraph(e, 11, true, false, QLatin1Char(','));
    EXPECT_EQ(v.rank, QStringLiteral("11位")); // the last run, though the grid calls it 直前
    EXPECT_EQ(v.name, QStringLiteral("あいうえおかきく"));
    EXPECT_EQ(v.time, QStringLiteral("4,321秒")); // the locale's separator
    EXPECT_EQ(v.misses, QStringLiteral("12回"));
    EXPECT_EQ(v.rate, QStringLiteral(" 8,79打")); // 38 ÷ 4321 × 1000 = 8.794...
}

// Entries that no run or default produces: the all-zero slot of a short data
// file, damaged or imported records. Nothing may fault; what cannot be worked
// out is shown as a bar of height 0 or an empty text.
TEST(UnscalableEntries, AllZeroSlotShowsFlatBarsAndNoScaleWhereThereIsNone) {
    const TRankRecord zero;
    const GraphView keys = draw(zero, Mode::KeyLaps, 5);
    EXPECT_EQ(heights(keys), std::vector<int32_t>(26, 0));
    EXPECT_EQ(keys.bars[0].top, 153);
    expectMark(keys.upper, {48, 53, "0.000"});
    EXPECT_FALSE(keys.middle.placed);
    EXPECT_EQ(keys.middle.caption, QString());
    EXPECT_EQ(keys.middle.hint, QStringLiteral("平均のラップ"));
    EXPECT_EQ(keys.time, QStringLiteral("0.000秒"));
    EXPECT_EQ(keys.average, QStringLiteral("0.000秒"));
    EXPECT_EQ(keys.best, QStringLiteral("0.000秒"));
    EXPECT_EQ(keys.rate, QString()); // no keystrokes per second in no time
    EXPECT_EQ(keys.rank, QStringLiteral("5位"));

    const GraphView total = draw(zero, Mode::Total);
    EXPECT_EQ(heights(total), std::vector<int32_t>(26, 0));
    EXPECT_FALSE(total.upper.placed);
    EXPECT_FALSE(total.middle.placed);
    EXPECT_EQ(total.upper.caption, QString());
    EXPECT_EQ(total.upper.hint, QStringLiteral("トータルタイム"));

    // The 5-second scale needs no divisor from the entry.
    const GraphView five = draw(zero, Mode::FiveSeconds);
    EXPECT_EQ(heights(five), std::vector<int32_t>(26, 0));
    expectMark(five.upper, {48, 53, "5.000"});
}

TEST(UnscalableEntries, NegativeTimeGivesNoFreeTotalScale) {
    const GraphView negTime = draw(withLaps(-2600, {}, 100), Mode::Total);
    EXPECT_EQ(heights(negTime), std::vector<int32_t>(26, 0));
    EXPECT_FALSE(negTime.upper.placed);
    EXPECT_EQ(negTime.rate, QStringLiteral("-10.00打")); // a negative time still divides
}

// Only a slowest lap of 0 leaves the per-key scale undefined; a negative one
// divides like any other.
struct SlowestCase {
    const char *what;
    int32_t time;
    std::vector<int32_t> laps;
    int32_t fill;
    std::vector<int32_t> heights;
    std::optional<int64_t> middleLine; // none: the middle line is not placed
    const char *worst;
};

class SlowestLap : public ::testing::TestWithParam<SlowestCase> {};

TEST_P(SlowestLap, ScalesTheBarsUnlessItIsZero) {
    const SlowestCase c = GetParam();
    const GraphView v = draw(withLaps(c.time, c.laps, c.fill), Mode::KeyLaps);
    EXPECT_EQ(heights(v), c.heights);
    for (const graph::Bar &b : v.bars)
        EXPECT_EQ(b.top, 153 - b.height);
    EXPECT_EQ(v.middle.placed, c.middleLine.has_value());
    if (c.middleLine) {
        EXPECT_EQ(v.middle.lineTop, *c.middleLine);
    }
    expectMark(v.upper, {48, 53, c.worst});
    EXPECT_EQ(v.worst, QString::fromUtf8(c.worst) + QStringLiteral("秒"));
}

std::vector<int32_t> firstThenRest(int32_t first, int32_t rest) {
    std::vector<int32_t> out(26, rest);
    out[0] = first;
    return out;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SlowestLap,
    ::testing::Values(
        // -100 ÷ -100 × 100 = 100; the average 769.2 ms gives round(-769.2) = -769: line at 148 + 769 + 5.
        SlowestCase{"26 laps of -100", 20000, {}, -100, std::vector<int32_t>(26, 100), 922, "-0.100"},
        // -200 ÷ -100 × 100 = 200; the average 100 ms lies at -100 pixels: 148 + 100 + 5.
        SlowestCase{"one lap of -200", 2600, {-200}, -100, firstThenRest(200, 100), 253, "-0.100"},
        SlowestCase{"slowest 0 among negatives", 2600, {0}, -100, std::vector<int32_t>(26, 0), std::nullopt, "0.000"},
        SlowestCase{"laps of 100", 2600, {}, 100, std::vector<int32_t>(26, 100), 53, "0.100"}),
    [](const ::testing::TestParamInfo<SlowestCase> &info) {
        std::string name = info.param.what;
        std::replace_if(
            name.begin(), name.end(), [](char ch) { return !std::isalnum(static_cast<unsigned char>(ch)); }, '_');
        return name;
    });

TEST(UnscalableEntries, HeightsBeyond32BitsAreDrawnFlat) {
    // 2147483647 ÷ 1 × 100 leaves the range: A cannot be drawn, nor any running total after it.
    const GraphView total = draw(withLaps(1, {2147483647}, 1), Mode::Total);
    EXPECT_EQ(heights(total), std::vector<int32_t>(26, 0));
    EXPECT_FALSE(total.upper.placed);
    EXPECT_EQ(total.rate, QStringLiteral("26000.00打"));

    // Per key only the bar out of range is lost: -2147483648 ÷ 1 × 100.
    const GraphView keys = draw(withLaps(2600, {INT32_MIN, 1}, 1), Mode::KeyLaps);
    EXPECT_EQ(keys.bars[0].height, 0);
    EXPECT_EQ(keys.bars[1].height, 100);
    EXPECT_EQ(keys.best, QStringLiteral("-2147483.648秒"));

    // A running total below the range stops the later bars; those before it stand.
    const GraphView run = draw(withLaps(100, {1, INT32_MIN, INT32_MIN}, 100), Mode::Total);
    EXPECT_EQ(run.bars[0].height, 1);
    EXPECT_EQ(run.bars[1].height, -2147483647);
    EXPECT_EQ(run.bars[1].top, 153 + 2147483647LL); // far below the window
    const std::vector<int32_t> h = heights(run);
    EXPECT_EQ(std::vector<int32_t>(h.begin() + 2, h.end()), std::vector<int32_t>(24, 0));
    EXPECT_FALSE(run.upper.placed);

    // A huge miss count must not wrap: (26 + 2147483647) ÷ 1000 × 1000.
    TRankRecord e = withLaps(1000, {}, 10);
    e.Miss = 2147483647;
    EXPECT_EQ(draw(e, Mode::KeyLaps).rate, QStringLiteral("2147483673.00打"));
}

struct ProbeCase {
    char typed;
    const char *text; // nullptr: nothing shown
};

class KeyProbe : public ::testing::TestWithParam<ProbeCase> {};

TEST_P(KeyProbe, ShowsTheLapOfATypedLetterOfEitherCase) {
    const ProbeCase c = GetParam();
    TRankRecord e = withLaps(5000, {123}, 200);
    e.lap(26) = 12345;
    const std::optional<QString> text = graph::keyProbeText(e, c.typed, Point);
    if (c.text)
        EXPECT_EQ(text, QString::fromUtf8(c.text));
    else
        EXPECT_FALSE(text.has_value());
}

INSTANTIATE_TEST_SUITE_P(Keys, KeyProbe,
                         ::testing::Values(ProbeCase{'a', "Aキー：0.123秒"}, ProbeCase{'A', "Aキー：0.123秒"},
                                           ProbeCase{'z', "Zキー：12.345秒"}, ProbeCase{'Z', "Zキー：12.345秒"},
                                           ProbeCase{'b', "Bキー：0.200秒"},
                                           // the neighbours of the two letter ranges
                                           ProbeCase{'@', nullptr}, ProbeCase{'[', nullptr}, ProbeCase{'`', nullptr},
                                           ProbeCase{'{', nullptr}, ProbeCase{'1', nullptr}, ProbeCase{' ', nullptr},
                                           ProbeCase{'\xc1', nullptr})); // 'A' + 128 is no letter

} // namespace
