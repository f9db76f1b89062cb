// The online ranking window on a real quib-ranking: off by default with nothing
// sent, registration in the window (the token in a file of the player's alone,
// never in Quib.INI), the queue's state as runs go out or are refused, the
// ranking with the player's place, and a refusal of the registration in the
// server's words.
#include "About.h"
#include "AboutLinks.h"
#include "Fonts.h"
#include "GameSide.h"
#include "HistoryStore.h"
#include "HttpClient.h"
#include "Main.h"
#include "OnlineWindow.h"
#include "QueuedRun.h"
#include "RankingBuilder.h"
#include "RankingProcess.h"
#include "RecordBuilder.h"
#include "RunPost.h"
#include "ShiftJis.h"
#include "StartQuib.h"
#include "WidgetTest.h"

#include <QAction>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMenu>
#include <QScopeGuard>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QtTest>

#include <cerrno>
#include <cstring>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The runs here have two misses, as the ranking's column shows.
historydb::FinishedRun queuedRun(int32_t time, qint64 agoSecs = 60) {
    // The time is in milliseconds, so 12345 is shown as 12.345 seconds. agoSecs counts back from
    // now, and a negative value dates the run ahead: -86400 puts it a day into the future, which
    // the server refuses.
    return makeQueuedRun(time, 2, agoSecs);
}

} // namespace

// The usual shape of a test: put the settings, token or history the game should find into dir,
// make TForm1, then trigger ShowOnlineRanking and do the checks while the modal window is up. What
// the server or the poster does arrives later through the event loop, so those checks wait with a
// timeout, while what the window settles by itself is checked directly.
class TestOnline : public WidgetTest {
    Q_OBJECT
  private slots:
    // The network side linked in, in place of the module file the game loads.
    void init() {
        WidgetTest::init();
        // The source is static state of GameSide, not of a form, so it has to be in place before a
        // test makes its TForm1. Tests of the module file itself empty it again, since this entry
        // would otherwise be used in place of the file.
        online::GameSide::setSource([](QString *) { return quib_online_entry(); });
    }
    void cleanup() {
        WidgetTest::cleanup();
        // An emptied source and path bring back the game's own lookup, so a false entry or a
        // planted module of one test does not reach the next.
        online::GameSide::setSource({});
        online::GameSide::setModulePath({});
    }
    void offByDefaultTheWindowOffersOnlyTheSetting();
    void registersSendsAndShowsTheRankingAndTheQueue();
    void aRefusedRegistrationSaysWhyInTheGamesWords_data();
    void aRefusedRegistrationSaysWhyInTheGamesWords();
    void aServerThatNeverAnswersHoldsUpNoRun();
    void theAboutBoxLinksLeadToTheRankingAndItsRegistration_data();
    void theAboutBoxLinksLeadToTheRankingAndItsRegistration();
    void eachLineSaysWhatIsTrueNowAsTheServerGoesAndComesBack();
    void aModuleMissingOrOfAnotherBuildIsRefused_data();
    void aModuleMissingOrOfAnotherBuildIsRefused();
    void aModuleOthersCouldHaveWrittenIsNeverLoaded_data();
    void aModuleOthersCouldHaveWrittenIsNeverLoaded();
    void theModuleFileNeedsNothingButItsHost();
};

void TestOnline::offByDefaultTheWindowOffersOnlyTheSetting() {
    form = std::make_unique<TForm1>(*fake);
    QCOMPARE(form->Show1->actions().last(), form->ShowOnlineRanking);
    QCOMPARE(form->ShowOnlineRanking->text(), QStringLiteral("オンラインランキング(&O)"));
    // The trigger does not return while the window is open, so the checks run from inside the
    // window's own loop. The QVERIFY around it fails the test if no such window ever came up.
    QVERIFY(whileModal<TOnlineDlg>([&] { form->ShowOnlineRanking->trigger(); },
                                   [&](TOnlineDlg &window) {
                                       QCOMPARE(window.windowTitle(), QStringLiteral("オンラインランキング"));
                                       QCOMPARE(window.PlaceLabel->text(),
                                                QStringLiteral("サーバーが設定されていません。"));
                                       QVERIFY(window.QueueLabel->text().contains(QStringLiteral("オフ")));
                                       QVERIFY(!window.SendButton->isEnabled());
                                       QVERIFY(!window.OffButton->isEnabled());
                                       // With no server set the address is the first thing needed,
                                       // so the window opens with the focus there.
                                       QCOMPARE(window.focusWidget(), window.ServerEdit);
                                       QCOMPARE(window.RankingList->topLevelItemCount(), 0);
                                   }));
    // The settings are saved as the form is destroyed, so the file says nothing about the exit
    // save until this has run.
    form.reset();
    // The exit save writes nothing of it.
    QVERIFY(!dir->read(SettingsFileName).contains(sjis::encode(QStringLiteral("ﾗﾝｷﾝｸﾞ"))));
    QVERIFY(!QFile::exists(dir->path(online::TokenStore::FileName)));
}

void TestOnline::registersSendsAndShowsTheRankingAndTheQueue() {
    RankingProcess server({QStringLiteral("--db"), dir->path(QStringLiteral("ranking.db"))});
    // A port of 0 means the server did not come up, and nothing after this could work.
    QVERIFY(server.port() != 0);
    const QString address = QStringLiteral("http://127.0.0.1:%1").arg(server.port());
    form = std::make_unique<TForm1>(*fake);
    QVERIFY(whileModal<TOnlineDlg>(
        [&] { form->ShowOnlineRanking->trigger(); },
        [&](TOnlineDlg &window) {
            window.ServerEdit->setText(address);
            window.NameEdit->setText(QStringLiteral("やまだ"));
            QTest::mouseClick(window.RegisterButton, Qt::LeftButton);
            QTRY_VERIFY_WITH_TIMEOUT(
                window.AccountLabel->text().contains(QStringLiteral("「やまだ」として登録しています")), 10000);
            // The label also tells the player which file holds the token.
            QVERIFY(window.AccountLabel->text().contains(QStringLiteral("Quib.token")));
            QVERIFY(window.OffButton->isEnabled());

            // Runs written to the history go out once the writer says so.
            {
                // The block closes this store again before runWritten() sends the network side to
                // the same history file.
                historydb::HistoryStore store(dir->path(historydb::HistoryFileName));
                QVERIFY(store.append(queuedRun(12345), spacedTable()));
                QVERIFY(store.append(queuedRun(11111, -86400), spacedTable())); // "played" tomorrow
            }
            window.online().runWritten(); // as the writer's commit does
            // Both runs have left the queue by now: 12345 was accepted and 11111, dated a day
            // ahead, was refused. A refused run is counted on its own and no longer as waiting.
            QTRY_COMPARE_WITH_TIMEOUT(window.QueueLabel->text(),
                                      QStringLiteral("送信待ち 0件　送信済み 1件　受け付けられなかった記録 1件"),
                                      10000);
            // A child of a hidden window reports itself as not visible, so this fails only when
            // the window is on screen and its error line is not.
            QVERIFY(window.ErrorLabel->isVisible() || !window.isVisible());
            // The server's reason in the game's own words, by its code.
            QVERIFY2(
                window.ErrorLabel->text().contains(QStringLiteral("受け付けられなかった理由：記録の日時が未来になってい"
                                                                  "ます。コンピューターの時計を確かめてください。")),
                qPrintable(window.ErrorLabel->text()));

            window.refresh();
            // The refused 11111 would have been the faster time. A single line showing 12.345
            // therefore also proves that the refused run never entered the ranking.
            QTRY_COMPARE_WITH_TIMEOUT(window.RankingList->topLevelItemCount(), 1, 10000);
            const QTreeWidgetItem *entry = window.RankingList->topLevelItem(0);
            QCOMPARE(entry->text(1), QStringLiteral("やまだ"));
            QCOMPARE(entry->text(2), QStringLiteral("12.345"));
            QCOMPARE(entry->text(3), QStringLiteral("2"));
            QTRY_COMPARE_WITH_TIMEOUT(window.PlaceLabel->text(), QStringLiteral("あなたの順位：1位（12.345秒）"),
                                      10000);
            // Nothing of today's period but this run either.
            window.PeriodTabs->setCurrentIndex(0);
            QTRY_COMPARE_WITH_TIMEOUT(window.PlaceLabel->text(), QStringLiteral("あなたの順位：1位（12.345秒）"),
                                      10000);
        }));

    // The token is the player's file alone, the settings file holds the server and the name only.
    struct stat st {};
    QCOMPARE(::stat(QFile::encodeName(dir->path(online::TokenStore::FileName)).constData(), &st), 0);
    // The mask leaves the nine permission bits, and 0600 lets the owner read and write and gives
    // group and others nothing.
    QCOMPARE(st.st_mode & 0777, 0600u);
    // The token is the second line of the file. With fewer lines value(1) gives an empty array,
    // and the length check below fails instead of the test reading past the end.
    const QByteArray token = dir->read(online::TokenStore::FileName).split('\n').value(1);
    QVERIFY(token.size() >= 40);
    const QByteArray ini = dir->read(SettingsFileName);
    // The settings file is in Shift-JIS, so the Japanese key has to be encoded before it is looked
    // for. The address is plain ASCII and reads the same in either encoding.
    QVERIFY(ini.contains(sjis::encode(QStringLiteral("ﾗﾝｷﾝｸﾞｻｰﾊﾞｰ=")) + address.toLatin1()));
    QVERIFY(ini.contains(sjis::encode(QStringLiteral("ﾗﾝｷﾝｸﾞの名前=やまだ"))));
    QVERIFY(!ini.contains(token));

    // A new start reads the token again and sends what is queued.
    form.reset();
    {
        historydb::HistoryStore store(dir->path(historydb::HistoryFileName));
        // This run is written while no game is running and nobody calls runWritten() for it, so it
        // can only go out if the next start looks through the queue by itself.
        QVERIFY(store.append(queuedRun(13000), spacedTable()));
    }
    form = std::make_unique<TForm1>(*fake);
    QVERIFY(whileModal<TOnlineDlg>([&] { form->ShowOnlineRanking->trigger(); },
                                   [&](TOnlineDlg &window) {
                                       // The counts come from the history and carry over the
                                       // restart: one run sent before and one now make two, and
                                       // the earlier refusal is still counted.
                                       QTRY_COMPARE_WITH_TIMEOUT(
                                           window.QueueLabel->text(),
                                           QStringLiteral("送信待ち 0件　送信済み 2件　受け付けられなかった記録 1件"),
                                           10000);
                                       // Turned off: the setting emptied, the token forgotten.
                                       QTest::mouseClick(window.OffButton, Qt::LeftButton);
                                       QVERIFY(window.QueueLabel->text().contains(QStringLiteral("オフ")));
                                   }));
    QVERIFY(!QFile::exists(dir->path(online::TokenStore::FileName)));
    // The form is still alive here, so the emptied setting was written without waiting for the
    // exit save. The key stays in the file with nothing after its equals sign, unlike in a game
    // that was never set up, where the key is absent.
    QVERIFY(dir->read(SettingsFileName).contains(sjis::encode(QStringLiteral("ﾗﾝｷﾝｸﾞｻｰﾊﾞｰ=\r\n"))));
}

void TestOnline::aRefusedRegistrationSaysWhyInTheGamesWords_data() {
    QTest::addColumn<int>("language");
    QTest::addColumn<QString>("failed");
    // The failure line comes first in the label. noCode is compared as the whole of what follows
    // it, while taken is matched only as the beginning, so the server's answer there may go on
    // with more text.
    QTest::addColumn<QString>("noCode");
    QTest::addColumn<QString>("taken");
    QTest::newRow("Japanese") << int(Language::Japanese) << QStringLiteral("登録できませんでした。\n")
                              << QStringLiteral("このサーバーに登録するには招待コードが要ります。")
                              << QStringLiteral("その名前はもう使われています");
    QTest::newRow("English") << int(Language::English) << QStringLiteral("Could not register.\n")
                             << QStringLiteral("This server needs an invitation code to register.")
                             << QStringLiteral("That name is taken");
}

// The server's refusals by their codes, never its English inside Japanese sentences.
void TestOnline::aRefusedRegistrationSaysWhyInTheGamesWords() {
    QFETCH(int, language);
    QFETCH(QString, failed);
    QFETCH(QString, noCode);
    QFETCH(QString, taken);
    useLanguage(Language(language));
    // The language is global, and a failing QVERIFY returns from the function early. The guard
    // puts Japanese back on that path too, so the later tests still find the texts they compare.
    const auto japanese = qScopeGuard([] { useLanguage(Language::Japanese); });
    const QString db = dir->path(QStringLiteral("ranking.db"));
    {
        // This first server takes registrations from anyone and is there only to put Alice into
        // the database. The block ends it before the invite-only server opens the same file.
        RankingProcess open({QStringLiteral("--db"), db});
        QVERIFY(open.port() != 0);
        HttpClient client(open.port());
        QCOMPARE(client.call("POST", "/api/v1/players", R"({"name":"Alice"})").status, 201);
    }
    RankingProcess server({QStringLiteral("--db"), db, QStringLiteral("--invite-only")});
    QVERIFY(server.port() != 0);
    form = std::make_unique<TForm1>(*fake);
    QVERIFY(whileModal<TOnlineDlg>([&] { form->ShowOnlineRanking->trigger(); },
                                   [&](TOnlineDlg &window) {
                                       window.ServerEdit->setText(QStringLiteral("ftp://127.0.0.1/"));
                                       window.NameEdit->setText(QStringLiteral("x"));
                                       QTest::mouseClick(window.RegisterButton, Qt::LeftButton);
                                       // The window turns down an ftp address by itself: the text
                                       // is there straight after the click, with no wait for a
                                       // server, and names the form of address it wants.
                                       QVERIFY(window.AccountLabel->text().contains(QStringLiteral("http://")));
                                       // The address is given without a scheme here, and the
                                       // window still reaches the server with it.
                                       window.ServerEdit->setText(QStringLiteral("127.0.0.1:%1").arg(server.port()));
                                       QTest::mouseClick(window.RegisterButton, Qt::LeftButton);
                                       QTRY_VERIFY_WITH_TIMEOUT(window.AccountLabel->text().startsWith(failed), 10000);
                                       // The wait above accepts any failure, such as a server that
                                       // could not be reached. This comparison makes sure that it
                                       // was the missing invitation code and that nothing follows
                                       // the sentence.
                                       QCOMPARE(window.AccountLabel->text(), failed + noCode);
                                       // After a refusal the player can correct the fields and
                                       // press again, so the button must not stay disabled.
                                       QVERIFY(window.RegisterButton->isEnabled());
                                   }));
    QVERIFY(!QFile::exists(dir->path(online::TokenStore::FileName)));
    // This server would otherwise live until the end of the function and still hold the database
    // that the next one opens.
    server.terminate();
    RankingProcess open({QStringLiteral("--db"), db});
    QVERIFY(open.port() != 0);
    QVERIFY(whileModal<TOnlineDlg>([&] { form->ShowOnlineRanking->trigger(); },
                                   [&](TOnlineDlg &window) {
                                       window.ServerEdit->setText(QStringLiteral("127.0.0.1:%1").arg(open.port()));
                                       // The name differs from the registered Alice only in case,
                                       // and the server counts it as the same name.
                                       window.NameEdit->setText(QStringLiteral("ALICE"));
                                       QTest::mouseClick(window.RegisterButton, Qt::LeftButton);
                                       QTRY_VERIFY_WITH_TIMEOUT(window.AccountLabel->text().startsWith(failed), 10000);
                                       QVERIFY2(window.AccountLabel->text().startsWith(failed + taken),
                                                qPrintable(window.AccountLabel->text()));
                                   }));
}

void TestOnline::aServerThatNeverAnswersHoldsUpNoRun() {
    // It takes the connection and the request and says nothing.
    QTcpServer silent;
    QVERIFY(silent.listen(QHostAddress::LocalHost, 0));
    // Holding the sockets keeps the connections open, so the game sees a server that is silent,
    // not one that hung up. The vector is declared after the QTcpServer and so destroyed before
    // it; the sockets are children of the server, which would otherwise delete them first and
    // leave the pointers to delete them again.
    std::vector<std::unique_ptr<QTcpSocket>> held;
    connect(&silent, &QTcpServer::newConnection, this, [&] { held.emplace_back(silent.nextPendingConnection()); });
    const QString address = QStringLiteral("http://127.0.0.1:%1").arg(silent.serverPort());
    // With the server, the name and a token already on disk, the game starts as a registered
    // player and the window is not needed.
    dir->write(SettingsFileName,
               sjis::encode(QStringLiteral("[拡張]\r\nﾗﾝｷﾝｸﾞｻｰﾊﾞｰ=%1\r\nﾗﾝｷﾝｸﾞの名前=やまだ\r\n").arg(address)));
    // The account is made from the same address and name as the settings above, which ties this
    // token to them. Its text does not matter, as this server never answers.
    QVERIFY(online::TokenStore(dir->path(QString()))
                .writeFile(online::NetworkSide::account(online::serverBase(address), QStringLiteral("やまだ")), "token",
                           nullptr));

    fake->now = 50000;
    form = std::make_unique<TForm1>(*fake);
    form->show();
    form->activateWindow();
    // The keys below are sent to no particular widget, so QTest gives them to the one with the
    // focus. That works only once the window is active.
    QVERIFY(QTest::qWaitForWindowActive(form.get()));
    QTRY_VERIFY(QFileInfo::exists(dir->path(historydb::HistoryFileName)));
    // Plays one whole run on the fake clock: start it, let three seconds go by, then type the
    // alphabet with gap milliseconds before each letter. A gap of 100 gives 26 * 100 = 2600, and
    // one of 120 gives 3120.
    const auto play = [&](uint32_t gap) {
        QTest::keyClick(static_cast<QWidget *>(nullptr), Qt::Key_Space);
        QTest::keyClick(static_cast<QWidget *>(nullptr), Qt::Key_Return);
        fake->advance(3000);
        for (const QChar c : QStringLiteral("abcdefghijklmnopqrstuvwxyz")) {
            fake->advance(gap);
            QTest::keyClicks(static_cast<QWidget *>(nullptr), QString(c));
        }
    };
    // The finished run ranks in and asks for a name within play(), so the answer has to be waiting
    // before the first key is pressed.
    fake->answer(true, QStringLiteral("名前"));
    play(100);
    // The first run's post is under way and unanswered: the next run plays all the same.
    QTRY_VERIFY_WITH_TIMEOUT(!held.empty(), 10000);
    fake->answer(true, QStringLiteral("名前"));
    play(120);
    QCOMPARE(fake->messages(), (std::vector<QString>{QStringLiteral("Finish!!"), QStringLiteral("Finish!!")}));
    // The history is written in the background. Without this wait the store below could be opened
    // before the second run is in it.
    QVERIFY(WaitForHistoryWrites(10000));

    // Both are queued as they finished: the rank-in's name is in the history, not in what is sent.
    historydb::HistoryStore store(dir->path(historydb::HistoryFileName));
    QVERIFY(store.open(RankingTable{}));
    // The first run's post was begun but never answered, so that run still counts as waiting
    // beside the second.
    QCOMPARE(store.queueCounts()->waiting, 2);
    const online::NextPost next = store.nextPost();
    QCOMPARE(next.found, online::NextPost::Found::Post);
    const QJsonObject body = QJsonDocument::fromJson(next.post.body).object();
    // The next post is the run that finished first: 26 letters at 100 ms each. The second would
    // show 3120.
    QCOMPARE(body.value("time").toInt(), 2600);
    QCOMPARE(body.value("laps").toArray().size(), 26);
    QVERIFY(!body.contains("name"));
    // A failed read becomes an empty list, which the next check turns into a failure of the test.
    const std::vector<history::StoredRun> runs = store.runs().value_or(std::vector<history::StoredRun>{});
    QVERIFY(!runs.empty());
    bool named = false;
    for (const history::StoredRun &r : runs)
        named = named || r.name == QStringLiteral("名前");
    QVERIFY(named);
}

void TestOnline::theAboutBoxLinksLeadToTheRankingAndItsRegistration_data() {
    QTest::addColumn<QString>("server");   // empty: none set
    QTest::addColumn<QString>("homePage"); // what the home page link opens on the desktop; empty: the window
    QTest::addColumn<QString>("firstFieldAtRegistration");
    QTest::newRow("no server") << QString() << QString() << QStringLiteral("ServerEdit");
    // The link opens the server's base address, which ends in a slash even when the setting does
    // not. A path is kept, as the next row shows.
    QTest::newRow("a server") << QStringLiteral("http://127.0.0.1:9") << QStringLiteral("http://127.0.0.1:9/")
                              << QStringLiteral("NameEdit");
    QTest::newRow("a server under a path") << QStringLiteral("https://school.test/quib")
                                           << QStringLiteral("https://school.test/quib/") << QStringLiteral("NameEdit");
}

void TestOnline::theAboutBoxLinksLeadToTheRankingAndItsRegistration() {
    QFETCH(QString, server);
    QFETCH(QString, homePage);
    QFETCH(QString, firstFieldAtRegistration);
    if (!QStringLiteral(QUIB_HOMEPAGE_URL).isEmpty() || !QStringLiteral(QUIB_ENTRY_MAILTO).isEmpty())
        QSKIP("the build gives the links addresses of their own");
    if (!server.isEmpty())
        dir->write(SettingsFileName,
                   sjis::encode(QStringLiteral("[拡張]\r\nﾗﾝｷﾝｸﾞｻｰﾊﾞｰ=%1\r\nﾗﾝｷﾝｸﾞの名前=やまだ\r\n").arg(server)));
    form = std::make_unique<TForm1>(*fake);
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));

    // Presses a link; answers, for each online window that opened, the name of its first field.
    const auto press = [&](TURLLabel *link, bool twice) {
        QStringList firsts;
        QTimer poll;
        poll.setInterval(0);
        connect(&poll, &QTimer::timeout, &poll, [&] {
            if (auto *window = qobject_cast<TOnlineDlg *>(QApplication::activeModalWidget())) {
                firsts << (window->focusWidget() ? window->focusWidget()->objectName() : QString());
                window->close();
            }
        });
        poll.start();
        if (twice)
            QTest::mouseDClick(link, Qt::LeftButton, {}, QPoint(3, 3));
        else
            QTest::mouseClick(link, Qt::LeftButton, {}, QPoint(3, 3));
        QTest::qWait(100); // the window opens from the box's loop, once the press is handled
        return firsts;
    };
    const QStringList window{QStringLiteral("ServerEdit")};
    QVERIFY(whileModal<TAboutBox>(
        [&] { form->About1->trigger(); },
        [&](TAboutBox &box) {
            QVERIFY(QTest::qWaitForWindowExposed(&box));
            QCOMPARE(box.URLLabel1->caption(), homePage.isEmpty() ? QStringLiteral("オンラインランキング") : homePage);
            QCOMPARE(box.URLLabel2->caption(), QStringLiteral("オンラインランキングに登録"));
            // With a server set, the home page link goes to the desktop and opens no window here,
            // so the list is empty. Without one it opens the online window at the server field and
            // the desktop is asked for nothing.
            QCOMPARE(press(box.URLLabel1, false), homePage.isEmpty() ? window : QStringList());
            QCOMPARE(fake->openedLinks, homePage.isEmpty() ? std::vector<QString>{} : std::vector<QString>{homePage});
            // A double click opens the window once.
            QCOMPARE(press(box.URLLabel2, true), QStringList{firstFieldAtRegistration});
            QVERIFY(box.isVisible());
            // The online window opened on top of the box. Once it has closed, the box must be the
            // active modal window again.
            QCOMPARE(QApplication::activeModalWidget(), &box);
        }));
}

void TestOnline::eachLineSaysWhatIsTrueNowAsTheServerGoesAndComesBack() {
    // The server on one port throughout, stopped and started again on its database.
    QTcpServer probe;
    // Listening on port 0 makes the system pick a free port. The probe is closed again so that the
    // ranking server can take that port, now and after its restart.
    QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
    const quint16 port = probe.serverPort();
    probe.close();
    // The server has to come back at the address in the settings, so it is started on a given
    // port. The shell takes the words after the script as $0, $1 and $2, here the program, the
    // database and the address. exec replaces the shell with the server, so ending the process
    // ends the server itself.
    const auto serve = [&] {
        return std::make_unique<RankingProcess>(
            QStringList{QStringLiteral("-c"), QStringLiteral("exec \"$0\" --db \"$1\" --listen \"$2\""),
                        QStringLiteral(QUIB_RANKING), dir->path(QStringLiteral("ranking.db")),
                        QStringLiteral("127.0.0.1:%1").arg(port)},
            QStringLiteral("/bin/sh"));
    };
    auto server = serve();
    QCOMPARE(server->port(), port);
    HttpClient client(port);
    // Registers a name straight at the server and returns its token. A refused registration has no
    // token in its answer and gives an empty array.
    const auto join = [&](const QString &name) {
        const HttpClient::Reply r =
            client.call("POST", "/api/v1/players", QJsonDocument(QJsonObject{{"name", name}}).toJson());
        return QJsonDocument::fromJson(r.body).object().value("token").toString().toLatin1();
    };
    // Another player has a run; this one has none yet.
    const QByteArray other = join(QStringLiteral("ほか"));
    // A time slower than those this player sends later. It is the one line in the list at first,
    // and second to the player's at the end.
    QCOMPARE(client.call("POST", "/api/v1/runs", queuedRun(15000).posting->body, other).status, 201);
    const QByteArray token = join(QStringLiteral("やまだ"));
    QVERIFY(!token.isEmpty());
    const QString address = QStringLiteral("http://127.0.0.1:%1").arg(port);
    dir->write(SettingsFileName,
               sjis::encode(QStringLiteral("[拡張]\r\nﾗﾝｷﾝｸﾞｻｰﾊﾞｰ=%1\r\nﾗﾝｷﾝｸﾞの名前=やまだ\r\n").arg(address)));
    QVERIFY(online::TokenStore(dir->path(QString()))
                .writeFile(online::NetworkSide::account(online::serverBase(address), QStringLiteral("やまだ")), token,
                           nullptr));
    const auto queue = [](int waiting, int posted) {
        return QStringLiteral("送信待ち %1件　送信済み %2件　受け付けられなかった記録 0件").arg(waiting).arg(posted);
    };
    const auto append = [&](std::initializer_list<int32_t> times) {
        historydb::HistoryStore store(dir->path(historydb::HistoryFileName));
        for (const int32_t time : times)
            QVERIFY(store.append(queuedRun(time), spacedTable()));
    };

    form = std::make_unique<TForm1>(*fake);
    QVERIFY(whileModal<TOnlineDlg>(
        [&] { form->ShowOnlineRanking->trigger(); },
        [&](TOnlineDlg &window) {
            QTRY_COMPARE_WITH_TIMEOUT(window.RankingList->topLevelItemCount(), 1, 10000);
            QTRY_COMPARE_WITH_TIMEOUT(window.PlaceLabel->text(),
                                      QStringLiteral("この期間のあなたの記録はまだありません。"), 10000);

            // The server goes: the ranking cannot be read, and a run waits through a pause.
            server.reset();
            window.refresh();
            QTRY_VERIFY_WITH_TIMEOUT(
                window.PlaceLabel->text().startsWith(QStringLiteral("ランキングを読めませんでした。")), 10000);
            append({12000});
            window.online().runWritten();
            // runWritten() makes the poster try at once. The attempt fails, the run stays queued,
            // and the line says when the next attempt is due.
            QTRY_VERIFY_WITH_TIMEOUT(window.ErrorLabel->text().contains(QStringLiteral("次の送信")), 10000);
            QCOMPARE(window.QueueLabel->text(), queue(1, 0));
            // Two more written in the pause wait with it, counted as the writer says so.
            append({13000, 14000});
            // The spy has to be connected before the call that brings changed() about. The label
            // is read only after the signal, since the count is made away from this thread.
            QSignalSpy told(&window.online(), &online::NetworkSide::changed);
            window.online().runWritten();
            QVERIFY(told.wait(10000));
            QCOMPARE(window.QueueLabel->text(), queue(3, 0));

            // Back, and sent at the player's word: the ranking shown is the one with them.
            server = serve();
            // On any other port the saved address would lead nowhere, and the checks below would
            // fail for the wrong reason.
            QCOMPARE(server->port(), port);
            // The button sends now and does not sit out the pause left by the failed attempt.
            QTest::mouseClick(window.SendButton, Qt::LeftButton);
            QTRY_COMPARE_WITH_TIMEOUT(window.QueueLabel->text(), queue(0, 3), 10000);
            // The window reads the ranking again by itself once the runs are in; the test does not
            // call refresh(). The best of 12000, 13000 and 14000 counts, and it beats the other
            // player's 15000.
            QTRY_COMPARE_WITH_TIMEOUT(window.PlaceLabel->text(), QStringLiteral("あなたの順位：1位（12.000秒）"), 5000);
            // Four runs are on the server but the list has one line for each player, which makes
            // two.
            QCOMPARE(window.RankingList->topLevelItemCount(), 2);
        }));
}

void TestOnline::aModuleMissingOrOfAnotherBuildIsRefused_data() {
    QTest::addColumn<int>("version"); // 0: no module where the game looks
    QTest::addColumn<QByteArray>("build");
    QTest::addColumn<QString>("why");
    // The refusal carries the system's own wording, so the expected text is asked of the system
    // too and holds in any locale.
    QTest::newRow("missing") << 0 << QByteArray() << QString::fromLocal8Bit(std::strerror(ENOENT));
    // The build text is the right one here, so only the boundary version can cause the refusal.
    // The next row turns that round: the version fits and the build text does not, and the message
    // then quotes the foreign build.
    QTest::newRow("another boundary") << online::BoundaryVersion + 1 << QByteArray(QUIB_ONLINE_BUILD)
                                      << QStringLiteral("は別のビルドのものです");
    QTest::newRow("another game") << online::BoundaryVersion << QByteArray("0.1-qt6.0.0")
                                  << QStringLiteral("は別のビルドのものです（0.1-qt6.0.0/");
}

void TestOnline::aModuleMissingOrOfAnotherBuildIsRefused() {
    QFETCH(int, version);
    QFETCH(QByteArray, build);
    QFETCH(QString, why);
    // It is static so that the lambda below can return its address without a capture. It is filled
    // again for each row, and its build pointer leads into that row's QByteArray, so it is good
    // only until this function returns.
    static online::Entry other{};
    other = {version, build.constData(), quib_online_entry()->create};
    // With no source the game looks beside this test's executable, where no module is.
    online::GameSide::setSource(version == 0 ? online::GameSide::Source() : [](QString *) { return &other; });
    dir->write(SettingsFileName,
               sjis::encode(QStringLiteral("[拡張]\r\nﾗﾝｷﾝｸﾞｻｰﾊﾞｰ=http://127.0.0.1:9\r\nﾗﾝｷﾝｸﾞの名前=やまだ\r\n")));
    form = std::make_unique<TForm1>(*fake);
    form->ShowOnlineRanking->trigger();
    // This form is never shown, so the report that follows a first drawn frame does not come. The
    // single error is the trigger's.
    QCOMPARE(fake->errors().size(), 1u);
    const QString told = fake->errors().front();
    QVERIFY2(told.startsWith(QStringLiteral("オンラインランキングの部分を読み込めませんでした。")), qPrintable(told));
    QVERIFY2(told.contains(why) && told.contains(online::GameSide::modulePath()), qPrintable(told));
    // Asked again, it says so again and tries nothing new; the setting stays for a later start.
    form->ShowOnlineRanking->trigger();
    QCOMPARE(fake->errors().size(), 2u);
    QCOMPARE(fake->errors().back(), told);
    form.reset();
    QVERIFY(dir->read(SettingsFileName).contains(sjis::encode(QStringLiteral("ﾗﾝｷﾝｸﾞｻｰﾊﾞｰ=http://127.0.0.1:9"))));
}

void TestOnline::aModuleOthersCouldHaveWrittenIsNeverLoaded_data() {
    // Each change is a small command: what to do, then the target relative to the game folder,
    // where a dot is the folder itself and "file" is the module.
    QTest::addColumn<QString>("change"); // done to the game's place once the module is in lib/quib
    QTest::addColumn<QString>("why");    // what the refusal names; empty: loaded
    QTest::newRow("its folder writable by others") << "o+w lib/quib"
                                                   << "lib/quib はほかのユーザーも書き換えられます";
    QTest::newRow("a folder above writable by another group") << "g+w ."
                                                              << "game はほかのユーザーも書き換えられます";
    QTest::newRow("a folder above writable by the player's own group") << "own g+w ."
                                                                       << "";
    QTest::newRow("the file writable by others") << "o+w file"
                                                 << "quib-online.so はほかのユーザーも書き換えられます";
    QTest::newRow("a folder above of another user") << "nobody lib"
                                                    << "lib はほかのユーザー（";
    QTest::newRow("the file of another user") << "nobody file"
                                              << "quib-online.so はほかのユーザー（";
    QTest::newRow("a link to a file in a folder others can write") << "link"
                                                                   << "elsewhere はほかのユーザーも書き換えられます";
    // In a sticky folder only an entry's owner, the folder's owner or root can rename or remove
    // that entry. Others may add files there but cannot swap lib for one of their own, so the
    // module is accepted.
    QTest::newRow("a folder above others can write, with the sticky bit") << "sticky ."
                                                                          << "";
    QTest::newRow("a place only the player can write") << ""
                                                       << "";
}

void TestOnline::aModuleOthersCouldHaveWrittenIsNeverLoaded() {
    QFETCH(QString, change);
    QFETCH(QString, why);
    if ((change.startsWith(QStringLiteral("nobody")) || change == QStringLiteral("g+w .")) && geteuid() != 0)
        QSKIP("giving a file to another user or group takes root");
    const passwd *me = getpwuid(geteuid());
    const group *own = getgrgid(getegid());
    // Counted as the player's own is a group with the player's name whose member list is empty or
    // begins with the player. Write permission for such a group lets in nobody else.
    if (change.startsWith(QStringLiteral("own")) && (!me || !own || qstrcmp(me->pw_name, own->gr_name) != 0 ||
                                                     (own->gr_mem[0] && qstrcmp(own->gr_mem[0], me->pw_name) != 0)))
        QSKIP("the player has no group of their own here");
    // A copy of the game in game/bin would look in game/lib/quib.
    const QString game = dir->path(QStringLiteral("game"));
    const QString folder = game + QStringLiteral("/lib/quib");
    const QString module = folder + QStringLiteral("/quib-online.so");
    QVERIFY(QDir().mkpath(folder) && QDir().mkpath(dir->path(QStringLiteral("elsewhere"))));
    QVERIFY(QFile::copy(QStringLiteral(QUIB_PLANTED_MODULE), module));
    // Sets the module to 0755 whatever the built file had, so that a row's change is the only
    // thing that can make the file itself unacceptable.
    QVERIFY(QFile::setPermissions(module, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                                              QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther));
    // Adds bits and keeps those already there. The mask strips the file type from st_mode, so 0755
    // with S_IWOTH becomes 0757.
    const auto mode = [](const QString &path, mode_t add) {
        struct stat st {};
        return ::stat(QFile::encodeName(path).constData(), &st) == 0 &&
               ::chmod(QFile::encodeName(path).constData(), (st.st_mode & 07777) | add) == 0;
    };
    // The -1 leaves the group alone, so the owner is the only thing that changes.
    const auto nobody = [](const QString &path) {
        return ::chown(QFile::encodeName(path).constData(), 65534, -1) == 0;
    };
    if (change == QStringLiteral("o+w lib/quib"))
        QVERIFY(mode(folder, S_IWOTH));
    else if (change == QStringLiteral("g+w ."))
        QVERIFY(::chown(QFile::encodeName(game).constData(), -1, 65534) == 0 && mode(game, S_IWGRP));
    else if (change == QStringLiteral("own g+w ."))
        QVERIFY(mode(game, S_IWGRP));
    else if (change == QStringLiteral("o+w file"))
        QVERIFY(mode(module, S_IWOTH));
    else if (change == QStringLiteral("nobody lib"))
        QVERIFY(nobody(game + QStringLiteral("/lib")));
    else if (change == QStringLiteral("nobody file"))
        QVERIFY(nobody(module));
    else if (change == QStringLiteral("sticky ."))
        QVERIFY(mode(game, S_IWGRP | S_IWOTH | S_ISVTX));
    else if (change == QStringLiteral("link")) {
        const QString planted = dir->path(QStringLiteral("elsewhere/quib-online.so"));
        // The game's own folders stay as they were and only the link's target lies in a folder
        // others can write. The row passes only if the link is followed and the target's folder is
        // checked as well.
        QVERIFY(QFile::rename(module, planted) && QFile::link(planted, module));
        QVERIFY(mode(dir->path(QStringLiteral("elsewhere")), S_IWGRP | S_IWOTH));
    }
    const QString mark = dir->path(QStringLiteral("planted-code-ran"));
    // The planted library leaves its mark at this path when its code runs. The variable has to be
    // set before loadModule(), since a library can run code as soon as it is opened.
    qputenv("QUIB_PLANTED_MARK", QFile::encodeName(mark));

    QString problem;
    bool unsafe = false;
    // This is false in every row, because even a planted file that does get loaded is not a module
    // of the game. The mark and the unsafe flag tell the two cases apart.
    QVERIFY(!online::GameSide::loadModule(module, &problem, &unsafe));
    if (why.isEmpty()) {
        // Loaded: it is only not a module of the game's.
        QVERIFY2(QFile::exists(mark) && !unsafe, qPrintable(problem));
        QVERIFY2(problem.contains(QStringLiteral(QUIB_ONLINE_ENTRY)), qPrintable(problem));
        return;
    }
    // No mark means the place was judged before the library was opened. Looking after opening
    // would be too late, as its code would have run.
    QVERIFY2(!QFile::exists(mark) && unsafe, qPrintable(problem));
    // The message starts with the path as the game was given it, even for the link, and then names
    // the folder or file that was at fault.
    QVERIFY2(problem.startsWith(module + QStringLiteral(" は、あなたか root しか書き換えられない場所にないため")) &&
                 problem.contains(why),
             qPrintable(problem));

    // A game with a server set says so once its first frame is drawn, and again in the window's place.
    online::GameSide::setSource({});
    online::GameSide::setModulePath(module);
    dir->write(SettingsFileName,
               sjis::encode(QStringLiteral("[拡張]\r\nﾗﾝｷﾝｸﾞｻｰﾊﾞｰ=http://127.0.0.1:9\r\nﾗﾝｷﾝｸﾞの名前=やまだ\r\n")));
    form = std::make_unique<TForm1>(*fake);
    form->show();
    QTRY_COMPARE_WITH_TIMEOUT(fake->errors().size(), 1u, 10000);
    const QString told = fake->errors().front();
    // The player's message ends with the same text loadModule() gave above, so the game went
    // through the same check.
    QVERIFY2(told.startsWith(QStringLiteral("オンラインランキングの部分を読み込めませんでした。")) &&
                 told.endsWith(problem),
             qPrintable(told));
    form->ShowOnlineRanking->trigger();
    QCOMPARE(fake->errors().size(), 2u);
    QCOMPARE(fake->errors().back(), told);
    QVERIFY(!QFile::exists(mark));
}

QTEST_MAIN(TestOnline)
#include "tst_online.moc"

// The module file as the game loads it, here in a program that exports none of
// its own code: all it uses of the game comes through its host, as the window
// shows (the queue counted on the poster's thread, the windows' face).
void TestOnline::theModuleFileNeedsNothingButItsHost() {
    // The folders copy an installed game's layout under the test's own directory, and the module
    // must pass the same check of its place before it is loaded.
    const QString module = dir->path(QStringLiteral("game/lib/quib/quib-online.so"));
    QVERIFY(QDir().mkpath(QFileInfo(module).absolutePath()));
    QVERIFY(QFile::copy(QStringLiteral(QUIB_ONLINE_MODULE), module));
    online::GameSide::setSource({});
    online::GameSide::setModulePath(module);
    {
        // The run is queued before the game starts. The count in the window can then only be right
        // if the loaded module reads this history through its host.
        historydb::HistoryStore store(dir->path(historydb::HistoryFileName));
        QVERIFY(store.open(spacedTable()));
        QVERIFY(store.append(queuedRun(12345), spacedTable()));
    }
    dir->write(SettingsFileName,
               sjis::encode(QStringLiteral("[拡張]\r\nﾗﾝｷﾝｸﾞｻｰﾊﾞｰ=http://127.0.0.1:9\r\nﾗﾝｷﾝｸﾞの名前=やまだ\r\n")));
    form = std::make_unique<TForm1>(*fake);
    // The window is picked by class name because the loaded file brings its own TOnlineDlg with
    // its own meta object. A qobject_cast to the class linked in here, as a search by type would
    // use, does not match it.
    const bool shown = whileModalWindow(
        [&] { form->ShowOnlineRanking->trigger(); },
        [](QWidget *w) { return qstrcmp(w->metaObject()->className(), "TOnlineDlg") == 0; },
        [&](QWidget &window) {
            // The file's own copy of the window, not the one linked into this test.
            QVERIFY(window.metaObject() != &TOnlineDlg::staticMetaObject);
            QCOMPARE(window.font().family(), controls::uiFont(12).family());
            QCOMPARE(window.font().pixelSize(), 12);
            // The label is looked up by its object name for the same reason: the window is not an
            // instance of this test's TOnlineDlg, so that class's members must not be used on it.
            const auto *queue = window.findChild<QLabel *>(QStringLiteral("QueueLabel"));
            QVERIFY(queue);
            QTRY_COMPARE_WITH_TIMEOUT(
                queue->text(), QStringLiteral("送信待ち 1件　送信済み 0件　受け付けられなかった記録 0件"), 10000);
        });
    // Checked ahead of shown, so that a module that failed to load is reported with the game's own
    // message and not just as a window that never came.
    QVERIFY2(fake->errors().empty(), qPrintable(fake->errors().empty() ? QString() : fake->errors().front()));
    QVERIFY(shown);
}
