// Compares what was recorded with what was sent.
//   lapcheck game LOG DATAFILE [WATCHED]
//                                the last run's laps 2..26 against the intervals
//                                between the correct presses in LOG, in ms; with
//                                the arrivals another client saw at the game's
//                                window (keyinject watch), two more columns: the
//                                lap against the arrival interval (the game's own
//                                share) and the arrival interval against the sent
//                                one (the X server's and the injector's), and the
//                                lap against the interval of the key events' own
//                                server times
//   lapcheck bare LOG ARRIVALS   per correct press after the first: the arrival
//                                interval's error, the error of the receiver's
//                                millisecond counter (or, when it has none, of an
//                                ideal one), and the delivery latency, in ms
//   lapcheck seed DATAFILE LAP   ranks 1..10 of LAP ms a letter (so that a slower
//                                run is not ranked and asks for no name), and the
//                                default last run
// The first lap runs from GO, a moment the injector does not see, so it is left out.
#include "RankRecord.h"

#include <QFile>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

struct Sent {
    std::vector<int64_t> correct;
    int misses = 0;
};

Sent readLog(const char *path) {
    Sent s;
    std::ifstream in(path);
    char kind, key;
    long long ns;
    while (in >> kind >> key >> ns) {
        if (kind == 'c')
            s.correct.push_back(ns);
        else
            ++s.misses;
    }
    return s;
}

int game(const char *log, const char *dataFile, const char *watched) {
    const Sent sent = readLog(log);
    QFile f(QString::fromLocal8Bit(dataFile));
    if (sent.correct.size() != 26 || !f.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "lapcheck: no whole run in the log, or no data file\n");
        return 1;
    }
    const QByteArray all = f.readAll();
    if (all.size() != 11 * TRankRecord::Size) {
        std::fprintf(stderr, "lapcheck: the data file has %lld bytes\n", static_cast<long long>(all.size()));
        return 1;
    }
    const TRankRecord last = TRankRecord::fromBytes(all.constData() + 10 * TRankRecord::Size);
    if (last.Miss != sent.misses) {
        std::fprintf(stderr, "lapcheck: the record has %d misses, %d were sent\n", last.Miss, sent.misses);
        return 1;
    }
    int64_t sum = 0;
    for (int k = 1; k <= 26; ++k)
        sum += last.lap(k);
    // A lap of 0 (two keys handled within one millisecond) is stored as 1, so the
    // laps may sum to a little more than the time.
    if (last.Time + 26 < sum || last.Time > sum + 5) {
        std::fprintf(stderr, "lapcheck: time %d against laps summing to %lld\n", last.Time,
                     static_cast<long long>(sum));
        return 1;
    }
    // The watcher saw every press: the two that armed the run, then the run's.
    std::vector<int64_t> seen;
    std::vector<uint32_t> stamps; // the X server's time of each press, ms, 32 bits
    if (watched) {
        std::ifstream in(watched);
        long long t;
        unsigned long server;
        while (in >> t >> server) {
            seen.push_back(t);
            stamps.push_back(static_cast<uint32_t>(server));
        }
        std::ifstream kinds(log);
        std::vector<int64_t> correct;
        char kind, key;
        long long ns;
        std::vector<uint32_t> correctStamps;
        size_t i = seen.size() >= 2 ? 2 : 0;
        while (kinds >> kind >> key >> ns) {
            if (kind == 'c' && i < seen.size()) {
                correct.push_back(seen[i]);
                correctStamps.push_back(stamps[i]);
            }
            ++i;
        }
        if (seen.size() != i || correct.size() != 26) {
            std::fprintf(stderr, "lapcheck: the watcher saw %zu presses\n", seen.size());
            return 1;
        }
        seen = correct;
        stamps = correctStamps;
    }
    for (int k = 2; k <= 26; ++k) {
        const double injected = static_cast<double>(sent.correct[k - 1] - sent.correct[k - 2]) / 1e6;
        if (seen.empty()) {
            std::printf("%.4f\n", last.lap(k) - injected);
            continue;
        }
        const double arrival = static_cast<double>(seen[k - 1] - seen[k - 2]) / 1e6;
        const uint32_t stamped = stamps[k - 1] - stamps[k - 2]; // unsigned: the 32-bit time may wrap
        std::printf("%.4f %.4f %.4f %d\n", last.lap(k) - injected, last.lap(k) - arrival, arrival - injected,
                    last.lap(k) - static_cast<int>(stamped));
    }
    return 0;
}

int bare(const char *log, const char *arrivalsPath) {
    std::ifstream kinds(log);
    std::vector<bool> isCorrect;
    std::vector<int64_t> sentAll;
    char kind, key;
    long long ns;
    while (kinds >> kind >> key >> ns) {
        isCorrect.push_back(kind == 'c');
        sentAll.push_back(ns);
    }
    // Each line: the arrival in ns, and optionally the receiver's own millisecond
    // counter at that moment.
    std::ifstream in(arrivalsPath);
    std::vector<int64_t> arrived, counter;
    std::string line;
    while (std::getline(in, line)) {
        long long t = 0, m = 0;
        const int n = std::sscanf(line.c_str(), "%lld %lld", &t, &m);
        if (n < 1)
            continue;
        arrived.push_back(t);
        if (n == 2)
            counter.push_back(m);
    }
    if (arrived.size() != sentAll.size()) {
        std::fprintf(stderr, "lapcheck: %zu presses sent, %zu arrived\n", sentAll.size(), arrived.size());
        return 1;
    }
    // A millisecond counter that started at an arbitrary moment: its phase is
    // taken from the run itself so that it differs from run to run.
    const int64_t phase = sentAll.front() % 1000000;
    const bool ownCounter = counter.size() == arrived.size();
    auto ms = [&](size_t i) { return ownCounter ? counter[i] : (arrived[i] - phase) / 1000000; };
    int64_t prevSent = -1, prevArrived = -1;
    size_t prev = 0;
    for (size_t i = 0; i < sentAll.size(); ++i) {
        if (!isCorrect[i])
            continue;
        if (prevSent >= 0) {
            const double injected = static_cast<double>(sentAll[i] - prevSent) / 1e6;
            const double interval = static_cast<double>(arrived[i] - prevArrived) / 1e6;
            const double counted = static_cast<double>(ms(i) - ms(prev));
            std::printf("%.4f %.4f %.4f\n", interval - injected, counted - injected,
                        static_cast<double>(arrived[i] - sentAll[i]) / 1e6);
        }
        prevSent = sentAll[i];
        prevArrived = arrived[i];
        prev = i;
    }
    return 0;
}

int seed(const char *dataFile, int lap) {
    QByteArray out;
    for (int slot = 1; slot <= 11; ++slot) {
        TRankRecord r;
        r.setName(slot <= 10 ? QStringLiteral("bench%1").arg(slot) : QStringLiteral("直前タイム"));
        const int32_t each = slot <= 10 ? lap : 3846;
        for (int k = 1; k <= 26; ++k)
            r.lap(k) = each;
        r.Time = slot <= 10 ? 26 * lap : 99999;
        r.setDateText(QStringLiteral("2001/02/03 04:05:06"));
        out += r.toBytes();
    }
    QFile f(QString::fromLocal8Bit(dataFile));
    return f.open(QIODevice::WriteOnly) && f.write(out) == out.size() ? 0 : 1;
}

} // namespace

int main(int argc, char **argv) {
    if ((argc == 4 || argc == 5) && std::strcmp(argv[1], "game") == 0)
        return game(argv[2], argv[3], argc == 5 ? argv[4] : nullptr);
    if (argc == 4 && std::strcmp(argv[1], "bare") == 0)
        return bare(argv[2], argv[3]);
    if (argc == 4 && std::strcmp(argv[1], "seed") == 0)
        return seed(argv[2], std::atoi(argv[3]));
    std::fputs("usage: lapcheck game LOG DATAFILE [WATCHED] | lapcheck bare LOG ARRIVALS | lapcheck seed DATAFILE LAP\n", stderr);
    return 2;
}
