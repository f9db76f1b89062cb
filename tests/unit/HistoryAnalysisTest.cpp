// The history's figures: spreads, slowest letters, sum of best, progress lines
// and the CSV text.
#include "HistoryAnalysis.h"
#include "RecordBuilder.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

using namespace history;

namespace {

history::StoredRun runOf(int32_t time, int32_t miss = 0, int32_t lap = 100) {
    history::StoredRun run;
    run.record = makeRecord(QStringLiteral("ランク外"), time, miss, lap);
    return run;
}

// A run whose laps are all `lap` but for the letters given.
history::StoredRun runWithLaps(int32_t lap, std::initializer_list<std::pair<int, int32_t>> letters) {
    history::StoredRun run = runOf(lap * LetterCount, 0, lap);
    for (const auto &[letter, value] : letters)
        run.record.lap(letter) = value;
    return run;
}

struct SpreadCase {
    const char *what;
    std::vector<int32_t> values;
    Spread expected;
};

class SpreadTable : public ::testing::TestWithParam<SpreadCase> {};

// A case's description as a test name: letters and digits, the rest as _.
std::string caseName(const char *what) {
    std::string name(what);
    for (char &c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    return name;
}

} // namespace

TEST_P(SpreadTable, MedianAndQuartilesInterpolateBetweenSortedValues) {
    const SpreadCase &c = GetParam();
    const Spread s = spreadOf(c.values);
    EXPECT_EQ(s.count, c.expected.count) << c.what;
    EXPECT_DOUBLE_EQ(s.median, c.expected.median) << c.what;
    EXPECT_DOUBLE_EQ(s.q1, c.expected.q1) << c.what;
    EXPECT_DOUBLE_EQ(s.q3, c.expected.q3) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Spreads, SpreadTable,
    ::testing::Values(SpreadCase{"no values", {}, {0, 0, 0, 0}}, SpreadCase{"one value", {250}, {1, 250, 250, 250}},
                      // Positions 0.25, 0.5, 0.75 × 1: halfway between the two.
                      SpreadCase{"two values", {100, 200}, {2, 150, 125, 175}},
                      // Odd: positions 1, 2, 3 of 0..4, exactly on values; given unsorted.
                      SpreadCase{"odd count", {500, 100, 400, 200, 300}, {5, 300, 200, 400}},
                      // Even: positions 0.75, 1.5, 2.25 of 0..3.
                      SpreadCase{"even count", {100, 200, 300, 400}, {4, 250, 175, 325}},
                      // Position 2.25: 120 + .25 × 380.
                      SpreadCase{"ties", {120, 120, 120, 500}, {4, 120, 120, 215}},
                      SpreadCase{"all equal", {7, 7, 7}, {3, 7, 7, 7}},
                      // Laps of 1 (two keys in one millisecond) are values like any other.
                      SpreadCase{"laps of 1", {1, 1, 2, 1, 90}, {5, 1, 1, 2}},
                      // Positions 2.25, 4.5, 6.75 of 0..9: 30 + .25×10, (50 + 60) / 2, 70 + .75×10.
                      SpreadCase{"ten values", {10, 20, 30, 40, 50, 60, 70, 80, 90, 100}, {10, 55, 32.5, 77.5}},
                      SpreadCase{"negative laps of a foreign record", {-5, 10}, {2, 2.5, -1.25, 6.25}}),
    [](const ::testing::TestParamInfo<SpreadCase> &info) { return caseName(info.param.what); });

TEST(HistoryAnalysis, LetterSpreadsTakeOnlyTheNewestRunsAsked) {
    std::vector<history::StoredRun> runs;
    for (int i = 1; i <= 60; ++i)
        runs.push_back(runWithLaps(100, {{1, 1000 + i}, {26, i}})); // the newer, the larger
    const auto last10 = letterSpreads(runs, 10);
    // The newest ten have A = 1051..1060 and Z = 51..60.
    EXPECT_EQ(last10[0], (Spread{10, 1055.5, 1053.25, 1057.75}));
    EXPECT_EQ(last10[25], (Spread{10, 55.5, 53.25, 57.75}));
    EXPECT_EQ(last10[1], (Spread{10, 100, 100, 100}));

    EXPECT_EQ(letterSpreads(runs, 50)[25].count, 50);
    EXPECT_DOUBLE_EQ(letterSpreads(runs, 50)[25].median, 35.5); // 11..60
    for (const int all : {0, -1, 60, 1000}) {
        EXPECT_EQ(letterSpreads(runs, all)[25].count, 60) << all;
        EXPECT_DOUBLE_EQ(letterSpreads(runs, all)[25].median, 30.5) << all;
    }
}

TEST(HistoryAnalysis, LetterSpreadsOfASingleRunAndOfNone) {
    const auto one = letterSpreads({runWithLaps(80, {{3, 400}})}, 10);
    EXPECT_EQ(one[2], (Spread{1, 400, 400, 400}));
    EXPECT_EQ(one[0], (Spread{1, 80, 80, 80}));
    for (const Spread &s : letterSpreads({}, 10))
        EXPECT_EQ(s.count, 0);
}

TEST(HistoryAnalysis, SlowestTransitionsLeaveOutAAndBreakTiesByLetter) {
    // A is slowest of all (the reaction to GO) and must not count; F and K tie.
    const std::vector<history::StoredRun> runs{
        runWithLaps(100, {{1, 900}, {6, 300}, {11, 300}, {20, 450}, {3, 200}, {26, 150}, {9, 101}}),
        runWithLaps(100, {{1, 800}, {6, 300}, {11, 300}, {20, 350}, {3, 220}, {26, 170}, {9, 101}}),
    };
    const auto slow = slowestTransitions(letterSpreads(runs, 0));
    const std::vector<Transition> expected{{20, 400}, {6, 300}, {11, 300}, {3, 210}, {26, 160}};
    EXPECT_EQ(slow, expected);
    EXPECT_EQ(slowestTransitions(letterSpreads(runs, 0), 2).size(), 2u);
    EXPECT_TRUE(slowestTransitions(letterSpreads({}, 0)).empty());
}

namespace {

// `n` runs whose laps are `base` + the run's jitter (0, +2, -2, +1, -1, ...) but for
// the letters given, which add their own offset per run.
std::vector<history::StoredRun> jitteredRuns(int n, int32_t base,
                                             std::vector<std::pair<int, std::vector<int32_t>>> extra) {
    const int32_t jitter[] = {0, 2, -2, 1, -1, 2, -2, 1, -1, 0};
    std::vector<history::StoredRun> runs;
    for (int r = 0; r < n; ++r) {
        history::StoredRun run = runOf(0, 0, base + jitter[r % 10]);
        for (const auto &[letter, offsets] : extra)
            run.record.lap(letter) += offsets[static_cast<size_t>(r) % offsets.size()];
        runs.push_back(run);
    }
    return runs;
}

// A player's laps, drawn from a seeded generator of its own (the standard
// library's distributions differ between libraries): each history a typical lap
// of 100 to 200 ms, each run a tempo that varies by 8 %, each lap by 10 % around
// it, and one lap in 50 a hesitation of 2 to 8 times as long.
class Player {
  public:
    explicit Player(uint64_t seed, double lapSpread = 0.10) : random_(seed), lapSpread_(lapSpread) {}

    // `n` runs whose letters B..Z all share one distribution, but `slowLetter`
    // (if any) whose laps are `factor` times as long.
    std::vector<history::StoredRun> runs(int n, int slowLetter = 0, double factor = 1) {
        const double base = 100 + 100 * uniform();
        std::vector<history::StoredRun> out(static_cast<size_t>(n));
        for (history::StoredRun &run : out) {
            const double tempo = std::exp(0.08 * normal());
            for (int k = 1; k <= LetterCount; ++k) {
                double lap = base * tempo * std::exp(lapSpread_ * normal());
                if (uniform() < 0.02)
                    lap *= 2 + 6 * uniform();
                if (k == slowLetter)
                    lap *= factor;
                run.record.lap(k) = static_cast<int32_t>(std::lround(lap));
            }
        }
        return out;
    }
    int letter() { return 2 + static_cast<int>(uniform() * 25); } // B..Z

  private:
    double uniform() { return (static_cast<double>(random_() >> 11) + 0.5) / 9007199254740992.0; }
    double normal() { return std::sqrt(-2 * std::log(uniform())) * std::cos(6.283185307179586 * uniform()); }
    std::mt19937_64 random_;
    double lapSpread_;
};

std::vector<int> slowLetters(const std::vector<history::StoredRun> &runs, int lastRuns = 0) {
    std::vector<int> letters;
    const LetterLaps laps = letterLaps(runs, lastRuns);
    for (const Transition &t : slowTransitions(laps, letterSpreads(laps)))
        letters.push_back(t.letter);
    return letters;
}

struct SlowCase {
    const char *what;
    std::vector<history::StoredRun> runs;
    std::vector<int> marked; // letters, slowest first
};

class SlowTable : public ::testing::TestWithParam<SlowCase> {};

// Laps of 75, 76 or 77 ms at random, as a steady player's are.
std::vector<history::StoredRun> steadyRuns(int n, uint64_t seed, int slowerLetter = 0) {
    std::mt19937_64 random(seed);
    std::vector<history::StoredRun> runs(static_cast<size_t>(n));
    for (history::StoredRun &run : runs)
        for (int k = 1; k <= LetterCount; ++k)
            run.record.lap(k) = 75 + static_cast<int32_t>(random() % 3) + (k == slowerLetter ? 1 : 0);
    return runs;
}

// Ten runs of one player with Q, X and Z played slowly, by 40 to 100 %.
std::vector<history::StoredRun> slowQXZ() {
    Player player(1);
    std::vector<history::StoredRun> runs = player.runs(10);
    for (history::StoredRun &run : runs)
        for (const auto &[letter, factor] : {std::pair(17, 2.0), std::pair(24, 1.7), std::pair(26, 1.4)})
            run.record.lap(letter) = static_cast<int32_t>(run.record.lap(letter) * factor);
    return runs;
}

} // namespace

TEST_P(SlowTable, ALetterIsSlowOnlyWhenItIsClearlyAndConsistentlySlowerThanTheRunsOthers) {
    const SlowCase &c = GetParam();
    EXPECT_EQ(slowLetters(c.runs), c.marked) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    HistoryAnalysis, SlowTable,
    ::testing::Values(
        // Nine runs at 76 ms with D, K and R a millisecond slower: noise, not slowness.
        SlowCase{"noise_of_nine_runs", jitteredRuns(9, 76, {{4, {1}}, {11, {1}}, {18, {1}}}), {}},
        // Clearly slower, but four runs are too few to say so.
        SlowCase{"four_runs", jitteredRuns(4, 100, {{17, {200}}}), {}},
        // Q 200 ms slower with its laps 4 ms apart; J 30 ms slower but spread by 0 and 60.
        SlowCase{"five_runs", jitteredRuns(5, 100, {{17, {200}}, {10, {0, 60, 0, 60, 30}}}), {17}},
        // Six letters past their spread: the five slowest; A never counts.
        SlowCase{"at_most_five",
                 jitteredRuns(10, 100, {{1, {900}}, {2, {60}}, {3, {50}}, {4, {40}}, {5, {30}}, {6, {20}}, {7, {10}}}),
                 {2, 3, 4, 5, 6}},
        SlowCase{"no_runs", {}, {}},
        // Laps of 75, 76 or 77 ms: whichever letter drew the most 77s is not slow.
        SlowCase{"laps_of_75_76_77_over_10_runs", steadyRuns(10, 1), {}},
        SlowCase{"laps_of_75_76_77_over_50_runs", steadyRuns(50, 2), {}},
        // S always a millisecond slower: consistently, but by nothing a player could mend.
        SlowCase{"one_letter_always_1_ms_slower", std::vector<history::StoredRun>(10, runWithLaps(76, {{19, 77}})), {}},
        SlowCase{"one_letter_1_ms_slower_among_75_76_77", steadyRuns(50, 3, 19), {}},
        SlowCase{"q_x_z_played_slowly", slowQXZ(), {17, 24, 26}},
        // One hesitation of 3 s on K in ten steady runs.
        SlowCase{"one_3000_ms_outlier", jitteredRuns(10, 100, {{11, {0, 0, 0, 0, 0, 0, 2900, 0, 0, 0}}}), {}}),
    [](const ::testing::TestParamInfo<SlowCase> &info) { return std::string(info.param.what); });

// 2 000 simulated histories a case: how often noise marks a letter and how often a
// letter 20 % slower is found. The rule allows noise at most one history in 100.
TEST(HistoryAnalysis, SlowLettersOfSimulatedPlayers) {
    constexpr int Histories = 2000;
    struct Case {
        int runs;
        double lapSpread;
    };
    // A steady player's noise, and a player whose laps vary by 25 %.
    for (const Case c :
         {Case{5, 0.10}, Case{10, 0.10}, Case{50, 0.10}, Case{5, 0.25}, Case{10, 0.25}, Case{50, 0.25}}) {
        Player player(static_cast<uint64_t>(c.runs * 100 + c.lapSpread * 100), c.lapSpread);
        int marked = 0;
        for (int h = 0; h < Histories; ++h)
            marked += !slowLetters(player.runs(c.runs)).empty();
        EXPECT_LE(marked, Histories / 100) << c.runs << " runs, laps spread " << c.lapSpread;
    }
    Player player(20);
    int found = 0, others = 0;
    for (int h = 0; h < Histories; ++h) {
        const int letter = player.letter();
        const std::vector<int> marked = slowLetters(player.runs(10, letter, 1.2));
        found += std::find(marked.begin(), marked.end(), letter) != marked.end();
        others += std::any_of(marked.begin(), marked.end(), [letter](int l) { return l != letter; });
    }
    EXPECT_GE(found, Histories * 9 / 10);
    EXPECT_LE(others, Histories / 100);
}

TEST(HistoryAnalysis, SumOfBestTakesEachLettersBestOverAllRuns) {
    // Run 0 is the best run (2600 ms); run 1 is slower but has the best B and C.
    std::vector<history::StoredRun> runs{runWithLaps(100, {}), runWithLaps(110, {{2, 60}, {3, 70}}),
                                         runWithLaps(120, {{26, 90}})};
    runs[1].record.Time = 2700;
    const SumOfBest s = sumOfBest(runs);
    ASSERT_TRUE(s.valid);
    EXPECT_EQ(s.best[0], 100);
    EXPECT_EQ(s.best[1], 60);
    EXPECT_EQ(s.best[2], 70);
    EXPECT_EQ(s.best[25], 90);
    EXPECT_EQ(s.sum, 2600 - 40 - 30 - 10); // 2520
    EXPECT_EQ(s.bestRun, 0);
    EXPECT_EQ(s.bestRunTime, 2600);
    EXPECT_EQ(s.difference, 80);
}

TEST(HistoryAnalysis, SumOfBestOfOneRunIsItsLapsAndOfNoneIsInvalid) {
    history::StoredRun one = runWithLaps(100, {{5, 1}}); // a lap of 1 is a real lap
    one.record.Time = 2503;                              // the time is read a few ms after the last key
    const SumOfBest s = sumOfBest({one});
    ASSERT_TRUE(s.valid);
    EXPECT_EQ(s.sum, 2501);
    EXPECT_EQ(s.difference, 2);

    const SumOfBest none = sumOfBest({});
    EXPECT_FALSE(none.valid);
    EXPECT_EQ(none.bestRun, -1);
}

TEST(HistoryAnalysis, SumOfBestIgnoresLapsNoRunCanMake) {
    // A foreign record's 0 and negative laps are not bests; with no other lap for
    // a letter the sum is not valid.
    const SumOfBest only = sumOfBest({runWithLaps(100, {{4, 0}, {7, -30}})});
    EXPECT_FALSE(only.valid);
    EXPECT_EQ(only.best[3], 0);
    const SumOfBest both = sumOfBest({runWithLaps(100, {{4, 0}, {7, -30}}), runWithLaps(200, {})});
    ASSERT_TRUE(both.valid);
    EXPECT_EQ(both.best[3], 200);
    EXPECT_EQ(both.best[6], 200);
    EXPECT_EQ(both.sum, 24 * 100 + 2 * 200);
    EXPECT_EQ(both.bestRun, 0);
}

TEST(HistoryAnalysis, SumOfBestPicksTheFirstOfEqualBestRuns) {
    const SumOfBest s = sumOfBest({runOf(3000), runOf(2500), runOf(2500)});
    EXPECT_EQ(s.bestRun, 1);
}

TEST(HistoryAnalysis, ProgressHasTheBestSoFarAndARollingMedianOfTen) {
    const std::vector<int32_t> times{5000, 6000, 4000, 4500, 7000, 3000, 3000, 8000, 6500, 5500, 9000, 2000};
    std::vector<history::StoredRun> runs;
    for (size_t i = 0; i < times.size(); ++i)
        runs.push_back(runOf(times[i], static_cast<int32_t>(i % 3)));
    const std::vector<ProgressPoint> p = progressPoints(runs);
    ASSERT_EQ(p.size(), times.size());
    const std::vector<int32_t> best{5000, 5000, 4000, 4000, 4000, 3000, 3000, 3000, 3000, 3000, 3000, 2000};
    // Medians of the first 1, 2, 3 runs, and then of the last ten:
    // run 10: 3000 3000 4000 4500 5000 | 5500 6000 6500 7000 8000 -> 5250
    // run 11: 3000 3000 4000 4500 5500 | 6000 6500 7000 8000 9000 -> 5750
    // run 12: 2000 3000 3000 4000 4500 | 5500 6500 7000 8000 9000 -> 5000
    const std::vector<double> median{5000, 5500, 5000, 4750, 5000, 4750, 4500, 4750, 5000, 5250, 5750, 5000};
    for (size_t i = 0; i < times.size(); ++i) {
        EXPECT_EQ(p[i].time, times[i]) << i;
        EXPECT_EQ(p[i].miss, static_cast<int32_t>(i % 3)) << i;
        EXPECT_EQ(p[i].bestSoFar, best[i]) << i;
        EXPECT_DOUBLE_EQ(p[i].rollingMedian, median[i]) << i;
    }
    EXPECT_TRUE(progressPoints({}).empty());
    EXPECT_EQ(progressPoints({runOf(4321)}), (std::vector<ProgressPoint>{{4321, 0, 4321, 4321}}));
}

// The rolling median kept up as the window moves is the median of each window
// sorted afresh, for windows of every width over times with many equal values.
TEST(HistoryAnalysis, TheRollingMedianIsEachWindowsOwnMedian) {
    std::mt19937 random(7);
    std::vector<history::StoredRun> runs;
    for (int i = 0; i < 400; ++i)
        runs.push_back(runOf(3000 + static_cast<int32_t>(random() % 40) * 25));
    for (const int window : {1, 2, 3, 10, 50, 500}) {
        const std::vector<ProgressPoint> p = progressPoints(runs, window);
        ASSERT_EQ(p.size(), runs.size());
        for (size_t i = 0; i < runs.size(); ++i) {
            std::vector<int32_t> w;
            for (size_t j = i + 1 > size_t(window) ? i + 1 - size_t(window) : 0; j <= i; ++j)
                w.push_back(runs[j].record.Time);
            std::sort(w.begin(), w.end());
            const double median = w.size() % 2 ? w[w.size() / 2] : (w[w.size() / 2 - 1] + w[w.size() / 2]) / 2.0;
            ASSERT_DOUBLE_EQ(p[i].rollingMedian, median) << "window " << window << ", run " << i;
        }
    }
}

struct CsvFieldCase {
    const char *what;
    const char *text;
    const char *field;
};

class CsvFieldTable : public ::testing::TestWithParam<CsvFieldCase> {};

TEST_P(CsvFieldTable, TextFieldsAreQuotedAndFormulasDefused) {
    EXPECT_EQ(csvTextField(QString::fromUtf8(GetParam().text)), QString::fromUtf8(GetParam().field));
}

INSTANTIATE_TEST_SUITE_P(
    CsvFields, CsvFieldTable,
    ::testing::Values(
        CsvFieldCase{"empty", "", ""}, CsvFieldCase{"plain", "たろう", "たろう"},
        CsvFieldCase{"comma", "a,b", "\"a,b\""}, CsvFieldCase{"quotes", "say \"hi\"", "\"say \"\"hi\"\"\""},
        CsvFieldCase{"line_break", "two\nlines", "\"two\nlines\""}, CsvFieldCase{"leading_blank", " pad", "\" pad\""},
        // A spreadsheet would run these as formulas.
        CsvFieldCase{"equals", "=1+1", "\"'=1+1\""}, CsvFieldCase{"plus", "+81", "\"'+81\""},
        CsvFieldCase{"minus", "-2", "\"'-2\""}, CsvFieldCase{"at", "@SUM(A1)", "\"'@SUM(A1)\""},
        CsvFieldCase{"formula_with_quotes", "=HYPERLINK(\"x\",\"y\")", "\"'=HYPERLINK(\"\"x\"\",\"\"y\"\")\""},
        CsvFieldCase{"tab", "\tx", "\"'\tx\""},
        // Only the first character counts.
        CsvFieldCase{"equals_inside", "a=b", "a=b"}),
    [](const ::testing::TestParamInfo<CsvFieldCase> &info) { return std::string(info.param.what); });

TEST(HistoryAnalysis, CsvHasAHeaderAndOneLinePerRunWithItsLaps) {
    history::StoredRun ranked = runWithLaps(100, {{1, 612}, {26, 1}});
    ranked.id = 7;
    ranked.record.Time = 3113;
    ranked.record.Miss = 2;
    ranked.record.setDateText(QStringLiteral("2026/12/20 21:02:08"));
    ranked.moment = QDateTime(QDate(2026, 12, 20), QTime(12, 2, 8, 45), Qt::UTC);
    ranked.rank = 3;
    ranked.name = QStringLiteral("=cmd|' /C calc'!A0");
    ranked.ghost = true;
    ranked.factor = 0.9875;
    history::StoredRun imported = runOf(4000);
    imported.id = 1;
    imported.imported = true;
    imported.rank = 1;
    imported.name = QStringLiteral("山田, 太郎");

    // Misses of run 7 and of a run not exported; run 1 has none.
    const std::vector<RunMiss> misses{
        {5, {1, 'q', 10}}, {7, {2, 'v', 700}}, {7, {2, ' ', 780}}, {7, {26, ',', 3050}}, {9, {3, 'x', 1}}};
    const QByteArray csv = csvText({imported, ranked}, misses);
    ASSERT_TRUE(csv.startsWith("\xEF\xBB\xBF"
                               "id,")); // the byte-order mark, once
    const QStringList lines = QString::fromUtf8(csv.mid(3)).split(QStringLiteral("\r\n"));
    ASSERT_EQ(lines.size(), 4); // header, two runs, and the empty rest after the last CRLF
    EXPECT_EQ(lines[0], QStringLiteral("id,moment_utc,date,name,rank,time_ms,misses,ghost,factor,imported,"
                                       "A,B,C,D,E,F,G,H,I,J,K,L,M,N,O,P,Q,R,S,T,U,V,W,X,Y,Z,miss_keys"));
    EXPECT_EQ(lines[1], QStringLiteral("1,,1998/06/20 22:05:07,\"山田, 太郎\",1,4000,0,,,1,") +
                            QStringLiteral("100,").repeated(25) + QStringLiteral("100,"));
    EXPECT_EQ(lines[2], QStringLiteral("7,2026-12-20T12:02:08.045Z,2026/12/20 21:02:08,\"'=cmd|' /C calc'!A0\",3,"
                                       "3113,2,1,0.9875,0,612,") +
                            QStringLiteral("100,").repeated(24) + QStringLiteral("1,\"B>v@700 B>0x20@780 Z>,@3050\""));
    EXPECT_TRUE(lines[3].isEmpty());
    EXPECT_EQ(csvText({}), QByteArray("\xEF\xBB\xBF"
                                      "id,moment_utc,date,name,rank,time_ms,misses,ghost,factor,imported,"
                                      "A,B,C,D,E,F,G,H,I,J,K,L,M,N,O,P,Q,R,S,T,U,V,W,X,Y,Z,miss_keys\r\n"));
    EXPECT_EQ(csvText({imported, ranked}).split('\n')[2],
              csv.split('\n')[2].replace("\"B>v@700 B>0x20@780 Z>,@3050\"", ""));
}

// Misses per due letter, and the keys typed instead with a letter's two cases as one.
TEST(HistoryAnalysis, MissSummaryCountsPerLetterAndRanksTheKeysTypedInstead) {
    const std::vector<MissTally> tallies{{18, 't', 7},  {18, 'T', 5}, {18, 'e', 3}, {3, 'x', 5}, {3, 'v', 5},
                                         {26, 0x1b, 1}, {0, 'a', 9},  {27, 'a', 9}, {5, 'r', 0}};
    const MissSummary s = missSummary(tallies, 4, 3);
    EXPECT_EQ(s.runs, 4);
    EXPECT_EQ(s.total, 26); // the letters out of range and the empty count left out
    EXPECT_EQ(s.perLetter[17], 15);
    EXPECT_EQ(s.perLetter[2], 10);
    EXPECT_EQ(s.perLetter[25], 1);
    EXPECT_EQ(s.perLetter[4], 0);
    EXPECT_DOUBLE_EQ(s.rate(18), 3.75);
    EXPECT_DOUBLE_EQ(s.rate(1), 0);
    // R→T 12 first; C→V and C→X tie at 5 and go by byte, R→E falls past the top 3.
    EXPECT_EQ(s.commonest, (std::vector<MissTally>{{18, 'T', 12}, {3, 'V', 5}, {3, 'X', 5}}));
    EXPECT_EQ(missSummary({}, 0).total, 0);
    EXPECT_DOUBLE_EQ(missSummary(tallies, 0).rate(18), 0); // no runs: no rate
}

TEST(HistoryAnalysis, TypedKeysAreNamedAsThePlayerSeesThem) {
    const std::pair<int, const char16_t *> cases[] = {{'t', u"T"},     {'T', u"T"},    {'3', u"3"},
                                                      {';', u";"},     {' ', u"空白"}, {0x1b, u"0x1B"},
                                                      {0x0d, u"0x0D"}, {0xa4, u"0xA4"}};
    for (const auto &[byte, text] : cases)
        EXPECT_EQ(typedKeyText(byte), QString::fromUtf16(text)) << byte;
}
