#include "OnlineWindow.h"

#include "Refusal.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkReply>
#include <QPointer>
#include <QScreen>
#include <QUrlQuery>
#include <QVBoxLayout>

namespace {

constexpr int AnswerMs = 10000;
constexpr int MaxNameLength = 24; // as the server takes it
constexpr int RankingRows = 100;

QString secondsText(int ms) {
    return QString::number(ms / 1000.0, 'f', 3);
}

// The game's or the server's words for a refusal (Refusal.h), else what the network said.
QString failure(QNetworkReply *reply, const QByteArray &body) {
    const QString error = online::refusalText(body);
    if (!error.isEmpty())
        return error;
    if (reply->error() == QNetworkReply::OperationCanceledError)
        return TOnlineDlg::tr("サーバーが %1 秒以内に応答しませんでした。").arg(AnswerMs / 1000);
    return reply->errorString();
}

} // namespace

online::NetworkSide::NetworkSide(Host &host, QObject *parent)
    : QObject(parent), host_(host), base_(host.serverBase(host.server())), tokens_(host.folder()) {
    start();
}

online::NetworkSide::~NetworkSide() = default;

QString online::NetworkSide::account(const QUrl &base, const QString &name) {
    return base.toString(QUrl::FullyEncoded) + QLatin1Char(' ') + name;
}

void online::NetworkSide::start() {
    if (!on()) {
        poster_.reset();
        return;
    }
    if (!poster_) {
        poster_ = std::make_unique<RankingPoster>([&host = host_] { return host.postQueue(); });
        connect(poster_.get(), &RankingPoster::stateChanged, this, &NetworkSide::changed);
    }
    if (!token_.isEmpty()) {
        poster_->setServer(base_, token_);
        return;
    }
    QPointer<NetworkSide> self(this);
    const QUrl base = base_;
    const QString name = host_.name();
    tokens_.read(account(base_, name), [self, base, name](const QByteArray &token, const QString &problem) {
        if (!self || self->base_ != base || self->name() != name)
            return;
        self->token_ = token;
        self->tokenProblem_ = problem;
        if (!token.isEmpty() && !self->where_)
            self->where_ = self->tokens_.readFile(account(base, name), nullptr).isEmpty()
                               ? online::TokenStore::Where::SecretStore
                               : online::TokenStore::Where::File;
        if (self->poster_)
            self->poster_->setServer(base, token);
        emit self->changed();
    });
}

void online::NetworkSide::runWritten() {
    if (poster_)
        poster_->wake();
}

std::unique_ptr<QDialog> online::NetworkSide::window(QWidget *owner, online::WindowAt at) {
    return std::make_unique<TOnlineDlg>(*this, owner, at);
}

std::optional<online::PosterState> online::NetworkSide::queue() const {
    if (!poster_)
        return std::nullopt;
    return poster_->state();
}

void online::NetworkSide::sendNow() {
    if (poster_)
        poster_->sendNow();
}

void online::NetworkSide::setAccount(const QString &server, const QString &name, const QByteArray &token,
                                     std::function<void(const QString &)> done) {
    const QUrl base = host_.serverBase(server);
    QPointer<NetworkSide> self(this);
    tokens_.write(
        account(base, name), token,
        [self, server, name, base, token, done](bool ok, online::TokenStore::Where where, const QString &problem) {
            if (!self)
                return;
            if (!ok) {
                done(problem);
                return;
            }
            const QString saved = self->host_.keep(server, name);
            self->base_ = base;
            self->token_ = token;
            self->tokenProblem_.clear();
            self->where_ = where;
            self->start();
            emit self->changed();
            done(saved.isEmpty() ? QString()
                                 : TOnlineDlg::tr("設定ファイルに書き込めませんでした。") + QLatin1Char('\n') + saved);
        });
}

void online::NetworkSide::turnOff() {
    if (on())
        tokens_.remove(account(base_, name()));
    base_ = QUrl();
    token_.clear();
    tokenProblem_.clear();
    where_.reset();
    host_.keep(QString(), QString());
    start();
    emit changed();
}

TOnlineDlg::TOnlineDlg(online::NetworkSide &online, QWidget *owner, online::WindowAt at)
    : QDialog(owner), online_(online) {
    setObjectName(QStringLiteral("OnlineDlg"));
    setWindowTitle(tr("オンラインランキング"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    setFont(online.host().font(12));

    auto *layout = new QVBoxLayout(this);

    auto *rankingBox = new QGroupBox(tr("ランキング"), this);
    auto *rankingLayout = new QVBoxLayout(rankingBox);
    PeriodTabs = new QTabBar(rankingBox);
    PeriodTabs->setObjectName(QStringLiteral("PeriodTabs"));
    PeriodTabs->addTab(tr("今日"));
    PeriodTabs->addTab(tr("今週"));
    PeriodTabs->addTab(tr("すべて"));
    PeriodTabs->setCurrentIndex(2);
    PeriodTabs->setExpanding(false);
    RankingList = new QTreeWidget(rankingBox);
    RankingList->setObjectName(QStringLiteral("RankingList"));
    RankingList->setRootIsDecorated(false);
    RankingList->setUniformRowHeights(true);
    RankingList->setAllColumnsShowFocus(true);
    RankingList->setHeaderLabels({tr("順位"), tr("名前"), tr("タイム"), tr("ミス"), tr("日時")});
    RankingList->header()->setStretchLastSection(true);
    RankingList->header()->setSectionsMovable(false);
    RankingList->setAccessibleName(tr("オンラインランキング"));
    RankingList->setMinimumHeight(RankingList->fontMetrics().height() * 6);
    for (int c = 0; c < RankingList->columnCount() - 1; ++c)
        RankingList->resizeColumnToContents(c);
    PlaceLabel = new QLabel(rankingBox);
    PlaceLabel->setObjectName(QStringLiteral("PlaceLabel"));
    PlaceLabel->setWordWrap(true);
    RefreshButton = new QPushButton(tr("更新(&U)"), rankingBox);
    RefreshButton->setObjectName(QStringLiteral("RefreshButton"));
    auto *placeRow = new QHBoxLayout;
    placeRow->addWidget(PlaceLabel, 1);
    placeRow->addWidget(RefreshButton);
    rankingLayout->addWidget(PeriodTabs);
    rankingLayout->addWidget(RankingList, 1);
    rankingLayout->addLayout(placeRow);
    layout->addWidget(rankingBox, 1);

    auto *queueBox = new QGroupBox(tr("送信待ちの記録"), this);
    auto *queueLayout = new QVBoxLayout(queueBox);
    QueueLabel = new QLabel(queueBox);
    QueueLabel->setObjectName(QStringLiteral("QueueLabel"));
    QueueLabel->setWordWrap(true);
    ErrorLabel = new QLabel(queueBox);
    ErrorLabel->setObjectName(QStringLiteral("ErrorLabel"));
    ErrorLabel->setWordWrap(true);
    ErrorLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    SendButton = new QPushButton(tr("今すぐ送信(&S)"), queueBox);
    SendButton->setObjectName(QStringLiteral("SendButton"));
    auto *queueRow = new QHBoxLayout;
    queueRow->addWidget(QueueLabel, 1);
    queueRow->addWidget(SendButton, 0, Qt::AlignTop);
    queueLayout->addLayout(queueRow);
    queueLayout->addWidget(ErrorLabel);
    layout->addWidget(queueBox);

    auto *accountBox = new QGroupBox(tr("サーバーと名前"), this);
    auto *form = new QFormLayout(accountBox);
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    ServerEdit = new QLineEdit(online.server(), accountBox);
    ServerEdit->setObjectName(QStringLiteral("ServerEdit"));
    ServerEdit->setPlaceholderText(QStringLiteral("http://192.168.0.10:8080"));
    ServerEdit->setMaxLength(200);
    NameEdit = new QLineEdit(online.name(), accountBox);
    NameEdit->setObjectName(QStringLiteral("NameEdit"));
    NameEdit->setMaxLength(MaxNameLength);
    InviteEdit = new QLineEdit(accountBox);
    InviteEdit->setObjectName(QStringLiteral("InviteEdit"));
    InviteEdit->setPlaceholderText(tr("招待制のサーバーだけ"));
    InviteEdit->setMaxLength(100);
    form->addRow(tr("アドレス(&A):"), ServerEdit);
    form->addRow(tr("名前(&N):"), NameEdit);
    form->addRow(tr("招待コード(&I):"), InviteEdit);
    AccountLabel = new QLabel(accountBox);
    AccountLabel->setObjectName(QStringLiteral("AccountLabel"));
    AccountLabel->setWordWrap(true);
    RegisterButton = new QPushButton(tr("登録(&G)"), accountBox);
    RegisterButton->setObjectName(QStringLiteral("RegisterButton"));
    OffButton = new QPushButton(tr("オフにする(&F)"), accountBox);
    OffButton->setObjectName(QStringLiteral("OffButton"));
    auto *accountRow = new QHBoxLayout;
    accountRow->addStretch(1);
    accountRow->addWidget(RegisterButton);
    accountRow->addWidget(OffButton);
    form->addRow(AccountLabel);
    form->addRow(accountRow);
    layout->addWidget(accountBox);

    CloseButton = new QPushButton(tr("閉じる"), this);
    CloseButton->setObjectName(QStringLiteral("CloseButton"));
    auto *buttons = new QDialogButtonBox(this);
    buttons->addButton(CloseButton, QDialogButtonBox::RejectRole);
    layout->addWidget(buttons);

    connect(CloseButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(PeriodTabs, &QTabBar::currentChanged, this, &TOnlineDlg::refresh);
    connect(RefreshButton, &QPushButton::clicked, this, &TOnlineDlg::refresh);
    connect(SendButton, &QPushButton::clicked, this, [this] { online_.sendNow(); });
    connect(RegisterButton, &QPushButton::clicked, this, &TOnlineDlg::registerPlayer);
    connect(OffButton, &QPushButton::clicked, this, [this] {
        online_.turnOff();
        RankingList->clear();
        playerId_ = 0;
        refresh();
    });
    connect(&online_, &online::NetworkSide::changed, this, [this] {
        showQueue();
        showAccount();
        // Once the runs sent have reached the server, the ranking shown is of before them.
        const std::optional<online::PosterState> state = online_.queue();
        if (!state || !state->counted)
            return;
        if (posted_ >= 0 && state->posted > posted_ && state->waiting == 0)
            refresh();
        posted_ = state->posted;
    });

    showQueue();
    showAccount();
    if (const std::optional<online::PosterState> state = online.queue(); state && state->counted)
        posted_ = state->posted;
    // Wide enough for the ranking's columns, as tall as the screen allows.
    QSize size = sizeHint().expandedTo(QSize(fontMetrics().horizontalAdvance(QLatin1Char('M')) * 44, 0));
    size.rheight() += RankingList->fontMetrics().height() * 6;
    if (const QScreen *screen = owner ? owner->screen() : QGuiApplication::primaryScreen())
        size = size.boundedTo(screen->availableGeometry().size() - QSize(16, 48)).expandedTo(minimumSizeHint());
    resize(size);
    // Off, there is only the setting to make; at registration, the name comes next.
    QWidget *first = !online.on()                           ? static_cast<QWidget *>(ServerEdit)
                     : at == online::WindowAt::Registration ? static_cast<QWidget *>(NameEdit)
                                                            : CloseButton;
    first->setFocus(Qt::OtherFocusReason);
    refresh();
}

QNetworkRequest TOnlineDlg::request(const QString &path) const {
    QNetworkRequest r(online_.base().resolved(QUrl(path)));
    r.setTransferTimeout(AnswerMs);
    r.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    if (!online_.token().isEmpty())
        r.setRawHeader("Authorization", "Bearer " + online_.token());
    return r;
}

void TOnlineDlg::refresh() {
    if (!online_.on()) {
        RankingList->clear();
        PlaceLabel->setText(tr("サーバーが設定されていません。"));
        return;
    }
    static const char *const periods[] = {"today", "week", "all"};
    QUrl url(QStringLiteral("api/v1/ranking"));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("period"), QLatin1String(periods[std::clamp(PeriodTabs->currentIndex(), 0, 2)]));
    query.addQueryItem(QStringLiteral("limit"), QString::number(RankingRows));
    url.setQuery(query);
    PlaceLabel->setText(tr("読み込んでいます…"));
    RefreshButton->setEnabled(false);
    QNetworkReply *reply = network_.get(request(url.toString()));
    connect(reply, &QNetworkReply::finished, this, [this, reply] {
        reply->deleteLater();
        RefreshButton->setEnabled(true);
        const QByteArray body = reply->readAll();
        if (reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() != 200) {
            RankingList->clear();
            PlaceLabel->setText(tr("ランキングを読めませんでした。") + QLatin1Char('\n') + failure(reply, body));
            return;
        }
        lastRanking_ = body;
        showRanking(body);
    });
    if (playerId_ == 0 && !online_.token().isEmpty()) {
        QNetworkReply *me = network_.get(request(QStringLiteral("api/v1/me")));
        connect(me, &QNetworkReply::finished, this, [this, me] {
            me->deleteLater();
            if (me->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() != 200)
                return;
            playerId_ = QJsonDocument::fromJson(me->readAll()).object().value(QStringLiteral("id")).toInteger();
            if (!lastRanking_.isEmpty())
                showRanking(lastRanking_);
        });
    }
}

void TOnlineDlg::showRanking(const QByteArray &body) {
    RankingList->clear();
    const QJsonArray entries = QJsonDocument::fromJson(body).object().value(QStringLiteral("entries")).toArray();
    QString place;
    for (const QJsonValue &value : entries) {
        const QJsonObject e = value.toObject();
        const QDateTime played =
            QDateTime::fromString(e.value(QStringLiteral("played")).toString(), Qt::ISODateWithMs).toLocalTime();
        const int rank = e.value(QStringLiteral("rank")).toInt();
        const int time = e.value(QStringLiteral("time")).toInt();
        auto *item = new QTreeWidgetItem(RankingList,
                                         {QString::number(rank), e.value(QStringLiteral("name")).toString(),
                                          secondsText(time), QString::number(e.value(QStringLiteral("miss")).toInt()),
                                          played.toString(QStringLiteral("yyyy/MM/dd HH:mm"))});
        for (const int column : {0, 2, 3})
            item->setTextAlignment(column, Qt::AlignRight | Qt::AlignVCenter);
        if (playerId_ != 0 && e.value(QStringLiteral("player")).toInteger() == playerId_) {
            QFont bold = item->font(1);
            bold.setBold(true);
            for (int c = 0; c < RankingList->columnCount(); ++c)
                item->setFont(c, bold);
            if (place.isEmpty())
                place = tr("あなたの順位：%1位（%2秒）").arg(rank).arg(secondsText(time));
        }
    }
    for (int c = 0; c < RankingList->columnCount() - 1; ++c)
        RankingList->resizeColumnToContents(c);
    if (!place.isEmpty())
        PlaceLabel->setText(place);
    else if (entries.isEmpty())
        PlaceLabel->setText(tr("この期間の記録はまだありません。"));
    else if (playerId_ != 0 && entries.size() < RankingRows) // every player of the period is listed
        PlaceLabel->setText(tr("この期間のあなたの記録はまだありません。"));
    else if (playerId_ != 0)
        PlaceLabel->setText(tr("あなたの記録は、この期間の上位%1位に入っていません。").arg(RankingRows));
    else
        PlaceLabel->clear();
}

void TOnlineDlg::showQueue() {
    const std::optional<online::PosterState> state = online_.queue();
    SendButton->setEnabled(state && state->waiting > 0);
    if (!state) {
        QueueLabel->setText(tr("オンラインランキングはオフです。ランは送りません。"));
        ErrorLabel->clear();
        ErrorLabel->hide();
        return;
    }
    QueueLabel->setText(state->counted ? tr("送信待ち %1件　送信済み %2件　受け付けられなかった記録 %3件")
                                             .arg(state->waiting)
                                             .arg(state->posted)
                                             .arg(state->rejected)
                                       : tr("記録の履歴を読んでいます…"));
    QStringList lines;
    if (state->credentialsRefused)
        lines << tr("サーバーがこの登録を受け付けません。登録し直してください。");
    if (!state->lastError.isEmpty())
        lines << tr("最後のエラー：%1").arg(state->lastError);
    if (state->nextTry.isValid() && state->waiting > 0)
        lines << tr("次の送信：%1").arg(state->nextTry.toLocalTime().toString(QStringLiteral("HH:mm:ss")));
    if (!state->lastRejection.isEmpty())
        lines << tr("受け付けられなかった理由：%1").arg(state->lastRejection);
    if (state->waiting > 0 && online_.token().isEmpty())
        lines << tr("登録すると送ります。");
    ErrorLabel->setText(lines.join(QLatin1Char('\n')));
    ErrorLabel->setVisible(!lines.isEmpty());
}

void TOnlineDlg::showAccount() {
    OffButton->setEnabled(online_.on());
    if (!online_.tokenProblem().isEmpty()) {
        AccountLabel->setText(online_.tokenProblem());
        return;
    }
    if (!online_.on() || online_.token().isEmpty()) {
        AccountLabel->setText(tr("アドレスと名前を入れて「登録」を押すと、これからのランをサーバーに送ります。"));
        return;
    }
    const QString where = online_.tokenWhere() == online::TokenStore::Where::File
                              ? tr("トークンは %1 にあり、あなただけが読めます。").arg(online::TokenStore::FileName)
                              : tr("トークンはデスクトップのパスワード保管庫にあります。");
    AccountLabel->setText(tr("「%1」として登録しています。").arg(online_.name()) + QLatin1Char('\n') + where);
}

void TOnlineDlg::registerPlayer() {
    const QString server = ServerEdit->text().trimmed();
    const QString name = NameEdit->text();
    const QUrl base = online_.host().serverBase(server);
    if (!base.isValid()) {
        AccountLabel->setText(tr("アドレスは http:// か https:// で始まるサーバーのアドレスです。"));
        ServerEdit->setFocus();
        return;
    }
    if (name.trimmed().isEmpty() || name != name.trimmed()) {
        AccountLabel->setText(tr("名前を入れてください（前後の空白なしで%1文字まで）。").arg(MaxNameLength));
        NameEdit->setFocus();
        return;
    }
    if (const QStringList lost = online_.host().unstorableCharacters(name); !lost.isEmpty()) {
        AccountLabel->setText(tr("設定ファイルに残せない文字があります：%1").arg(lost.join(QStringLiteral("、"))));
        NameEdit->setFocus();
        return;
    }
    QJsonObject body{{QStringLiteral("name"), name}};
    if (!InviteEdit->text().trimmed().isEmpty())
        body.insert(QStringLiteral("invite"), InviteEdit->text().trimmed());
    QNetworkRequest r(base.resolved(QUrl(QStringLiteral("api/v1/players"))));
    r.setTransferTimeout(AnswerMs);
    r.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    r.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    RegisterButton->setEnabled(false);
    AccountLabel->setText(tr("登録しています…"));
    QNetworkReply *reply = network_.post(r, QJsonDocument(body).toJson(QJsonDocument::Compact));
    connect(reply, &QNetworkReply::finished, this, [this, reply, server, name] {
        reply->deleteLater();
        const QByteArray answer = reply->readAll();
        const QJsonObject o = QJsonDocument::fromJson(answer).object();
        const QByteArray token = o.value(QStringLiteral("token")).toString().toLatin1();
        if (reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() != 201 || token.isEmpty()) {
            RegisterButton->setEnabled(true);
            AccountLabel->setText(tr("登録できませんでした。") + QLatin1Char('\n') + failure(reply, answer));
            return;
        }
        const qint64 id = o.value(QStringLiteral("id")).toInteger();
        InviteEdit->clear();
        QPointer<TOnlineDlg> self(this);
        online_.setAccount(server, name, token, [self, id](const QString &problem) {
            if (!self)
                return;
            self->RegisterButton->setEnabled(true);
            if (!problem.isEmpty()) {
                self->AccountLabel->setText(tr("登録しましたが、トークンを残せませんでした。") + QLatin1Char('\n') +
                                            problem);
                return;
            }
            self->playerId_ = id;
            self->refresh();
        });
    });
}
