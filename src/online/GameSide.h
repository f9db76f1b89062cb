#pragma once

#include "Directory.h"
#include "HistoryStore.h"
#include "Module.h"
#include "Settings.h"

#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

namespace online {

// The game's side of the online ranking: the server and the name there (kept in
// the settings file) and a finished run's post, which is queued with the run
// whether or not the module is loaded. The network side (the token, the poster,
// the window) is the module, loaded only when it is needed: once the first
// frame is drawn while a server is set, or when the player opens the window.
// Off and never opened, nothing here touches the network or loads it.
class GameSide : public Host {
  public:
    // `folder` is the game's folder (kept by reference); `historyPath` its Quib.db.
    GameSide(const fileio::Directory &folder, QString historyPath, const Settings &settings);
    ~GameSide();

    bool on() const { return base_.isValid(); }
    QString server() const override { return server_; }
    QString name() const override { return name_; }
    QString folder() const override;
    QString keep(const QString &server, const QString &name) override;
    std::unique_ptr<PostQueue> postQueue() const override;
    QFont font(int pixelSize) const override;
    QStringList unstorableCharacters(const QString &name) const override;
    QUrl serverBase(const QString &address) const override;
    // The server and name as the settings file had them at start or this game last kept them there.
    const QString &keptServer() const { return keptServer_; }
    const QString &keptName() const { return keptName_; }

    // What a finished run adds to the history for the server; nothing while off.
    std::optional<historydb::Posting> posting(const TRankRecord &record, const QDateTime &localMoment) const;
    // The history's writer has written a run: the poster looks at the queue, if it runs.
    void runWritten();

    // Loads the module and starts it once; null when it could not be loaded,
    // and then problem() says why.
    Module *module();
    const QString &problem() const { return problem_; }
    // The module was there but others could have written it, so it was not loaded.
    bool unsafe() const { return unsafe_; }

    // Where the module comes from: by default the file beside the executable.
    // Answers the module's entry, or null with the reason.
    using Source = std::function<const Entry *(QString *problem)>;
    static void setSource(Source source);    // an empty one goes back to the file
    static QString modulePath();             // where the game looks for the module
    static void setModulePath(QString path); // another place for it; empty: beside the executable again
    // Loads the module at `path` if it and every folder above it are root's or
    // the player's alone; else null with the reason (`unsafe` set when it was that).
    static const Entry *loadModule(const QString &path, QString *problem, bool *unsafe = nullptr);

  private:
    const fileio::Directory &folder_; // the main window's, which outlives this
    QString historyPath_;
    QString server_, name_;
    QString keptServer_, keptName_;
    QUrl base_;
    bool tried_ = false;
    QString problem_;
    bool unsafe_ = false;
    std::unique_ptr<Module> module_; // last, so it goes first: it refers to this host
};

// The queue on the run history at `historyPath`, as the game's side gives it to the poster.
std::unique_ptr<PostQueue> historyQueue(const QString &historyPath);

} // namespace online
