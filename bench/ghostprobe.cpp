// The ghost replaying a known best run, on the offscreen platform with the real
// clock and timers, several runs in a row so that its calibration shows. An
// observer notes when each ghost letter is painted, on CLOCK_MONOTONIC, against
// the moment the recorded laps put it: letter A that long after GO, every later
// letter that long after the one before.
//   ghostprobe [RUNS]
// Prints per run: "run N factor F err MEDIAN P99 MAX timer MEDIAN P99 total
// GHOSTTOTAL time BEST off PERCENT", errors in ms (timer: the tick against the
// interval the ghost programmed), then a line "errors ..." of the run's 26 letter
// errors. Last, "floor MEDIAN P99 MAX": a bare Qt timer replaying the same laps.
#include "BenchPlatform.h"
#include "Main.h"
#include "StartQuib.h"

#include <QApplication>
#include <QEvent>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

double nowMs() {
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

// A best run as a fast typist leaves it: a slow start, then 100 to 210 ms a letter.
constexpr std::array<int32_t, 26> BestLaps = {412, 138, 121, 165, 143, 98,  187, 152, 131, 176, 119, 144, 210,
                                              133, 127, 158, 102, 169, 141, 137, 188, 124, 149, 171, 116, 139};

class Observer : public QObject {
  public:
    Observer(TForm1 &form) : form_(form) {
        form.Label1->installEventFilter(this);
        form.Button1->installEventFilter(this);
    }
    void reset() {
        go = -1;
        painted.clear();
        set.clear();
    }
    std::function<void()> onLast;
    double go = -1;
    std::vector<double> painted; // when letter k first showed on the row
    std::vector<double> set;     // when the row's text got letter k

  protected:
    bool eventFilter(QObject *o, QEvent *e) override {
        const double t = nowMs();
        if (o == form_.Button1 && e->type() == QEvent::EnabledChange && !form_.Button1->isEnabled()) {
            go = t; // GO disables the button, then starts the stopwatch
        } else if (o == form_.Label1 && go >= 0) {
            const size_t length = static_cast<size_t>(form_.Label1->caption().size());
            if (e->type() == QEvent::Resize)
                while (set.size() < length)
                    set.push_back(t);
            if (e->type() == QEvent::Paint) {
                while (painted.size() < length)
                    painted.push_back(t);
                if (painted.size() == 26 && onLast)
                    onLast();
            }
        }
        return false;
    }

  private:
    TForm1 &form_;
};

double percentile(std::vector<double> v, double p) {
    std::sort(v.begin(), v.end());
    const size_t rank = static_cast<size_t>(std::ceil(p * static_cast<double>(v.size())));
    return v[std::max<size_t>(rank, 1) - 1];
}

std::vector<double> absolute(std::vector<double> v) {
    for (double &x : v)
        x = std::fabs(x);
    return v;
}

int replay(TForm1 &form, int runs) {
    TRankRecord &best = Ranking[1];
    best.setName(QStringLiteral("best"));
    best.Miss = 0;
    best.Time = 0;
    for (int k = 1; k <= 26; ++k) {
        best.lap(k) = BestLaps[static_cast<size_t>(k - 1)];
        best.Time += best.lap(k);
    }
    const TRankRecord recorded = best;
    form.run.GhostFactor = 1.0;
    form.KG1->setChecked(true);
    Observer observer(form);

    for (int run = 1; run <= runs; ++run) {
        const double factor = form.run.GhostFactor;
        observer.reset();
        QEventLoop loop;
        observer.onLast = [&loop] { loop.quit(); };
        QTimer::singleShot(30000, &loop, &QEventLoop::quit);
        form.Button2->click();
        form.Button1->click();
        loop.exec();
        if (observer.painted.size() != 26 || observer.set.size() != 26) {
            std::fprintf(stderr, "ghostprobe: the ghost showed %zu letters\n", observer.painted.size());
            return 1;
        }
        // The player types after the ghost and well behind the best run, which
        // therefore stays the one replayed.
        QEventLoop wait;
        QTimer::singleShot(200, &wait, &QEventLoop::quit);
        wait.exec();
        for (int i = 0; i < 26; ++i) {
            char key = static_cast<char>('a' + i);
            form.FormKeyPress(key);
        }
        if (Ranking[1].Time != recorded.Time ||
            !std::equal(std::begin(recorded.Lap), std::end(recorded.Lap), std::begin(Ranking[1].Lap))) {
            std::fputs("ghostprobe: the best run was replaced\n", stderr);
            return 1;
        }

        std::vector<double> errors, timer;
        double before = observer.go, setBefore = observer.go;
        for (int k = 1; k <= 26; ++k) {
            const double lap = recorded.lap(k);
            errors.push_back(observer.painted[static_cast<size_t>(k - 1)] - before - lap);
            const double programmed = k == 1 ? lap : std::trunc(lap * factor) + 1;
            timer.push_back(observer.set[static_cast<size_t>(k - 1)] - setBefore - programmed);
            before = observer.painted[static_cast<size_t>(k - 1)];
            setBefore = observer.set[static_cast<size_t>(k - 1)];
        }
        const std::vector<double> a = absolute(errors);
        std::printf("run %d factor %.6f err %.3f %.3f %.3f timer %.3f %.3f total %d time %d off %+.3f\n", run, factor,
                    percentile(a, 0.5), percentile(a, 0.99), percentile(a, 1.0), percentile(absolute(timer), 0.5),
                    percentile(absolute(timer), 0.99), form.run.GhostTotal, recorded.Time,
                    100.0 * (form.run.GhostTotal - recorded.Time) / recorded.Time);
        std::printf("errors");
        for (double e : errors)
            std::printf(" %.3f", e);
        std::printf("\n");
        std::fflush(stdout);
    }

    // The floor: a bare precise Qt timer re-armed at every tick with the recorded
    // laps, in the same process, measured the same way.
    std::vector<double> floor;
    QTimer bare;
    bare.setTimerType(Qt::PreciseTimer);
    bare.setSingleShot(true);
    QEventLoop loop;
    double armed = nowMs();
    size_t next = 0;
    QObject::connect(&bare, &QTimer::timeout, [&] {
        const double t = nowMs();
        floor.push_back(t - armed - recorded.Lap[next]);
        if (++next == 26) {
            loop.quit();
            return;
        }
        armed = nowMs();
        bare.start(recorded.Lap[next]);
    });
    for (int run = 1; run <= runs; ++run) {
        next = 0;
        armed = nowMs();
        bare.start(recorded.Lap[0]);
        loop.exec();
    }
    const std::vector<double> f = absolute(floor);
    std::printf("floor %.3f %.3f %.3f\n", percentile(f, 0.5), percentile(f, 0.99), percentile(f, 1.0));
    return 0;
}

} // namespace

int main(int argc, char *argv[]) {
    enterOffscreenScratch();
    platform::Application app(argc, argv);
    BenchPlatform desktop;
    const int runs = argc > 1 ? std::atoi(argv[1]) : 5;
    return startQuib(desktop, [runs](TForm1 &form) { return replay(form, runs); });
}
