#pragma once

#include "Module.h"
#include "RankingPoster.h"
#include "TokenStore.h"

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QPushButton>
#include <QTabBar>
#include <QTreeWidget>

#include <functional>
#include <memory>
#include <optional>

namespace online {

// The network side of the online ranking, which is what the module gives the
// game: the token (kept by TokenStore) and the poster of the queued runs, which
// runs only while a server is set; the server and the name are the game's
// settings, read and kept through the host.
class NetworkSide : public QObject, public Module {
    Q_OBJECT
  public:
    explicit NetworkSide(Host &host, QObject *parent = nullptr);
    ~NetworkSide() override;

    bool on() const { return base_.isValid(); }
    QString server() const { return host_.server(); }
    QString name() const { return host_.name(); }
    QUrl base() const { return base_; }
    // The token read (empty until read, or when there is none), and why it could not be.
    const QByteArray &token() const { return token_; }
    const QString &tokenProblem() const { return tokenProblem_; }
    std::optional<TokenStore::Where> tokenWhere() const { return where_; }
    // The game's, for the window.
    const Host &host() const { return host_; }

    void runWritten() override;
    std::unique_ptr<QDialog> window(QWidget *owner, WindowAt at) override;
    // The queue's state, when the poster runs.
    std::optional<PosterState> queue() const;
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

    Host &host_; // the game's, which outlives this
    QUrl base_;
    QByteArray token_;
    QString tokenProblem_;
    std::optional<TokenStore::Where> where_;
    TokenStore tokens_;
    std::unique_ptr<RankingPoster> poster_;
};

} // namespace online

// "オンラインランキング": the server's ranking of today, this week and all time with
// the player's place, the queue of runs not yet sent, and the server and name,
// with registration.
class TOnlineDlg : public QDialog {
    Q_OBJECT
  public:
    TOnlineDlg(online::NetworkSide &online, QWidget *owner, online::WindowAt at = online::WindowAt::Ranking);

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
    online::NetworkSide &online() { return online_; }

  private:
    void showQueue();
    void showAccount();
    void registerPlayer();
    QNetworkRequest request(const QString &path) const;
    void showRanking(const QByteArray &body);

    online::NetworkSide &online_;
    QNetworkAccessManager network_;
    qint64 playerId_ = 0;
    QByteArray lastRanking_;
    int posted_ = -1; // the runs the server had taken when the queue was last shown, -1 before
};
