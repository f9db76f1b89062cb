#pragma once

#include "PostQueue.h"

#include <QFont>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <memory>

class QDialog;
class QWidget;

// The boundary between the game and its online module (quib-online.so), which
// is loaded only when needed, so that a game without a ranking server never
// loads Qt Network, the secret store's client and what they need. The module
// sees the game through the Host alone: it links none of the game's code, and
// the game exports none to it. Only QtCore, QtGui and QtWidgets types cross.
namespace online {

// Raised with every change to what crosses here: Host, Module, Entry and the
// queue's types in PostQueue.h. The build stamp (Entry::build) carries a hash
// of both headers too, so a module built against any other text of them is
// refused even where this was not raised.
inline constexpr int BoundaryVersion = 3;

// Where the window opens: the ranking, or the server and name to register with.
enum class WindowAt { Ranking, Registration };

// What the game gives its module: everything the module uses of the game.
class Host {
  public:
    virtual QString folder() const = 0; // the game's folder, where the token's file is kept
    virtual QString server() const = 0; // the settings as they stand now
    virtual QString name() const = 0;
    // Keeps a new server and name (both empty: off) for this session and in the
    // settings file; says why the file could not be written, empty when it was.
    virtual QString keep(const QString &server, const QString &name) = 0;
    // A queue of its own on the run history, for the thread that calls (the
    // poster's), which alone uses it; safe to call from any thread.
    virtual std::unique_ptr<PostQueue> postQueue() const = 0;
    // The windows' face at this pixel size.
    virtual QFont font(int pixelSize) const = 0;
    // The characters of a name that the settings file cannot keep, each once.
    virtual QStringList unstorableCharacters(const QString &name) const = 0;
    // The address as the player typed it, as the base the API's paths resolve
    // against; invalid unless http or https with a host.
    virtual QUrl serverBase(const QString &address) const = 0;

  protected:
    ~Host() = default;
};

// What the module gives the game: the token, the poster of the queued runs and the window.
class Module {
  public:
    virtual ~Module() = default;
    // The history's writer has written a run: the poster looks at the queue.
    virtual void runWritten() = 0;
    // "オンラインランキング", for the game to show modally.
    virtual std::unique_ptr<QDialog> window(QWidget *owner, WindowAt at) = 0;
};

// What the module's one exported function answers.
struct Entry {
    int version;                   // BoundaryVersion of the module's build
    const char *build;             // the stamp of its build: the game's version, Qt's and these headers' hash
    Module *(*create)(Host &host); // starts the poster at once if a server is set
};

} // namespace online

#define QUIB_ONLINE_ENTRY "quib_online_entry"
extern "C" const online::Entry *quib_online_entry();
