/*
 * Checks the rules of a typing run as plain function calls: times and stopwatch readings are
 * passed in as integers, so no test waits for a clock. A RunState carries a run from step to step.
 * startCountdown clears it, countdownTick lowers CountDown to -1, go picks the record the ghost
 * replays, judgeKey and ghostStep then advance player and ghost separately, and finish turns Z's
 * split into the run time. The ghost's total and the record it replayed then feed the calibration
 * that scales its later intervals. Tests that begin after the countdown set the fields they need
 * by hand, often with odd starting values so that a missing or stray write shows.
 */
#include "TimeAttack.h"
#include "Ghost.h"
#include "RecordBuilder.h"

#include <gtest/gtest.h>

#include <limits>

using timeattack::Key;

namespace {

// A run after GO.
timeattack::RunState running() {
    // judgeKey ignores keys while CountDown is 0 or more and judges them at -1, so a test that
    // skips the countdown has to set -1 itself.
    timeattack::RunState run;
    run.CountDown = -1;
    return run;
}

// typedAfter is the absolute count expected after the key, while missAfter is the increase over
// the misses the run started with.
struct KeyCase {
    const char *what;
    int32_t countDown;
    int32_t typed;
    char key;
    Key verdict;
    int32_t typedAfter;
    int32_t missAfter;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of KeyCase.
// Failures then name the case instead of dumping its bytes.
void PrintTo(const KeyCase &c, std::ostream *os) {
    *os << c.what;
}

class KeyRule : public testing::TestWithParam<KeyCase> {};

constexpr int32_t Reading = 1234; // the stopwatch read before the key was judged
// Negative and different from Reading, so a split that was cleared to 0 or given the reading by
// mistake is told apart from one left alone.
constexpr int32_t Untouched = -7;

TEST_P(KeyRule, JudgesOneCharacter) {
    const KeyCase &c = GetParam();
    timeattack::RunState s;
    s.CountDown = c.countDown;
    s.TypedCount = c.typed;
    // Starting at 3 rather than 0 catches a judge that sets or clears the count instead of adding
    // to it.
    s.MissCount = 3;
    s.SplitTime.fill(Untouched);
    EXPECT_EQ(timeattack::judgeKey(s, c.key, Reading), c.verdict);
    EXPECT_EQ(s.TypedCount, c.typedAfter);
    EXPECT_EQ(s.MissCount, 3 + c.missAfter);
    EXPECT_EQ(s.CountDown, c.countDown);
    // Only a correct letter writes a split, and only its own, with the reading.
    for (int k = 0; k < timeattack::Letters; ++k) {
        // The split's index is the count before the key: with 4 letters typed, a correct 'e'
        // writes SplitTime[4] and makes the count 5. For a miss, a cancel or an ignored key
        // typedAfter equals typed, so no split may change.
        const bool written = c.typedAfter > c.typed && k == c.typed;
        EXPECT_EQ(s.SplitTime[static_cast<size_t>(k)], written ? Reading : Untouched) << "split " << k;
    }
}

// The typed count names the letter that is due: 0 means A, 4 means E, 25 means Z, and 26 means the
// run is over. A new case must keep typedAfter at typed + 1 for a correct letter, or the split
// check above expects no write.
INSTANTIATE_TEST_SUITE_P(
    TimeAttack, KeyRule,
    testing::Values(KeyCase{"a first is correct", -1, 0, 'a', Key::Correct, 1, 0},
                    KeyCase{"A first is correct", -1, 0, 'A', Key::Correct, 1, 0},
                    KeyCase{"b first is a miss", -1, 0, 'b', Key::Miss, 0, 1},
                    KeyCase{"B first is a miss", -1, 0, 'B', Key::Miss, 0, 1},
                    // The codes just below each case's A: '`' is 'a' - 1, '@' is 'A' - 1.
                    KeyCase{"backquote first is a miss", -1, 0, '`', Key::Miss, 0, 1},
                    KeyCase{"at sign first is a miss", -1, 0, '@', Key::Miss, 0, 1},
                    // 0xC1 is 'A' + 128: a Shift_JIS byte must not pass for a letter.
                    KeyCase{"a high byte is a miss", -1, 0, '\xC1', Key::Miss, 0, 1},
                    KeyCase{"space is a miss", -1, 4, ' ', Key::Miss, 4, 1},
                    KeyCase{"enter is a miss", -1, 4, '\r', Key::Miss, 4, 1},
                    KeyCase{"backspace is a miss", -1, 4, '\b', Key::Miss, 4, 1},
                    KeyCase{"a letter already typed is a miss", -1, 4, 'd', Key::Miss, 4, 1},
                    KeyCase{"the next letter but one is a miss", -1, 4, 'f', Key::Miss, 4, 1},
                    KeyCase{"e after four letters is correct", -1, 4, 'e', Key::Correct, 5, 0},
                    KeyCase{"y after 25 letters is a miss", -1, 25, 'y', Key::Miss, 25, 1},
                    // The codes just after Z and z.
                    KeyCase{"left bracket after 25 letters is a miss", -1, 25, '[', Key::Miss, 25, 1},
                    KeyCase{"left brace after 25 letters is a miss", -1, 25, '{', Key::Miss, 25, 1},
                    KeyCase{"z as the 26th letter finishes", -1, 25, 'z', Key::Finished, 26, 0},
                    KeyCase{"Z as the 26th letter finishes", -1, 25, 'Z', Key::Finished, 26, 0},
                    // Escape in each phase: judged only between GO and the 26th letter.
                    KeyCase{"escape in the countdown is not judged", 2, 0, 27, Key::Ignored, 0, 0},
                    KeyCase{"escape at the last countdown step is not judged", 0, 0, 27, Key::Ignored, 0, 0},
                    KeyCase{"escape before the first letter cancels", -1, 0, 27, Key::Cancel, 0, 0},
                    KeyCase{"escape in the middle cancels", -1, 13, 27, Key::Cancel, 13, 0},
                    KeyCase{"escape before Z cancels", -1, 25, 27, Key::Cancel, 25, 0},
                    KeyCase{"escape after the finish is not judged", -1, 26, 27, Key::Ignored, 26, 0},
                    KeyCase{"a letter in the countdown is not judged", 1, 0, 'a', Key::Ignored, 0, 0},
                    KeyCase{"a key after the finish is not judged", -1, 26, 'a', Key::Ignored, 26, 0}));

TEST(TimeAttack, AWholeRunOfMixedCaseWithMissesRecordsEverySplit) {
    timeattack::RunState s = running();
    const std::string keys = "aBcdXefGhijklmnop qrsTuvwxy1Z";
    int32_t now = 0;
    Key last = Key::Ignored;
    for (char k : keys) {
        // The clock moves before the key is judged, so the nth key reads 10 x n. Misses use up
        // time too: e is the sixth key because of the X before it, and its split is 60.
        now += 10;
        last = timeattack::judgeKey(s, k, now);
    }
    EXPECT_EQ(last, Key::Finished);
    EXPECT_EQ(s.MissCount, 3);
    EXPECT_EQ(s.SplitTime[0], 10);
    EXPECT_EQ(s.SplitTime[4], 60); // after the miss X at 50
    // 26 letters and 3 misses make 29 keys, so Z is read at 290.
    EXPECT_EQ(s.SplitTime[25], static_cast<int32_t>(keys.size()) * 10);
}

// The judge logs each miss: the due letter, the byte, when.
TEST(TimeAttack, MissLogKeepsEachMissUpToItsCapacityAndCountsTheRest) {
    timeattack::RunState s = running();
    const std::string keys = "aBcdXefGhijklmnop qrsTuvwxy1Z";
    int32_t now = 0;
    for (char k : keys) {
        now += 10;
        timeattack::judgeKey(s, k, now);
    }
    // A reference to the run's own log, not a copy, so the check after startCountdown below sees
    // the log being cleared.
    timeattack::MissLog &log = s.misses;
    ASSERT_EQ(log.count, 3);
    // A miss names the letter that was due, counted from 1, not the one typed: X came when E, the
    // 5th, was due, as the fifth key at 50.
    EXPECT_EQ(log.misses[0], (history::Miss{5, 'X', 50}));
    EXPECT_EQ(log.misses[1], (history::Miss{17, ' ', 180}));
    EXPECT_EQ(log.misses[2], (history::Miss{26, '1', 280}));
    EXPECT_EQ(log.lost, 0);

    // Three misses are already logged, so Capacity - 3 of these Capacity + 2 fit and 5 are lost.
    // The last one kept has i = Capacity - 4. add takes the letter index from 0 and logs it from
    // 1, and the byte must come back as 0xa4 even where char is signed.
    for (int i = 0; i < timeattack::MissLog::Capacity + 2; ++i)
        log.add(0, static_cast<char>(0xa4), i);
    EXPECT_EQ(log.count, timeattack::MissLog::Capacity);
    EXPECT_EQ(log.lost, 5);
    EXPECT_EQ(log.misses[timeattack::MissLog::Capacity - 1],
              (history::Miss{1, 0xa4, timeattack::MissLog::Capacity - 4}));
    timeattack::startCountdown(s); // a new run starts a new log
    EXPECT_EQ(log.count + log.lost, 0);
}

TEST(TimeAttack, PlayersRowGrowsByOneLetterFromTheTable) {
    EXPECT_EQ(timeattack::typedRow(0), QString());
    EXPECT_EQ(timeattack::typedRow(3), QStringLiteral("ABC"));
    EXPECT_EQ(timeattack::typedRow(26), QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ"));
    // Taking the address compiles only while typedRow returns a reference, and equal addresses
    // show that both calls gave the same string object.
    EXPECT_EQ(&timeattack::typedRow(5), &timeattack::typedRow(5)); // made once, not per key
}

TEST(TimeAttack, CountdownShowsThreeTwoOneThenGoAndBeepsAtEachTick) {
    // The fields below are left as a finished run would leave them, so the zeros checked after
    // startCountdown prove that it resets them.
    timeattack::RunState run = running();
    run.TypedCount = 26;
    run.GhostPos = 26;
    run.MissCount = 9;
    run.GhostTotal = 2627;
    EXPECT_EQ(timeattack::startCountdown(run), QStringLiteral("3秒前"));
    // CountDown holds the step the next tick will show, not the one on screen: the 3 is already
    // returned as the caption. The tick at 2 shows 2 and leaves 1, and the tick at 0 shows GO and
    // leaves -1, which opens the run to keys.
    EXPECT_EQ(run.CountDown, 2);
    EXPECT_EQ(run.TypedCount, 0);
    EXPECT_EQ(run.GhostPos, 0);
    EXPECT_EQ(run.MissCount, 0);
    EXPECT_EQ(run.GhostTotal, 0); // an earlier run's ghost time must not calibrate this run

    const struct {
        const char *caption;
        bool go;
        int32_t countDownAfter;
    } ticks[] = {{"2秒前", false, 1}, {"1秒前", false, 0}, {"ＧＯ！", true, -1}};
    for (bool sound : {false, true}) {
        // The pass before this one ended at -1, so the countdown is wound back for each sound
        // setting.
        run.CountDown = 2;
        for (const auto &t : ticks) {
            const timeattack::CountdownTick tick = timeattack::countdownTick(run, sound);
            EXPECT_EQ(tick.caption, QString::fromUtf8(t.caption));
            EXPECT_EQ(tick.go, t.go);
            // The beep follows the sound setting alone, so the GO tick beeps as well.
            EXPECT_EQ(tick.beep, sound);
            EXPECT_EQ(run.CountDown, t.countDownAfter);
        }
    }
}

struct FinishCase {
    int32_t atZ; // Z's split
    int32_t miss;
    char16_t point;
    int32_t runTime;
    const char *text;
};

class FinishRule : public testing::TestWithParam<FinishCase> {};

TEST_P(FinishRule, CapsTheTimeAndShowsItWithTheLocalesPoint) {
    const FinishCase &c = GetParam();
    timeattack::RunState run = running();
    // A value no case expects, so the check below proves that finish wrote RunTime.
    run.RunTime = -1;
    // finish gets no time of its own; it reads the last split, so that must be set before the
    // call.
    run.SplitTime[timeattack::Letters - 1] = c.atZ;
    run.MissCount = c.miss;
    EXPECT_EQ(timeattack::finish(run, QChar(c.point)), QString::fromUtf8(c.text));
    EXPECT_EQ(run.RunTime, c.runTime);
}

// The text is made from the capped time: 100000 shows as 99.999, not 100.000. Milliseconds are
// padded to three digits, so 7 ms reads 0.007.
INSTANTIATE_TEST_SUITE_P(TimeAttack, FinishRule,
                         testing::Values(FinishCase{2580, 1, u'.', 2580, "記録：2.580秒 (ﾐｽ:1)"},
                                         FinishCase{12345, 0, u',', 12345, "記録：12,345秒 (ﾐｽ:0)"},
                                         FinishCase{7, 12, u'.', 7, "記録：0.007秒 (ﾐｽ:12)"},
                                         // The cap: 99 998 and 99 999 stand, anything longer is 99 999.
                                         FinishCase{99998, 0, u'.', 99998, "記録：99.998秒 (ﾐｽ:0)"},
                                         FinishCase{99999, 0, u'.', 99999, "記録：99.999秒 (ﾐｽ:0)"},
                                         FinishCase{100000, 0, u'.', 99999, "記録：99.999秒 (ﾐｽ:0)"},
                                         FinishCase{std::numeric_limits<int32_t>::max(), 3, u'.', 99999,
                                                    "記録：99.999秒 (ﾐｽ:3)"}));

TEST(TimeAttack, GhostStartsOnTheFirstLapAndRemembersWhatItReplays) {
    TRankRecord best = makeRecord(QStringLiteral("best"), 2600, 0, 100);
    // Unlike the other laps of 100, so a first interval taken from the wrong lap would show. Later
    // intervals are scaled and get 1 added; this one is the lap itself.
    best.lap(1) = 301;
    timeattack::RunState run = running();
    EXPECT_EQ(timeattack::go(run, {true}, best), 301u); // exactly, neither scaled nor + 1
    EXPECT_EQ(run.GhostBest, best);
    EXPECT_TRUE(run.ghostAtGo);
    best.lap(1) = -20; // a damaged record: the timer never ticks
    EXPECT_EQ(timeattack::go(run, {true}, best), 0u);
}

// The replay asked for, or rank 1 when it has nothing to replay.
TEST(TimeAttack, GoReplaysWhatWasChosenOrRankOneWhenThereIsNothingToReplay) {
    using timeattack::Replay;
    const TRankRecord best = makeRecord(QStringLiteral("best"), 2600, 0, 100);
    const TRankRecord chosen = makeRecord(QStringLiteral("chosen"), 5200, 0, 200);
    timeattack::LapTimes laps{};
    laps.fill(150);
    timeattack::LapTimes gap = laps;
    gap[7] = 0; // a letter the history has no lap of
    // The three possible replays have different times, 2600 for rank 1, 26 x 150 = 3900 for the
    // best laps and 5200 for the chosen run, so a wrong pick cannot compare equal. bestLaps is a
    // reference, so laps and gap must outlive the table. The chosen run is paired with gap to show
    // that a missing lap matters only when the best laps are asked for.
    const struct {
        const char *what;
        Replay asked;
        const timeattack::LapTimes &bestLaps;
        bool chosenRead;
        Replay replaying;
        TRankRecord replay;
    } cases[] = {
        {"rank 1", Replay::RankOne, laps, true, Replay::RankOne, best},
        {"the best laps", Replay::BestLaps, laps, false, Replay::BestLaps, timeattack::replayOfLaps(laps)},
        {"best laps with a letter missing", Replay::BestLaps, gap, true, Replay::RankOne, best},
        {"the chosen run", Replay::ChosenRun, gap, true, Replay::ChosenRun, chosen},
        {"a chosen run not read", Replay::ChosenRun, laps, false, Replay::RankOne, best},
    };
    for (const auto &c : cases) {
        timeattack::RunState run = running();
        run.bestLaps = c.bestLaps;
        if (c.chosenRead)
            run.ghostRun = chosen;
        timeattack::go(run, {true, c.asked}, best);
        EXPECT_EQ(run.replaying, c.replaying) << c.what;
        EXPECT_EQ(run.GhostBest, c.replay) << c.what;
    }
}

TEST(TimeAttack, BestLapsKeepTheLowerLapOfEachLetterAndNoneBelowOne) {
    // 0 stands for a letter with no lap yet. It must not win as the lowest value: best[25] goes
    // from 0 to 250, while best[0] drops from 300 to 250 and best[1] keeps its 200.
    timeattack::LapTimes best{};
    best[0] = 300;
    best[1] = 200;
    timeattack::LapTimes laps{};
    laps.fill(250);
    laps[2] = 0;  // no lap: the letter stays without one
    laps[3] = -5; // nor does a damaged one count
    timeattack::keepBestLaps(best, laps);
    EXPECT_EQ(best[0], 250);
    EXPECT_EQ(best[1], 200);
    EXPECT_EQ(best[2], 0);
    EXPECT_EQ(best[3], 0);
    EXPECT_EQ(best[25], 250);
    EXPECT_FALSE(timeattack::allLapsKnown(best));
    // 1 ms is the shortest lap that counts, so filling the two gaps with it is enough to make the
    // set complete.
    best[2] = best[3] = 1;
    EXPECT_TRUE(timeattack::allLapsKnown(best));
}

TEST(TimeAttack, GhostStepsToZThenTakesTheTotalFromTheStopwatch) {
    TRankRecord best = makeRecord(QStringLiteral("best"), 8000, 0, 301);
    best.lap(3) = 100;
    timeattack::RunState run = running();
    run.GhostFactor = 0.5;
    QString row;
    for (int k = 1; k <= 25; ++k) {
        // The reading of 999 must be ignored until Z, which is why GhostTotal is still 0 after the
        // loop.
        const timeattack::GhostStep step = timeattack::ghostStep(run, best, 999);
        row += step.letter;
        ASSERT_FALSE(step.done);
        // Step k shows letter k but returns the wait for letter k + 1, so the short lap 3 turns up
        // at k = 2: 100 x 0.5 = 50, plus 1 is 51. The others give 301 x 0.5 = 150.5, cut to 150,
        // plus 1 is 151.
        EXPECT_EQ(step.interval, k == 2 ? 51u : 151u) << k; // trunc(lap x 0.5) + 1 for the next letter
    }
    EXPECT_EQ(run.GhostTotal, 0);
    const timeattack::GhostStep last = timeattack::ghostStep(run, best, 4321);
    EXPECT_TRUE(last.done);
    EXPECT_EQ(last.letter, QChar(u'Z'));
    EXPECT_EQ(row + last.letter, QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ"));
    EXPECT_EQ(run.GhostPos, 26);
    EXPECT_EQ(run.GhostTotal, 4321);
}

struct CalibrationCase {
    const char *what;
    double factor;
    int32_t bestTime;
    int32_t total;
    double expected;
};

void PrintTo(const CalibrationCase &c, std::ostream *os) {
    *os << c.what;
}

class Calibration : public testing::TestWithParam<CalibrationCase> {};

// The new factor is the old one times best time over ghost time. A ghost that needed 110000 ms for
// a record of 100000 ms turns 1.0 into about 0.909, which shortens its later intervals. The old
// factor comes back unchanged when the ghost total is not positive or the result is too large to
// keep.
TEST_P(Calibration, MultipliesByBestOverGhostOrKeepsTheFactor) {
    const CalibrationCase &c = GetParam();
    EXPECT_EQ(ghost::calibrated(c.factor, c.bestTime, c.total), c.expected);
}

// The quotient and the product are each rounded to double, as the factor is kept.
double ratio(long double best, long double total) {
    // EXPECT_EQ compares doubles bit for value, so an expected factor has to pass through the same
    // roundings as the tested one; a tolerance is not there to hide a last-digit difference.
    return static_cast<double>(best / total);
}

INSTANTIATE_TEST_SUITE_P(
    TimeAttack, Calibration,
    testing::Values(CalibrationCase{"a slow ghost slows the next", 1.0, 100000, 110000, ratio(100000, 110000)},
                    CalibrationCase{"the factor multiplies", 0.5, 2600, 2625,
                                    static_cast<double>(0.5L * static_cast<long double>(ratio(2600, 2625)))},
                    CalibrationCase{"no ghost total keeps the factor", 0.75, 2600, 0, 0.75},
                    CalibrationCase{"a negative total keeps the factor", 0.75, 2600, -5, 0.75},
                    CalibrationCase{"an infinite result keeps the factor", 1e308, 100000, 1, 1e308},
                    // A hostile rank 1: 2 147 483 647 ms against a ghost of 26 laps of 1 ms at
                    // the 10 ms timer floor. 8.26e6 x 10000 is far outside 32 bits.
                    CalibrationCase{"a result the settings cannot keep keeps the factor", 1.0, 2147483647, 260, 1.0},
                    // 2147483647 / 10000 x 10000 rounds to 2 147 483 647, the largest kept value;
                    // 2147483647 / 9999 x 10000 is about 2 147 698 417.
                    CalibrationCase{"the largest keepable result is taken", 1.0, 2147483647, 10000,
                                    ratio(2147483647, 10000)},
                    CalibrationCase{"just past it the factor is kept", 1.0, 2147483647, 9999, 1.0},
                    CalibrationCase{"a large negative result the settings cannot keep", -1.0, 2147483647, 260, -1.0}));

TEST(TimeAttack, FinishCalibratesOnlyAgainstTheRankOneTheGhostReplayed) {
    const TRankRecord best = makeRecord(QStringLiteral("best"), 2600, 0, 100);
    timeattack::RunState run = running();
    // go stores the record being replayed in run.GhostBest; the calls below compare it with rank 1
    // as it stands at the finish.
    timeattack::go(run, {true}, best);
    const TRankRecord &GhostBest = run.GhostBest;
    EXPECT_EQ(timeattack::calibrateAtFinish(1.0, 2625, GhostBest, best), ratio(2600, 2625));
    // A total of 0 means the ghost had not reached Z, so there is no pace to measure.
    EXPECT_EQ(timeattack::calibrateAtFinish(1.0, 0, GhostBest, best), 1.0);

    TRankRecord renamed = best; // the name is not the pace
    renamed.setName(QStringLiteral("other"));
    EXPECT_EQ(timeattack::calibrateAtFinish(1.0, 2625, GhostBest, renamed), ratio(2600, 2625));
    // A record imported over slot 1 during the run: not the run the ghost replayed.
    TRankRecord faster = best;
    // Without the comparison this time would give 420 / 2625 = 0.16 and the next ghost would race
    // far ahead.
    faster.Time = 420;
    EXPECT_EQ(timeattack::calibrateAtFinish(1.0, 2625, GhostBest, faster), 1.0);
    TRankRecord otherLaps = best;
    // The total time is unchanged here, so this shows that the laps are compared too, not just
    // Time.
    otherLaps.lap(26) = 99;
    EXPECT_EQ(timeattack::calibrateAtFinish(1.0, 2625, GhostBest, otherLaps), 1.0);
}

} // namespace

TEST(TimeAttack, SplitTextShowsTheGapWithSignAndTheLocalesPoint) {
    struct Case {
        // 64 bits, because the difference of two 32-bit splits can need more than 32.
        int64_t gap;
        QChar point;
        const char16_t *text;
    };
    // The sign is separate from the whole seconds: -9 has 0 seconds but must still read -0.009.
    // Zero gets its own sign. The widest text, -4294967.294, takes 12 characters, which the buffer
    // must hold.
    const Case cases[] = {
        {-123, u'.', u"-0.123"},
        {45, u'.', u"+0.045"},
        {0, u'.', u"±0.000"},
        {12345, u',', u"+12,345"},
        {-1000, u'.', u"-1.000"},
        {-9, u'.', u"-0.009"},
        {-int64_t{INT32_MAX} - INT32_MAX, u'.', u"-4294967.294"}, // the widest two 32-bit splits allow
    };
    for (const Case &c : cases) {
        QChar buffer[timeattack::SplitTextCapacity];
        // The return value is the length of the text, and just that many characters of the buffer
        // are compared.
        const int n = timeattack::splitText(c.gap, c.point, buffer);
        EXPECT_EQ(QString(buffer, n), QString::fromUtf16(c.text)) << c.gap;
    }
}

TEST(TimeAttack, RankOnesSplitsAreItsLapsSummed) {
    TRankRecord best;
    for (int k = 0; k < timeattack::Letters; ++k)
        best.Lap[k] = 100 + k;
    const timeattack::SplitTimes splits = timeattack::cumulativeLaps(best);
    EXPECT_EQ(splits[0], 100);
    EXPECT_EQ(splits[1], 201);
    // Laps of 100 to 125 add up to 2600 + 325 = 2925. Each lap differs from its neighbours, so a
    // skipped or doubled one changes the sum.
    EXPECT_EQ(splits[25], 26 * 100 + 25 * 26 / 2);
    best.Lap[0] = INT32_MAX;
    best.Lap[1] = INT32_MAX; // a damaged record: the sum stays in range
    EXPECT_EQ(timeattack::cumulativeLaps(best)[25], INT32_MAX);
}

TEST(TimeAttack, ReplayOfBestLapsTakesTheirSumAsItsTimeForTheCalibration) {
    std::array<int32_t, timeattack::Letters> laps{};
    laps.fill(200);
    laps[0] = 400;
    const TRankRecord replay = timeattack::replayOfLaps(laps);
    // 400 + 25 x 200 = 5400. This sum stands in for a record's time when the ghost replays laps
    // taken from different runs.
    EXPECT_EQ(replay.Time, 5400);
    EXPECT_EQ(replay.lap(1), 400);
    EXPECT_EQ(replay.lap(26), 200);
    // A ghost that took 6000 ms to replay 5400 ms of laps slows down less next time.
    EXPECT_DOUBLE_EQ(timeattack::calibrateReplay(1.0, 6000, replay), 0.9);
    EXPECT_EQ(timeattack::calibrateReplay(1.0, 0, replay), 1.0); // the ghost never reached Z
    // 214748364 x 26 is about 5.58e9, past the 32-bit range, so the time stops at INT32_MAX
    // instead of wrapping to a wrong or negative one.
    laps.fill(INT32_MAX / 10);
    EXPECT_EQ(timeattack::replayOfLaps(laps).Time, INT32_MAX);
}
