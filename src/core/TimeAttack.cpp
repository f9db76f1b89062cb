#include "TimeAttack.h"

#include "Ghost.h"
#include "NumberFormat.h"

#include <QCoreApplication>

#include <algorithm>
#include <climits>

namespace timeattack {

void keepBestLaps(LapTimes &best, std::span<const int32_t, Letters> laps) {
    for (size_t k = 0; k < best.size(); ++k)
        if (laps[k] >= 1 && (best[k] < 1 || laps[k] < best[k]))
            best[k] = laps[k];
}

bool allLapsKnown(const LapTimes &laps) {
    return std::all_of(laps.begin(), laps.end(), [](int32_t lap) { return lap >= 1; });
}

QString startCountdown(RunState &run) {
    run.TypedCount = 0;
    run.GhostPos = 0;
    run.MissCount = 0;
    run.GhostTotal = 0;
    run.misses.clear();
    run.CountDown = 2;
    return countdownCaption(run);
}

CountdownTick countdownTick(RunState &run, bool startSound) {
    CountdownTick tick;
    tick.beep = startSound;
    if (run.CountDown >= 1) {
        run.CountDown = run.CountDown - 1;
    } else {
        tick.go = true;
        run.CountDown = -1;
    }
    tick.caption = countdownCaption(run);
    return tick;
}

QString countdownCaption(const RunState &run) {
    // CountDown is the number of ticks left before GO, one less than the seconds shown.
    return run.CountDown >= 0 ? QCoreApplication::translate("TimeAttack", "%1秒前").arg(run.CountDown + 1)
                              : QCoreApplication::translate("TimeAttack", "ＧＯ！");
}

uint32_t go(RunState &run, const RunChoice &choice, const TRankRecord &rankOne) {
    run.ghostAtGo = choice.ghost;
    run.replaying = choice.replay == Replay::BestLaps && allLapsKnown(run.bestLaps) ? Replay::BestLaps
                    : choice.replay == Replay::ChosenRun && run.ghostRun            ? Replay::ChosenRun
                                                                                    : Replay::RankOne;
    run.GhostBest = run.replaying == Replay::BestLaps    ? replayOfLaps(run.bestLaps)
                    : run.replaying == Replay::ChosenRun ? *run.ghostRun
                                                         : rankOne;
    run.split.on = choice.split;
    if (run.split.on) {
        run.split.best = cumulativeLaps(rankOne);
        run.split.point = choice.decimalPoint;
        run.split.shownAhead = false;
    }
    return ghost::clampInterval(run.GhostBest.lap(1));
}

Key judgeKey(RunState &run, char key, int32_t elapsed) {
    // The focus keeps keys away outside a run; a key that came anyway is not judged
    // rather than finishing a finished run again.
    if (run.CountDown >= 0 || run.TypedCount >= Letters || run.TypedCount < 0)
        return Key::Ignored;
    if (key == Escape)
        return Key::Cancel;
    if (key == 'a' + run.TypedCount || key == 'A' + run.TypedCount) {
        run.SplitTime[static_cast<size_t>(run.TypedCount)] = elapsed;
        run.TypedCount = run.TypedCount + 1;
        return run.TypedCount >= Letters ? Key::Finished : Key::Correct;
    }
    run.MissCount = run.MissCount + 1;
    run.misses.add(run.TypedCount, key, elapsed);
    return Key::Miss;
}

Split splitAtLastLetter(const RunState &run) {
    const size_t k = static_cast<size_t>(std::clamp(run.TypedCount, 1, Letters) - 1);
    const int64_t gap = int64_t{run.SplitTime[k]} - run.split.best[k];
    return {gap, gap <= 0}; // level counts as keeping rank 1's pace
}

const QString &typedRow(int typed) {
    static const std::array<QString, Letters + 1> rows = [] {
        const QString alphabet = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ");
        std::array<QString, Letters + 1> r;
        for (int i = 0; i <= Letters; ++i)
            r[static_cast<size_t>(i)] = alphabet.left(i);
        return r;
    }();
    return rows[static_cast<size_t>(std::clamp(typed, 0, Letters))];
}

QString finish(RunState &run, QChar decimalPoint) {
    run.RunTime = std::min(run.SplitTime[Letters - 1], TimeCap);
    return resultText(run, decimalPoint);
}

QString resultText(const RunState &run, QChar decimalPoint) {
    return QCoreApplication::translate("TimeAttack", "記録：%1秒 (ﾐｽ:%2)")
        .arg(numfmt::fixedQuotient(run.RunTime, 1000, 3, 0, decimalPoint))
        .arg(run.MissCount);
}

GhostStep ghostStep(RunState &run, const TRankRecord &rankOne, int32_t elapsed) {
    // Slot 1 is read as it is now: only the other replays are fixed at GO.
    const TRankRecord &pace = run.replaying == Replay::RankOne ? rankOne : run.GhostBest;
    GhostStep step;
    step.letter = QChar(u'A' + run.GhostPos);
    run.GhostPos = run.GhostPos + 1;
    if (run.GhostPos >= Letters) {
        run.GhostTotal = elapsed;
        step.done = true;
    } else {
        step.interval = ghost::laterInterval(pace.lap(run.GhostPos + 1), run.GhostFactor);
    }
    return step;
}

void calibrate(RunState &run, const TRankRecord &rankOne) {
    run.GhostFactor = run.replaying == Replay::RankOne
                          ? calibrateAtFinish(run.GhostFactor, run.GhostTotal, run.GhostBest, rankOne)
                          : calibrateReplay(run.GhostFactor, run.GhostTotal, run.GhostBest);
}

double calibrateAtFinish(double GhostFactor, int32_t GhostTotal, const TRankRecord &GhostBest,
                         const TRankRecord &best) {
    const bool samePace =
        best.Time == GhostBest.Time && std::equal(std::begin(best.Lap), std::end(best.Lap), std::begin(GhostBest.Lap));
    if (!samePace)
        return GhostFactor;
    return ghost::calibrated(GhostFactor, best.Time, GhostTotal);
}

TRankRecord replayOfLaps(const std::array<int32_t, Letters> &laps) {
    TRankRecord r;
    int64_t sum = 0;
    for (int k = 0; k < Letters; ++k) {
        r.Lap[k] = laps[static_cast<size_t>(k)];
        sum += laps[static_cast<size_t>(k)];
    }
    r.Time = static_cast<int32_t>(std::clamp<int64_t>(sum, 0, INT32_MAX));
    return r;
}

double calibrateReplay(double GhostFactor, int32_t GhostTotal, const TRankRecord &replayed) {
    return ghost::calibrated(GhostFactor, replayed.Time, GhostTotal);
}

SplitTimes cumulativeLaps(const TRankRecord &best) {
    SplitTimes splits{};
    int64_t sum = 0;
    for (int k = 0; k < Letters; ++k) {
        sum += best.Lap[k];
        splits[static_cast<size_t>(k)] = static_cast<int32_t>(std::clamp<int64_t>(sum, INT32_MIN, INT32_MAX));
    }
    return splits;
}

int splitText(int64_t gapMs, QChar decimalPoint, QChar *out) {
    int n = 0;
    out[n++] = gapMs < 0 ? QChar(u'-') : gapMs > 0 ? QChar(u'+') : QChar(u'±');
    // Splits are 32-bit, so a gap has at most ten digits: 7 of seconds, 3 after the point.
    uint64_t ms = gapMs < 0 ? static_cast<uint64_t>(-gapMs) : static_cast<uint64_t>(gapMs);
    char16_t digits[20];
    int d = 0;
    uint64_t seconds = ms / 1000;
    do {
        digits[d++] = static_cast<char16_t>(u'0' + seconds % 10);
        seconds /= 10;
    } while (seconds != 0 && d < 20);
    while (d > 0 && n < SplitTextCapacity - 4)
        out[n++] = QChar(digits[--d]);
    out[n++] = decimalPoint;
    ms %= 1000;
    out[n++] = QChar(static_cast<char16_t>(u'0' + ms / 100));
    out[n++] = QChar(static_cast<char16_t>(u'0' + ms / 10 % 10));
    out[n++] = QChar(static_cast<char16_t>(u'0' + ms % 10));
    return n;
}

} // namespace timeattack
