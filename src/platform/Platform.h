#pragma once

#include <QCursor>
#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>

class QKeyEvent;
class QWidget;

// Everything the windows ask of the desktop goes through here, so that tests can
// put a scripted desktop with a hand-driven clock in its place.
namespace platform {

// What an error box says of an exception: its own text, or that memory ran out
// (the library's text for that means nothing to a player).
QString exceptionText(const std::exception &e);

// One periodic timer of the desktop; `fire` is called once per period.
class TimerBackend {
  public:
    virtual ~TimerBackend() = default;
    virtual void start(uint32_t periodMs) = 0; // a new period begins now
    virtual void stop() = 0;
    std::function<void()> fire;
};

struct FileDialogOptions {
    QString title;
    QString filter;                // "description|pattern" pairs, as in "QBXﾌｧｲﾙ(*.QBX)|*.QBX"
    QString defaultSuffix;         // added when the typed name has none
    QString initialDirectory;      // where the dialog starts; empty: the current directory
    bool confirmOverwrite = false; // save: ask before replacing an existing file
};

class Platform {
  public:
    virtual ~Platform() = default;

    // The local wall clock and the user's locale, for date texts and numbers.
    virtual QDateTime localNow() { return QDateTime::currentDateTime(); }
    virtual QLocale locale() { return QLocale(); }
    // The desktop's preferred interface languages, most wanted first ("en-US", "ja-JP", "C").
    virtual QStringList uiLanguages() { return QLocale::system().uiLanguages(); }

    // The desktop's millisecond counter: 32 bits, wrapping.
    virtual uint32_t tickCount() = 0;
    // When the key of a key event went down, on the counter's clock as the desktop
    // means it to be; 0 where the desktop gives no such time.
    virtual uint32_t keyTime(const QKeyEvent &) { return 0; }
    virtual std::unique_ptr<TimerBackend> createTimerBackend() = 0;

    // Modal dialogs. Message and error boxes have one OK button and the
    // application title as caption.
    virtual void messageBox(QWidget *owner, const QString &text) = 0;
    virtual void errorBox(QWidget *owner, const QString &text) = 0;
    // A question with Yes and No buttons; true for Yes. No is the default, and
    // Esc or the close box answer it.
    virtual bool question(QWidget *owner, const QString &text) = 0;
    // The edit's text after OK; `initial` after Cancel, Esc or the close box.
    virtual QString inputBox(QWidget *owner, const QString &caption, const QString &prompt, const QString &initial) = 0;
    // true and the edit's text in `value` after OK; false and `value` untouched otherwise.
    virtual bool inputQuery(QWidget *owner, const QString &caption, const QString &prompt, QString &value) = 0;
    // The chosen path, empty after Cancel. The current directory is the same
    // afterwards. Patterns match names in either case, as on the desktop where
    // record files come from.
    virtual QString openFileName(QWidget *owner, const FileDialogOptions &options) = 0;
    virtual QString saveFileName(QWidget *owner, const FileDialogOptions &options) = 0;

    // The default system sound; never waits for it to play.
    virtual void beep() = 0;
    // Whether beeps are to come, so that what plays them can be made ready.
    virtual void expectBeeps(bool beeps) { (void)beeps; }
    // Hands a web or mail address to the desktop's handler for it.
    virtual bool openLink(const QString &target) = 0;
    // True once the program has been asked to end: modal loops must not wait for
    // answers any more.
    virtual bool terminating() const = 0;

    // The application's table of numbered cursors.
    void setCursor(int id, const QCursor &cursor) { cursors_[id] = cursor; }
    QCursor cursor(int id) const {
        const auto it = cursors_.find(id);
        return it == cursors_.end() ? QCursor(Qt::ArrowCursor) : it->second;
    }
    bool hasCursor(int id) const { return cursors_.count(id) != 0; }

    QString applicationTitle() const { return title_; }
    void setApplicationTitle(const QString &title) { title_ = title; }

  private:
    std::map<int, QCursor> cursors_;
    QString title_;
};

} // namespace platform
