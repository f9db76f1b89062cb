// From the last letter to the "Finish!!" box with a disk whose every sync takes
// a while (500 ms unless given), on the offscreen platform with the real clock:
// the game's finish beside what a synchronous append of the same run takes.
//   bench_finish [SYNC_MS [RUNS]]
// Prints "finish-to-box median A ms max B ms; synchronous append median C ms
// (sync D ms, N runs)".
#include "BenchPlatform.h"
#include "HistoryStore.h"
#include "Main.h"
#include "RecordBuilder.h"
#include "StartQuib.h"
#include "SyncHook.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

class FinishPlatform : public BenchPlatform {
  public:
    Clock::time_point finishBox{};
    void messageBox(QWidget *, const QString &text) override {
        if (text == QStringLiteral("Finish!!"))
            finishBox = Clock::now();
    }
};

void waitFor(const std::function<bool()> &done) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < 30000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
}

double ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

} // namespace

int main(int argc, char *argv[]) {
    const int syncMs = argc > 1 ? std::atoi(argv[1]) : 500;
    const int runs = argc > 2 ? std::atoi(argv[2]) : 5;
    enterOffscreenScratch();
    synchook::install();
    synchook::setDelay(std::chrono::milliseconds(syncMs));
    platform::Application app(argc, argv);
    FinishPlatform desktop;
    std::vector<double> finishes;
    const int code = startQuib(desktop, [&](TForm1 &form) {
        form.KG1->setChecked(false);
        form.activateWindow();
        waitFor([] { return QFileInfo(historydb::HistoryFileName).isFile(); }); // opened after the first paint
        for (int run = 0; run < runs; ++run) {
            form.Button2->click();
            form.Button1->click();
            waitFor([&form] { return form.run.CountDown < 0; });
            for (char c = 'a'; c < 'z'; ++c)
                form.FormKeyPress(c);
            char z = 'z';
            const Clock::time_point key = Clock::now();
            form.FormKeyPress(z); // returns after the rank-in
            if (desktop.finishBox < key) {
                std::fputs("bench_finish: no \"Finish!!\" box\n", stderr);
                return 1;
            }
            finishes.push_back(ms(desktop.finishBox - key));
            QCoreApplication::processEvents();
        }
        return 0;
    });
    if (code != 0)
        return code;

    // The reference: the same append made where the finish used to make it.
    std::vector<double> appends;
    {
        historydb::HistoryStore store(historydb::HistoryFileName);
        if (!store.open(RankingTable{}))
            return 1;
        for (int run = 0; run < runs; ++run) {
            historydb::FinishedRun finished;
            finished.record = makeRecord(QStringLiteral("ランク外"), 3000 + run, 0, 115);
            finished.moment = QDateTime::currentDateTimeUtc();
            const Clock::time_point start = Clock::now();
            if (!store.append(finished, RankingTable{}))
                return 1;
            appends.push_back(ms(Clock::now() - start));
        }
    }
    std::printf("finish-to-box median %.3f ms max %.3f ms; synchronous append median %.1f ms (sync %d ms, %d runs)\n",
                median(finishes), *std::max_element(finishes.begin(), finishes.end()), median(appends), syncMs, runs);
    return 0;
}
