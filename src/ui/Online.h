#pragma once

#include "HistoryStore.h"
#include "RankingPoster.h"
#include "Settings.h"
#include "TokenStore.h"

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QPushButton>
#include <QTabBar>
#include <QTreeWidget>

#include <memory>
#include <optional>

// The game's side of an online ranking: the server and the name there (kept in
// the settings file), the token (kept by online::TokenStore), and the poster of
// the queued runs, which runs only while a server is set. Off, it does nothing
// and touches no network.
class OnlineRanking : public QObject {
    Q_OBJECT
  public:
    // `folder` is the game's folder (kept by reference); `historyPath` its Quib.db.
    OnlineRanking(const fileio::Directory &folder, QString historyPath, const Settings &settings,
                  QObject *parent = nullptr);
    ~OnlineRanking() override;

    bool on() const { return base_.isValid(); }
    const QString &server() const { return server_; }
    const QString &name() const { return name_; }
    QUrl base() const { return base_; }
    // The token read (empty until read, or when there is none), and why it could not be.
    const QByteArray &token() const { return token_; }
    const QString &tokenProblem() const { return tokenProblem_; }
    std::optional<online::TokenStore::Where> tokenWhere() const { return where_; }

    // What a finished run adds to the history for the server; nothing while off.
    std::optional<historydb::Posting> posting(const TRankRecord &record, const QDateTime &localMoment) const;
    // The history's writer has written a run: the poster looks at the queue.
    void runWritten();
    // The queue's state, when the poster runs.
    std::optional<online::PosterState> queue() const;
    void sendNow();

    // After a registration: the server, the name and the token, kept at once.
    // Calls `done` with the problem, empty when all was kept.
    void setAccount(const QString &server, const QString &name, const QByteArray &token,
                    std::function<void(const QString &problem)> done);
    // Turns it off: the setting emptied and the token forgotten. Runs still queued stay in the history.
    void turnOff();

    static QString account(const QUrl &base, const QString &name);

  signals:
    void changed(); // the setting, the token or the queue

  private:
    void start();
    QString saveSetting();

    const fileio::Directory &folder_; // the main window's, which outlives this
    QString historyPath_;
    QString server_, name_;
    QUrl base_;
    QByteArray token_;
    QString tokenProblem_;
    std::optional<online::TokenStore::Where> where_;
    online::TokenStore tokens_;
    std::unique_ptr<online::RankingPoster> poster_;
};

// "オンラインランキング": the server's ranking of today, this week and all time with
// the player's place, the queue of runs not yet sent, and the server and name,
// with registration.
class TOnlineDlg : public QDialog {
    Q_OBJECT
  public:
    TOnlineDlg(OnlineRanking &online, QWidget *owner);

    QTabBar *PeriodTabs;
    QTreeWidget *RankingList;
    QLabel *PlaceLabel; // the player's place in the period shown
    QLabel *QueueLabel; // how many runs wait, were sent, were refused
    QLabel *ErrorLabel; // the last failure and the last refusal, in the server's words
    QPushButton *SendButton;
    QPushButton *RefreshButton;
    QLineEdit *ServerEdit;
    QLineEdit *NameEdit;
    QLineEdit *InviteEdit;
    QPushButton *RegisterButton;
    QPushButton *OffButton;
    QLabel *AccountLabel; // registered or not, and where the token is kept
    QPushButton *CloseButton;

    void refresh(); // reads the ranking of the period chosen, and the player's id
    OnlineRanking &online() { return online_; }

  private:
    void showQueue();
    void showAccount();
    void registerPlayer();
    QNetworkRequest request(const QString &path) const;
    void showRanking(const QByteArray &body);

    OnlineRanking &online_;
    QNetworkAccessManager network_;
    qint64 playerId_ = 0;
    QByteArray lastRanking_;
};
