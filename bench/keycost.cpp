// What a correct key costs the game, on the offscreen platform, in parts:
//   delivery  the key event sent to the main window: the toolkit's shortcut check,
//             then the window's key handler (typedBytes, then FormKeyPress)
//   handler   FormKeyPress alone, given the character
//   label     the player's row updated alone, as FormKeyPress updates it
//   repaint   the repaint that follows, when the event loop runs
//   ghost     a ghost letter (the timer's tick), without its repaint
// Every heap allocation made on the way is counted by the allocator below (and
// typedBytes on its own); under callgrind only the part named is collected.
//   keycost [delivery|handler|label|repaint]
// Prints "allocs delivery A handler B typed C label D repaint E ghost F" (totals
// over 25 correct keys or ghost letters), the pixels each widget paints per key,
// and the window's area. KEYCOST_SPLIT=1 measures with the live split on.
#include "BenchPlatform.h"
#include "Main.h"
#include "StartQuib.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QPaintEvent>

#include <valgrind/callgrind.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <execinfo.h>
#include <functional>
#include <map>
#include <memory>
#include <pthread.h>
#include <string>
#include <vector>

// A counting allocator: glibc lets a program replace malloc and its kin, and Qt's
// containers, the C++ operator new and everything else in the process come here.
extern "C" {
void *__libc_malloc(size_t);
void *__libc_calloc(size_t, size_t);
void *__libc_realloc(void *, size_t);
void *__libc_memalign(size_t, size_t);
void __libc_free(void *);
}

namespace {
bool counting = false;
bool tracing = false; // KEYCOST_TRACE: the call stack of every counted allocation
long allocations = 0;
pthread_t mainThread;

inline void note() {
    if (counting && pthread_equal(pthread_self(), mainThread)) {
        ++allocations;
        if (tracing) {
            counting = false;
            void *frames[24];
            const int n = backtrace(frames, 24);
            std::fputs("--- allocation\n", stderr);
            backtrace_symbols_fd(frames, n, 2);
            counting = true;
        }
    }
}
} // namespace

extern "C" {
void *malloc(size_t n) {
    note();
    return __libc_malloc(n);
}
void *calloc(size_t n, size_t size) {
    note();
    return __libc_calloc(n, size);
}
void *realloc(void *p, size_t n) {
    note();
    return __libc_realloc(p, n);
}
void *memalign(size_t alignment, size_t n) {
    note();
    return __libc_memalign(alignment, n);
}
void *aligned_alloc(size_t alignment, size_t n) {
    note();
    return __libc_memalign(alignment, n);
}
int posix_memalign(void **out, size_t alignment, size_t n) {
    note();
    void *p = __libc_memalign(alignment, n);
    if (!p)
        return ENOMEM;
    *out = p;
    return 0;
}
void *valloc(size_t n) {
    note();
    return __libc_memalign(4096, n);
}
void free(void *p) {
    __libc_free(p);
}
}

namespace {

// Counts the allocations of one piece of work and collects it under callgrind
// when it is the part chosen.
template <typename F> long measure(bool collect, F work) {
    const long before = allocations;
    if (collect)
        CALLGRIND_TOGGLE_COLLECT;
    counting = true;
    work();
    counting = false;
    if (collect)
        CALLGRIND_TOGGLE_COLLECT;
    return allocations - before;
}

// Notes which widgets paint, and how much of them.
class PaintLog : public QObject {
  public:
    std::map<std::string, long> area; // pixels painted per widget, over all keys
    bool on = false;

  protected:
    bool eventFilter(QObject *o, QEvent *e) override {
        if (on && e->type() == QEvent::Paint) {
            const QRect r = static_cast<QPaintEvent *>(e)->region().boundingRect();
            area[o->objectName().isEmpty() ? o->metaObject()->className() : o->objectName().toStdString()] +=
                long{r.width()} * r.height();
        }
        return false;
    }
};

void waitFor(const std::function<bool()> &done) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
}

int measureKeys(QApplication &app, TForm1 &form, const std::string &part) {
    form.KG1->setChecked(false); // the key alone, no ghost steps in between
    form.LiveSplit->setChecked(qEnvironmentVariableIsSet("KEYCOST_SPLIT")); // the live split's status line too
    form.activateWindow();
    waitFor([&form] { return form.isActiveWindow(); });

    std::vector<QString> prefixes;
    for (int i = 0; i <= 26; ++i)
        prefixes.push_back(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ").left(i));
    PaintLog paints;
    app.installEventFilter(&paints);

    long deliveryAllocs = 0, handlerAllocs = 0, typedAllocs = 0, repaintAllocs = 0, labelAllocs = 0;
    auto repaint = [] {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    };
    // Round 0 warms the caches (glyphs, the backing store); round 1 measures the
    // key's delivery through the toolkit to the window and the repaint after it;
    // round 2 the character handler on its own. Each run is cancelled after 25
    // letters: the 26th would finish it and open its dialogs.
    for (int round = 0; round < 3; ++round) {
        form.Button2->click();
        form.Button1->click();
        waitFor([&form] { return form.run.CountDown < 0; });
        if (QApplication::focusWidget() != &form) {
            std::fputs("keycost: the window does not have the focus at GO\n", stderr);
            return 1;
        }
        std::vector<std::unique_ptr<QKeyEvent>> keys;
        for (int i = 0; i < 25; ++i)
            keys.push_back(
                std::make_unique<QKeyEvent>(QEvent::KeyPress, Qt::Key_A + i, Qt::NoModifier, QString(QChar(u'a' + i))));
        repaint();
        paints.on = round == 1;
        for (auto &key : keys) {
            tracing = round == 1 && &key == &keys[12] && qEnvironmentVariableIsSet("KEYCOST_TRACE");
            if (round == 2) {
                controls::TypedBytes typed;
                typedAllocs += measure(false, [&] { typed = controls::typedBytes(key.get()); });
                char c = typed.bytes[0];
                handlerAllocs += measure(part == "handler", [&] { form.FormKeyPress(c); });
                repaint();
                continue;
            }
            const long d =
                measure(round == 1 && part == "delivery", [&] { QCoreApplication::sendEvent(&form, key.get()); });
            const long r = measure(round == 1 && part == "repaint", repaint);
            if (round == 1) {
                deliveryAllocs += d;
                repaintAllocs += r;
            }
        }
        tracing = false;
        paints.on = false;
        if (form.run.TypedCount != 25) {
            std::fprintf(stderr, "keycost: %d letters were taken\n", form.run.TypedCount);
            return 1;
        }
        char escape = 27;
        form.FormKeyPress(escape);
        repaint();
    }
    // The same label updates the handler makes, without the handler.
    form.Label3->setCaption(QString());
    repaint();
    for (int i = 1; i <= 25; ++i) {
        labelAllocs += measure(part == "label", [&] { form.Label3->setCaption(prefixes[static_cast<size_t>(i)]); });
        repaint();
    }
    // Ghost letters: the tick called as the timer calls it, with laps so long
    // that the real timer never fires in between; a warm-up run first, as for keys.
    long ghostAllocs = 0;
    for (int32_t &lap : Ranking[1].Lap)
        lap = 60000;
    form.KG1->setChecked(true);
    for (int round = 0; round < 2; ++round) {
        form.Button2->click();
        form.Button1->click();
        waitFor([&form] { return form.run.CountDown < 0; });
        repaint();
        for (int i = 0; i < 25; ++i) {
            tracing = round == 1 && i == 12 && qEnvironmentVariableIsSet("KEYCOST_TRACE");
            const long a = measure(round == 1 && part == "ghost", [&] { form.Timer1Timer(); });
            if (round == 1)
                ghostAllocs += a;
            repaint();
        }
        tracing = false;
        if (form.run.GhostPos != 25) {
            std::fprintf(stderr, "keycost: the ghost showed %d letters\n", form.run.GhostPos);
            return 1;
        }
        char escape = 27;
        form.FormKeyPress(escape);
        repaint();
    }
    std::printf("allocs delivery %ld handler %ld typed %ld label %ld repaint %ld ghost %ld\n", deliveryAllocs,
                handlerAllocs, typedAllocs, labelAllocs, repaintAllocs, ghostAllocs);
    std::printf("painted");
    for (const auto &[name, pixels] : paints.area)
        std::printf(" %s=%ld", name.c_str(), pixels / 25);
    std::printf("\nwindow %d\n", form.width() * form.height());
    return 0;
}

} // namespace

int main(int argc, char *argv[]) {
    mainThread = pthread_self();
    {
        void *warm[1];
        backtrace(warm, 1); // loads what backtrace needs before anything is counted
    }
    const std::string part = argc > 1 ? argv[1] : "";
    enterOffscreenScratch();
    platform::Application app(argc, argv);
    BenchPlatform desktop;
    return startQuib(desktop, [&](TForm1 &form) { return measureKeys(app, form, part); });
}
