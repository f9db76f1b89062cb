#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

namespace online {

// Where a player's token for a ranking server is kept: in the desktop's secret
// store when one runs on the session bus, else in a file beside the game's
// files that only the player can read. Never in the settings file. The calls
// answer through their callbacks, later, on the caller's thread (the secret
// store answers over D-Bus); they are made from a thread with an event loop.
class TokenStore {
  public:
    enum class Where { SecretStore, File };

    // `folder` is the game's folder, where the file is kept.
    explicit TokenStore(QString folder);

    static inline const QString FileName = QStringLiteral("Quib.token");

    // Whether a secret store answers on the session bus now.
    static bool secretStoreRuns();

    // The token for `account` (the server and the name), empty when none is kept;
    // `problem` says why one could not be read.
    using ReadDone = std::function<void(const QByteArray &token, const QString &problem)>;
    void read(const QString &account, ReadDone done) const;
    using WriteDone = std::function<void(bool ok, Where where, const QString &problem)>;
    void write(const QString &account, const QByteArray &token, WriteDone done) const;
    // Forgets the token of `account` wherever it is kept.
    void remove(const QString &account) const;

    // The file's part, synchronous.
    QByteArray readFile(const QString &account, QString *problem) const;
    bool writeFile(const QString &account, const QByteArray &token, QString *problem) const;
    void removeFile(const QString &account) const;
    QString filePath() const;

  private:
    QString folder_;
};

} // namespace online
