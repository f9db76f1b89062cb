/*
 * Turns a ranking record into the bars, scale lines and captions of a graph. drawGraph finds the
 * slowest and fastest lap, takes the heights from one of two helpers, then places the scale lines
 * for the same mode. Heights are optional, so a record that gives no usable scale still yields its
 * texts. keyProbeText stands apart and answers for one typed letter.
 */
#include "GraphModel.h"

#include "NumberFormat.h"

#include <QCoreApplication>

#include <limits>

namespace graph {
namespace {

// "%5.3f" of an exact quotient, as a number of seconds.
QString seconds(int64_t numerator, int64_t denominator, QChar decimalPoint) {
    return numfmt::fixedQuotient(numerator, denominator, 3, 5, decimalPoint);
}

// Nothing when the height leaves the 32-bit range: the bar then cannot be drawn.
std::optional<int32_t> roundedHeight(long double pixels) {
    int32_t h = 0;
    if (!numfmt::roundHalfEvenToInt32(pixels, h))
        return std::nullopt;
    return h;
}

using Heights = std::array<std::optional<int32_t>, BarCount>;

// The slowest lap gets 100 and the others their share of it. Halves round to the even neighbour:
// with a slowest lap of 400, a lap of 150 gives 37.5 and so 38, but 50 gives 12.5 and so 12.
Heights keyLapHeights(const TRankRecord &e, int32_t slowest) {
    Heights h;
    if (slowest == 0) // no scale: an entry no run or default produces
        return h;
    for (int k = 1; k <= BarCount; ++k)
        h[k - 1] = roundedHeight(static_cast<long double>(e.lap(k)) / static_cast<long double>(slowest) * 100.0L);
    return h;
}

// The running total adds the separately rounded heights of the keys; from the
// first key whose height cannot be worked out, no later total can be either.
Heights totalTimeHeights(const TRankRecord &e, bool fiveSeconds) {
    Heights h;
    if (!fiveSeconds && e.Time <= 0)
        return h;
    for (int k = 1; k <= BarCount; ++k) {
        const long double lap = e.lap(k);
        // On the fixed scale 50 ms make one pixel. Rounding per key adds up: 26 laps of 120 ms
        // give 2 each and end at 52, where 3120 ms rounded once would give 62.
        const std::optional<int32_t> own =
            fiveSeconds ? roundedHeight(lap / 50.0L) : roundedHeight(lap / static_cast<long double>(e.Time) * 100.0L);
        if (!own)
            break;
        int64_t total = *own;
        if (k > 1) {
            // The previous height is set, because the loop stops at the first one it cannot fill.
            // The 64-bit sum of two 32-bit heights cannot wrap.
            total += *h[k - 2];
            if (total > FullHeight)
                total = FullHeight;
        }
        if (total < std::numeric_limits<int32_t>::min())
            break;
        h[k - 1] = static_cast<int32_t>(total);
    }
    return h;
}

BarColor colorOf(int32_t lap, long double avg) {
    const long double l = lap;
    // With an average of 200, a lap of 300 is already red and one of 100 still blue. If the
    // average is 0, a lap of 0 is red.
    if (l >= 1.5L * avg)
        return BarColor::Red;
    if (l > 0.5L * avg)
        return BarColor::Yellow;
    return BarColor::Blue;
}

ScaleMark markAt(int64_t lineTop, const QString &caption, std::optional<QString> hint) {
    return ScaleMark{true, lineTop, lineTop - 5, caption, std::move(hint)};
}

ScaleMark unplacedMark(std::optional<QString> hint) {
    return ScaleMark{false, 0, 0, QString(), std::move(hint)};
}

} // namespace

GraphView drawGraph(const TRankRecord &e, int slot, bool keyLaps, bool fiveSeconds, QChar decimalPoint) {
    int32_t slowest = e.lap(1);
    int32_t fastest = e.lap(1);
    for (int k = 2; k <= BarCount; ++k) {
        if (e.lap(k) > slowest)
            slowest = e.lap(k);
        if (e.lap(k) < fastest)
            fastest = e.lap(k);
    }
    // Unrounded, for colours and heights. Captions divide integers instead: a Time of 5200 is 200
    // here and 5200 / 26000 = 0.200 there.
    const long double avg = static_cast<long double>(e.Time) / 26.0L;
    const int64_t avgDenominator = 26 * 1000; // avg ÷ 1000 as one exact quotient

    const bool total = !keyLaps;
    const Heights heights = total ? totalTimeHeights(e, fiveSeconds) : keyLapHeights(e, slowest);

    GraphView v;
    for (int k = 1; k <= BarCount; ++k) {
        Bar &b = v.bars[static_cast<size_t>(k - 1)];
        b.height = heights[static_cast<size_t>(k - 1)].value_or(0);
        b.top = BarBottom - b.height;
        b.color = colorOf(e.lap(k), avg);
    }

    if (keyLaps) {
        v.upper = markAt(53, seconds(slowest, 1000, decimalPoint),
                         QCoreApplication::translate("GraphModel", "一番遅いラップ"));
        // The middle line is where a bar of the average lap would end.
        const std::optional<int32_t> avgHeight =
            slowest != 0 ? roundedHeight(avg / static_cast<long double>(slowest) * 100.0L) : std::nullopt;
        const QString avgHint = QCoreApplication::translate("GraphModel", "平均のラップ");
        // An average of 200 against a slowest lap of 400 has height 50, which puts the line at
        // 103. A height of 100 would give 53, the upper line's place.
        v.middle = avgHeight ? markAt(148 - static_cast<int64_t>(*avgHeight) + 5,
                                      seconds(e.Time, avgDenominator, decimalPoint), avgHint)
                             : unplacedMark(avgHint);
        v.title = QCoreApplication::translate("GraphModel", "キーごとのラップタイム比較");
    } else if (fiveSeconds) {
        v.upper = markAt(53, QStringLiteral("5.000"), std::nullopt);
        v.middle = markAt(103, QStringLiteral("2.500"), std::nullopt);
        v.title = QCoreApplication::translate("GraphModel", "トータルタイムの推移(5秒固定)");
    } else {
        // The upper line follows the top of the last bar, the middle one lies 50 pixels below it.
        const QString upperHint = QCoreApplication::translate("GraphModel", "トータルタイム");
        const QString middleHint = QCoreApplication::translate("GraphModel", "トータルタイムの半分");
        // A failed key leaves all later heights empty, so testing the last one covers them all.
        // Rounding per key can leave it short of 100.
        if (const std::optional<int32_t> last = heights.back()) {
            const int64_t lastTop = BarBottom - *last;
            v.upper = markAt(lastTop, seconds(e.Time, 1000, decimalPoint), upperHint);
            v.middle = markAt(lastTop + 50, seconds(e.Time, 2000, decimalPoint), middleHint);
        } else {
            v.upper = unplacedMark(upperHint);
            v.middle = unplacedMark(middleHint);
        }
        v.title = QCoreApplication::translate("GraphModel", "トータルタイムの推移");
    }

    v.rank = QCoreApplication::translate("GraphModel", "%1位").arg(slot);
    v.name = e.name();
    v.time = QCoreApplication::translate("GraphModel", "%1秒").arg(seconds(e.Time, 1000, decimalPoint));
    v.misses = QCoreApplication::translate("GraphModel", "%1回").arg(e.Miss);
    v.best = QCoreApplication::translate("GraphModel", "%1秒").arg(seconds(fastest, 1000, decimalPoint));
    v.worst = QCoreApplication::translate("GraphModel", "%1秒").arg(seconds(slowest, 1000, decimalPoint));
    v.average = QCoreApplication::translate("GraphModel", "%1秒").arg(seconds(e.Time, avgDenominator, decimalPoint));
    // Key presses per second, misses included: 4 misses in 6000 ms give 30000 / 6000 = 5.00. Time
    // is the divisor, so 0 is skipped.
    if (e.Time != 0) // 64 bits: a damaged miss count must not wrap
        v.rate =
            QCoreApplication::translate("GraphModel", "%1打")
                .arg(numfmt::fixedQuotient((26 + static_cast<int64_t>(e.Miss)) * 1000, e.Time, 2, 5, decimalPoint));
    return v;
}

std::optional<QString> keyProbeText(const TRankRecord &entry, char typed, QChar decimalPoint) {
    const auto c = static_cast<unsigned char>(typed);
    int k = 0;
    // Either case gives a lap number from 1, and the text shows the capital: c is 99 - 96 = 3,
    // printed as C.
    if (c >= 'A' && c <= 'Z')
        k = c - 64;
    else if (c >= 'a' && c <= 'z')
        k = c - 96;
    else
        return std::nullopt;
    return QCoreApplication::translate("GraphModel", "%1キー：%2秒")
        .arg(QChar(64 + k))
        .arg(seconds(entry.lap(k), 1000, decimalPoint));
}

} // namespace graph
