/*
 * Simulates time and dialogs so that tests run without waiting or a user. Timer backends enter
 * themselves in the platform's list, and advance walks that list, moving the clock from one due
 * moment to the next and firing callbacks on the caller's stack. Each dialog method packs its
 * arguments into a Dialog and hands it to ask, which records it, runs the whileShown hook and,
 * where a reply is needed, takes the next scripted one. When the script runs out, ending is set
 * and stays set.
 */
#include "FakePlatform.h"

#include <QTemporaryDir>

#include <algorithm>

namespace {

// The game keeps what its window's size took from the fonts in the user's cache
// folder: a test process gets one of its own, never the user's.
struct ScratchCacheHome {
    QTemporaryDir dir;
    // Runs during static initialization, before main, so the variable is in place before any test
    // starts. dir is a member and thus already exists when its path is read.
    ScratchCacheHome() { qputenv("XDG_CACHE_HOME", QFile::encodeName(dir.path())); }
} scratchCacheHome;

} // namespace

// The caller owns the backend; the platform's list holds only a raw pointer, which the destructor
// takes out. The platform must therefore outlive its timers.
struct FakePlatform::Timer : platform::TimerBackend {
    FakePlatform *owner;
    bool running = false;
    uint32_t period = 0;
    uint32_t due = 0; // in the fake clock's time, which never wraps in a test
    uint64_t generation = 0;

    explicit Timer(FakePlatform *o) : owner(o) { owner->timers.push_back(this); }
    ~Timer() override { std::erase(owner->timers, this); }
    void start(uint32_t periodMs) override {
        running = true;
        period = periodMs;
        due = owner->now + periodMs;
        ++generation;
    }
    void stop() override {
        running = false;
        ++generation;
    }
};

FakePlatform::FakePlatform() {
    setApplicationTitle(QStringLiteral("Quib"));
}

FakePlatform::~FakePlatform() = default;

std::unique_ptr<platform::TimerBackend> FakePlatform::createTimerBackend() {
    return std::make_unique<Timer>(this);
}

// Leaves `at` untouched when no timer is running. The `any` flag keeps the caller's initial value
// out of the comparison.
bool FakePlatform::nextDue(uint32_t &at) const {
    bool any = false;
    for (const Timer *t : timers)
        if (t->running && (!any || t->due < at)) {
            at = t->due;
            any = true;
        }
    return any;
}

void FakePlatform::advance(uint32_t ms) {
    // The sum is taken in 64 bits so that it cannot wrap below the due times it is compared with.
    const uint64_t target = static_cast<uint64_t>(now) + ms;
    for (;;) {
        Timer *next = nullptr;
        // Searched afresh after every tick, because a callback may start, stop, create or destroy
        // timers. The strict comparison gives timers due at the same moment their creation order.
        for (Timer *t : timers)
            if (t->running && t->due <= target && (!next || t->due < next->due))
                next = t;
        if (!next)
            break;
        now = next->due;
        // Re-armed before the callback, so that a start or stop made inside it has the last word.
        // With a period of 30, advancing from 0 by 100 fires at 30, 60 and 90 and leaves the timer
        // due at 120.
        next->due = now + next->period;
        if (next->fire)
            next->fire();
    }
    now = static_cast<uint32_t>(target);
}

void FakePlatform::answer(bool ok, const QString &text) {
    answers.push_back([ok, text](const Dialog &) { return Answer{ok, text}; });
}

FakePlatform::Answer FakePlatform::ask(const Dialog &d) {
    dialogs.push_back(d);
    // Runs before the script is looked at, so the hook can still queue the answer to this very
    // dialog.
    if (whileShown)
        whileShown(d);
    const bool needsAnswer = d.kind != Dialog::Message && d.kind != Dialog::Error;
    if (!needsAnswer)
        return Answer{};
    if (answers.empty()) {
        // Nobody is there to answer: behave as a program that is being ended, so
        // that a prompt which insists on an answer gives up instead of spinning.
        ++unanswered;
        ending = true;
        return Answer{false, QString()};
    }
    // Taken off the queue before it is called, so a responder that opens another dialog gets the
    // next answer and not itself again.
    Responder r = std::move(answers.front());
    answers.pop_front();
    return r(d);
}

std::vector<QString> FakePlatform::messages() const {
    std::vector<QString> out;
    for (const Dialog &d : dialogs)
        if (d.kind == Dialog::Message)
            out.push_back(d.text);
    return out;
}

std::vector<QString> FakePlatform::errors() const {
    std::vector<QString> out;
    for (const Dialog &d : dialogs)
        if (d.kind == Dialog::Error)
            out.push_back(d.text);
    return out;
}

void FakePlatform::messageBox(QWidget *owner, const QString &text) {
    ask(Dialog{Dialog::Message, applicationTitle(), text, {}, {}, owner});
}

void FakePlatform::errorBox(QWidget *owner, const QString &text) {
    ask(Dialog{Dialog::Error, applicationTitle(), text, {}, {}, owner});
}

bool FakePlatform::question(QWidget *owner, const QString &text) {
    return ask(Dialog{Dialog::Question, applicationTitle(), text, {}, {}, owner}).ok;
}

QString FakePlatform::inputBox(QWidget *owner, const QString &caption, const QString &prompt, const QString &initial) {
    const Answer a = ask(Dialog{Dialog::InputBox, caption, prompt, initial, {}, owner});
    // Cancel gives back the initial text, so the caller cannot tell it from an unchanged entry;
    // inputQuery reports the difference. Longer answers are cut to 255 characters.
    return a.ok ? a.text.left(255) : initial;
}

bool FakePlatform::inputQuery(QWidget *owner, const QString &caption, const QString &prompt, QString &value) {
    const Answer a = ask(Dialog{Dialog::InputQuery, caption, prompt, value, {}, owner});
    if (a.ok)
        value = a.text.left(255);
    return a.ok;
}

QString FakePlatform::openFileName(QWidget *owner, const platform::FileDialogOptions &options) {
    const Answer a = ask(Dialog{Dialog::OpenFile, options.title, {}, {}, options, owner});
    return a.ok ? a.text : QString();
}

QString FakePlatform::saveFileName(QWidget *owner, const platform::FileDialogOptions &options) {
    const Answer a = ask(Dialog{Dialog::SaveFile, options.title, {}, {}, options, owner});
    return a.ok ? a.text : QString();
}
