#include "TimeAttack.h"

#include "Ghost.h"
#include "NumberFormat.h"

#include <QCoreApplication>

#include <algorithm>
#include <climits>

namespace timeattack {

QString startCountdown(int32_t &CountDown, int32_t &TypedCount, int32_t &GhostPos, int32_t &MissCount,
                       int32_t &GhostTotal) {
    TypedCount = 0;
    GhostPos = 0;
    MissCount = 0;
    GhostTotal = 0;
    CountDown = 2;
    return QCoreApplication::translate("TimeAttack", "%1秒前").arg(3);
}

CountdownTick countdownTick(int32_t &CountDown, bool startSound) {
    CountdownTick tick;
    tick.beep = startSound;
    if (CountDown >= 1) {
        tick.caption = QCoreApplication::translate("TimeAttack", "%1秒前").arg(CountDown);
        CountDown = CountDown - 1;
    } else {
        tick.caption = QCoreApplication::translate("TimeAttack", "ＧＯ！");
        tick.go = true;
        CountDown = -1;
    }
    return tick;
}

Key judgeKey(char key, int32_t elapsed, int32_t CountDown, int32_t &TypedCount, int32_t &MissCount,
             SplitTimes &SplitTime) {
    // The focus keeps keys away outside a run; a key that came anyway is not judged
    // rather than finishing a finished run again.
    if (CountDown >= 0 || TypedCount >= Letters || TypedCount < 0)
        return Key::Ignored;
    if (key == Escape)
        return Key::Cancel;
    if (key == 'a' + TypedCount || key == 'A' + TypedCount) {
        SplitTime[static_cast<size_t>(TypedCount)] = elapsed;
        TypedCount = TypedCount + 1;
        return TypedCount >= Letters ? Key::Finished : Key::Correct;
    }
    MissCount = MissCount + 1;
    return Key::Miss;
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

QString finish(int32_t atZ, int32_t MissCount, int32_t &RunTime, QChar decimalPoint) {
    RunTime = std::min(atZ, TimeCap);
    return QCoreApplication::translate("TimeAttack", "記録：%1秒 (ﾐｽ:%2)")
        .arg(numfmt::fixedQuotient(RunTime, 1000, 3, 0, decimalPoint))
        .arg(MissCount);
}

uint32_t ghostAtGo(const TRankRecord &best, TRankRecord &GhostBest) {
    GhostBest = best;
    return ghost::clampInterval(best.lap(1));
}

GhostStep ghostStep(int32_t &GhostPos, int32_t &GhostTotal, const TRankRecord &best, double GhostFactor,
                    int32_t elapsed) {
    GhostStep step;
    step.letter = QChar(u'A' + GhostPos);
    GhostPos = GhostPos + 1;
    if (GhostPos >= Letters) {
        GhostTotal = elapsed;
        step.done = true;
    } else {
        step.interval = ghost::laterInterval(best.lap(GhostPos + 1), GhostFactor);
    }
    return step;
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
