// Program entry: the application, its title, the main window and the message loop.
#include "CommandLine.h"
#include "QtPlatform.h"
#include "StartQuib.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLocale>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace {

// Qt ends the process with a long report when no platform plugin starts: no display
// variable, a display that does not answer, a missing plugin. While the application
// object is made, its messages are held back; a fatal one becomes a single line, and
// otherwise they are passed on as they came.
struct HeldMessage {
    QtMsgType type;
    const char *category;
    QString text;
};
std::vector<HeldMessage> *held = nullptr;
QtMessageHandler passOn = nullptr;
const char *programName = "quib";

bool isSet(const char *name) {
    return !qEnvironmentVariableIsEmpty(name);
}

// The program as it was started, quoted for a shell when it needs to be.
QByteArray shellWord(const QByteArray &word) {
    static const QByteArray plain = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_-+./=:,";
    if (!word.isEmpty() && std::all_of(word.begin(), word.end(), [](char c) { return plain.contains(c); }))
        return word;
    QByteArray quoted = word;
    quoted.replace('\'', "'\\''");
    return '\'' + quoted + '\'';
}

QByteArray noDisplayLine() {
    QByteArray missing;
    static const QByteArray notFound = "Could not find the Qt platform plugin \"";
    for (const HeldMessage &m : *held) {
        const QByteArray text = m.text.toUtf8();
        if (const qsizetype at = text.indexOf(notFound); at >= 0) {
            missing = text.mid(at + notFound.size());
            missing.truncate(missing.indexOf('"'));
            break;
        }
    }
    if (missing.startsWith("wayland"))
        return "quib: Qt's Wayland platform plugin is not installed; install the Debian package qt6-wayland\n";
    if (!missing.isEmpty())
        return "quib: Qt's platform plugin \"" + missing + "\" is not installed\n";

    QByteArray why;
    if (!isSet("WAYLAND_DISPLAY") && !isSet("WAYLAND_SOCKET") && !isSet("DISPLAY")) {
        why = "no display found (neither WAYLAND_DISPLAY nor DISPLAY is set)";
    } else {
        QByteArrayList set;
        for (const char *name : {"WAYLAND_DISPLAY", "DISPLAY"})
            if (isSet(name))
                set << QByteArray(name) + '=' + qgetenv(name);
        why = "cannot connect to the display (" + set.join(", ") + ")";
    }
    return "quib: " + why + "; start it from a desktop session, or on a virtual X display: xvfb-run -a " +
           shellWord(programName) + " (Debian package xvfb)\n";
}

void passOnHeld() {
    qInstallMessageHandler(passOn);
    std::vector<HeldMessage> messages;
    std::swap(messages, *held);
    held = nullptr;
    for (const HeldMessage &m : messages)
        qt_message_output(m.type, QMessageLogContext(nullptr, 0, nullptr, m.category), m.text);
}

void holdStartMessage(QtMsgType type, const QMessageLogContext &context, const QString &text) {
    if (type == QtFatalMsg && text.contains(QLatin1String("platform plugin"))) {
        std::fputs(noDisplayLine().constData(), stderr);
        std::_Exit(2);
    }
    if (type == QtFatalMsg) { // not about the display: Qt's own report, as it would be
        passOnHeld();
        qt_message_output(type, context, text);
        return;
    }
    held->push_back({type, context.category, text});
}

// The terminal hears the language the game would speak here: the player's
// choice in the settings file, read only, or the desktop's.
void useGameLanguage() {
    useLanguage(startLanguage(QLocale::system().uiLanguages()));
}

void print(FILE *stream, const QString &text) {
    std::fputs(text.toUtf8().constData(), stream);
}

} // namespace

int main(int argc, char *argv[]) {
#ifdef __GLIBC__
    // glibc keeps 128 KB of freed memory at the top of the heap and of each
    // thread's arena, and the short-lived threads (the history's page check and
    // migration, Qt's painting pool) would each leave that much resident for
    // good; 16 KB still spares the system calls of the small growths.
    mallopt(M_TOP_PAD, 16 * 1024);
#endif
    if (argc > 0 && argv[0] && *argv[0])
        programName = argv[0];
    const QString shortName = QFileInfo(QString::fromLocal8Bit(programName)).fileName();
    // Before the application object, which needs a display: help and version are
    // printed without one, and nothing is read or written.
    if (const CommandLineAsk ask = commandLineAsk(argc, argv); ask != CommandLineAsk::Play) {
        QCoreApplication core(argc, argv);
        useGameLanguage();
        print(stdout, ask == CommandLineAsk::Help ? usageText(shortName) : versionText());
        return 0;
    }
    std::vector<HeldMessage> startMessages;
    held = &startMessages;
    passOn = qInstallMessageHandler(holdStartMessage);
    platform::Application app(argc, argv);
    passOnHeld();
    // What the application object left is not Qt's: nothing the game knows.
    if (argc > 1) {
        useGameLanguage();
        print(stderr, unknownArgumentText(shortName, QString::fromLocal8Bit(argv[1])));
        return 2;
    }
    platform::QtPlatform desktop;
    desktop.handleTerminationSignals();
    return startQuib(desktop);
}
