#pragma once

#include "Platform.h"

#include <QDateTime>
#include <QKeyEvent>
#include <QLocale>

#include <deque>
#include <functional>
#include <vector>

// A desktop for tests: a clock that only moves when the test says so (firing the
// timers that fall due, in order), and dialogs that answer from a script and
// record what they were asked.
class FakePlatform : public platform::Platform {
  public:
    struct Dialog {
        enum Kind { Message, Error, Question, InputBox, InputQuery, OpenFile, SaveFile } kind;
        QString caption; // message boxes: the application title
        QString text;    // message or prompt
        QString initial; // input dialogs: the starting text
        platform::FileDialogOptions file;
        QWidget *owner = nullptr;
    };
    struct Answer {
        bool ok = true;
        QString text;
    };
    using Responder = std::function<Answer(const Dialog &)>;

    FakePlatform();
    ~FakePlatform() override;

    // The clock.
    uint32_t now = 0;
    // Moves the clock forward, firing every timer that falls due on the way at
    // its exact moment; a timer re-programmed by its own tick starts anew.
    void advance(uint32_t ms);
    // The moment the next enabled timer falls due, if one is running.
    bool nextDue(uint32_t &at) const;

    // Answers for questions, input and file dialogs, taken in order (a question's
    // ok is Yes). A dialog with no answer left is answered with Cancel (No),
    // counted in `unanswered`, and from then on the desktop reports that the
    // program is ending.
    std::deque<Responder> answers;
    void answer(bool ok, const QString &text = QString());
    // Called for every dialog while it is "shown", before it returns.
    std::function<void(const Dialog &)> whileShown;
    std::vector<Dialog> dialogs;
    int unanswered = 0;
    std::vector<QString> messages() const; // texts of the message boxes, in order
    std::vector<QString> errors() const;

    int beeps = 0;
    std::vector<bool> beepsExpected; // each expectBeeps, in order
    std::vector<QString> openedLinks;
    bool linkOpens = true;
    bool ending = false;

    QDateTime wallClock = QDateTime(QDate(1998, 6, 20), QTime(22, 5, 7));
    QLocale userLocale = QLocale(QLocale::Japanese, QLocale::Japan);
    // Japanese whatever the machine running the tests prefers.
    QStringList interfaceLanguages{QStringLiteral("ja-JP")};

    QDateTime localNow() override { return wallClock; }
    QLocale locale() override { return userLocale; }
    QStringList uiLanguages() override { return interfaceLanguages; }
    uint32_t tickCount() override { return now; }
    // Key events carry their key's time on the fake clock only while `keyTimes` is
    // set: the toolkit's own test keys are stamped from another clock.
    bool keyTimes = false;
    uint32_t keyTime(const QKeyEvent &event) override {
        return keyTimes ? static_cast<uint32_t>(event.timestamp()) : 0;
    }
    std::unique_ptr<platform::TimerBackend> createTimerBackend() override;
    void messageBox(QWidget *owner, const QString &text) override;
    void errorBox(QWidget *owner, const QString &text) override;
    bool question(QWidget *owner, const QString &text) override;
    QString inputBox(QWidget *owner, const QString &caption, const QString &prompt, const QString &initial) override;
    bool inputQuery(QWidget *owner, const QString &caption, const QString &prompt, QString &value) override;
    QString openFileName(QWidget *owner, const platform::FileDialogOptions &options) override;
    QString saveFileName(QWidget *owner, const platform::FileDialogOptions &options) override;
    void beep() override { ++beeps; }
    void expectBeeps(bool beeps) override { beepsExpected.push_back(beeps); }
    bool openLink(const QString &target) override {
        openedLinks.push_back(target);
        return linkOpens;
    }
    bool terminating() const override { return ending; }

    struct Timer;
    std::vector<Timer *> timers; // live backends, in creation order

  private:
    Answer ask(const Dialog &d);
};
