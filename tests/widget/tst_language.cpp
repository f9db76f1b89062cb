// The interface language: the choice from the desktop's preferred languages, the
// English texts when English is chosen, and files that do not change with it.
#include "About.h"
#include "FakePlatform.h"
#include "Graph.h"
#include "HowTo.h"
#include "Main.h"
#include "Mainte.h"
#include "ProgressModel.h"
#include "RankRecord.h"
#include "Ranking.h"
#include "ShiftJis.h"
#include "StartQuib.h"
#include "TestFiles.h"
#include "TimeAttack.h"

#include <QAction>
#include <QCoreApplication>
#include <QLibraryInfo>
#include <QMenu>
#include <QMenuBar>
#include <QtTest>

#include <array>
#include <memory>

#include <sys/inotify.h>
#include <unistd.h>

Q_DECLARE_METATYPE(Language)

namespace {

struct FirstStart {
    QByteArray data;
    QByteArray settings;
};

// A start under these languages, ended at once, in a directory holding `data`
// as Quib.dat (none when empty).
FirstStart startAndEnd(const QStringList &languages, const QByteArray &data = QByteArray()) {
    ScratchDirectory dir;
    if (!data.isEmpty())
        dir.write(QStringLiteral("Quib.dat"), data);
    FakePlatform fake;
    fake.interfaceLanguages = languages;
    ResetGameState();
    startQuib(fake, [](TForm1 &) { return 0; });
    return {dir.read(QStringLiteral("Quib.dat")), dir.read(QStringLiteral("Quib.INI"))};
}

// The text of a standard button of Qt's own dialogs, in the language installed.
QString qtCancelText() {
    return QCoreApplication::translate("QPlatformTheme", "Cancel");
}

} // namespace

class TestLanguage : public QObject {
    Q_OBJECT
  private slots:
    void cleanup();

    void choiceFollowsTheFirstEnglishOrJapanese_data();
    void choiceFollowsTheFirstEnglishOrJapanese();
    void englishDesktopGetsEnglishTexts();
    void qtsOwnTextsFollowTheChoice();
    void filesDoNotChangeWithTheLanguage();
    void chosenLanguageIsUsedAtOnceSavedAndUsedAtTheNextStart();
    void settingsAreReadOnceAtStart();
    void statusLineIsSaidAgainInTheNewLanguage_data();
    void statusLineIsSaidAgainInTheNewLanguage();
};

void TestLanguage::cleanup() {
    useLanguage(Language::Japanese);
    ResetGameState();
}

void TestLanguage::choiceFollowsTheFirstEnglishOrJapanese_data() {
    QTest::addColumn<QStringList>("languages");
    QTest::addColumn<Language>("chosen");
    QTest::newRow("English first") << QStringList{"en-US", "ja-JP"} << Language::English;
    QTest::newRow("Japanese first") << QStringList{"ja-JP", "en-US"} << Language::Japanese;
    QTest::newRow("C locale") << QStringList{"C"} << Language::Japanese;
    QTest::newRow("English after another") << QStringList{"de-DE", "en-GB"} << Language::English;
    QTest::newRow("neither") << QStringList{"fr-FR"} << Language::Japanese;
    QTest::newRow("none") << QStringList{} << Language::Japanese;
    QTest::newRow("bare codes") << QStringList{"de", "ja", "en"} << Language::Japanese;
}

void TestLanguage::choiceFollowsTheFirstEnglishOrJapanese() {
    QFETCH(QStringList, languages);
    QFETCH(Language, chosen);
    QCOMPARE(chooseLanguage(languages), chosen);
}

void TestLanguage::englishDesktopGetsEnglishTexts() {
    ScratchDirectory dir;
    // A data file with a broken last record: the start-up error box.
    dir.write(QStringLiteral("Quib.dat"), QByteArray(SlotCount * TRankRecord::Size + 3, '\0'));
    FakePlatform fake;
    fake.interfaceLanguages = {QStringLiteral("en-GB"), QStringLiteral("ja-JP")};
    ResetGameState();
    startQuib(fake, [&](TForm1 &form) {
        [&] {
            QCOMPARE(form.windowTitle(), QStringLiteral("Quib"));
            QCOMPARE(form.File1->title(), QStringLiteral("&File"));
            QCOMPARE(form.Exit1->text(), QStringLiteral("E&xit"));
            QCOMPARE(form.KG2->text(), QStringLiteral("Show &Graph"));
            QCOMPARE(form.Button1->text(), QStringLiteral("Ready?"));
            QCOMPARE(form.Button2->text(), QStringLiteral("Time Attack"));
            QCOMPARE(TAboutBox(fake, &form).windowTitle(), QStringLiteral("About Quib"));
            QCOMPARE(TMainteDlg(fake, Ranking, &form).windowTitle(), QStringLiteral("Record Files"));
            QCOMPARE(TGraphDisp(fake, Ranking[1], 1, &form).windowTitle(), QStringLiteral("Graph"));
            timeattack::RunState finished;
            finished.SplitTime[timeattack::Letters - 1] = 5740;
            finished.MissCount = 2;
            QCOMPARE(timeattack::finish(finished, QLatin1Char('.')), QStringLiteral("Time: 5.740 s (misses: 2)"));
            // The progress window's date axis, as the interface language writes dates.
            history::StoredRun run;
            run.moment = QDateTime(QDate(2026, 1, 2), QTime(12, 0), Qt::UTC); // the same day in every time zone
            QCOMPARE(progress::runDay(run), QStringLiteral("2 Jan 2026"));
            QCOMPARE(TAboutBox(fake, &form).Comments->text(), QStringLiteral("～ How fast can you type A to Z? ～"));
            // The limit is bytes: eight full-width characters, or sixteen half-width ones.
            QCOMPARE(QCoreApplication::translate("Ranking", "%1位です。名前を入力して下さい。(全角８文字まで)").arg(3),
                     QStringLiteral("Rank 3! Enter your name (up to 8 full-width or 16 half-width characters)."));
            QCOMPARE(unstorableNameMessage({QStringLiteral("♡"), QStringLiteral("한")}),
                     QStringLiteral("A name cannot keep \u201c♡\u201d (U+2661), \u201c한\u201d (U+D55C).\n"
                                    "Please enter it with other characters."));
        }();
        return 0;
    });
    QCOMPARE(fake.errors().size(), size_t(1));
    const QString error = fake.errors().front();
    QVERIFY2(error.contains(QStringLiteral("Could not read this data file.")), qPrintable(error));
    QVERIFY2(error.contains(QStringLiteral("The file ends in an incomplete record (3 bytes).")), qPrintable(error));
    QVERIFY2(error.contains(QStringLiteral("The game starts with the records that could be read. Before saving at "
                                           "exit, the old file is kept as \"Quib.dat.bak\".")),
             qPrintable(error));
}

void TestLanguage::qtsOwnTextsFollowTheChoice() {
    useLanguage(Language::English);
    QCOMPARE(qtCancelText(), QStringLiteral("Cancel"));
    useLanguage(Language::Japanese);
    if (!QFile::exists(QLibraryInfo::path(QLibraryInfo::TranslationsPath) + QStringLiteral("/qtbase_ja.qm")))
        QSKIP("Qt's Japanese translation is not installed");
    QCOMPARE(qtCancelText(), QStringLiteral("キャンセル"));
    // The game's own texts stay the Japanese sources.
    QCOMPARE(QCoreApplication::translate("TimeAttack", "ＧＯ！"), QStringLiteral("ＧＯ！"));
    useLanguage(Language::English);
    QCOMPARE(QCoreApplication::translate("TimeAttack", "ＧＯ！"), QStringLiteral("GO!"));
    QCOMPARE(qtCancelText(), QStringLiteral("Cancel"));
}

void TestLanguage::filesDoNotChangeWithTheLanguage() {
    const FirstStart japanese = startAndEnd({QStringLiteral("ja-JP")});
    const FirstStart english = startAndEnd({QStringLiteral("en-US")});
    QCOMPARE(english.data.size(), qsizetype(SlotCount * TRankRecord::Size));
    QCOMPARE(english.data, japanese.data);
    QCOMPARE(english.settings, japanese.settings);
    // The default names, the date texts and the settings' names are the stored Japanese ones.
    QVERIFY(english.data.contains(sjis::encode(QStringLiteral("未登録"))));
    QVERIFY(english.data.contains(sjis::encode(QStringLiteral("1998/06/20 22時05分07秒"))));
    QVERIFY(english.settings.startsWith(sjis::encode(QStringLiteral("[ｺﾞｰｽﾄ]\r\n誤差="))));

    // A file of ten records gets the last run's default entry.
    std::array<TRankRecord, RankCount> ten;
    ten.fill(emptyRankEntry(QStringLiteral("1999/01/02 03時04分05秒")));
    const QByteArray tenRecords = recordsToBytes(ten.data(), RankCount);
    const FirstStart japaneseTen = startAndEnd({QStringLiteral("ja-JP")}, tenRecords);
    const FirstStart englishTen = startAndEnd({QStringLiteral("en-US")}, tenRecords);
    QCOMPARE(englishTen.data, japaneseTen.data);
    QVERIFY(englishTen.data.contains(sjis::encode(QStringLiteral("直前タイム"))));
}

void TestLanguage::chosenLanguageIsUsedAtOnceSavedAndUsedAtTheNextStart() {
    ScratchDirectory dir;
    const QByteArray designed =
        sjis::encode(QStringLiteral("[ｺﾞｰｽﾄ]\r\n誤差=10000\r\n表示=1\r\n[ｽﾀｰﾄ音]\r\n出力=0\r\n"));
    FakePlatform fake; // a Japanese desktop
    ResetGameState();
    int rankColumn = 0;
    startQuib(fake, [&](TForm1 &form) {
        [&] {
            rankColumn = form.StringGrid1->colWidth(0);
            QCOMPARE(form.LanguageMenu->title(), QStringLiteral("言語(&L)"));
            QCOMPARE(form.Help1->actions().indexOf(form.LanguageMenu->menuAction()), 1);
            QVERIFY(form.LanguageAutomatic->isChecked());
            form.KG1->trigger(); // the ghost on: a check mark the new menus keep
            // Japanese on a Japanese desktop changes nothing on the screen.
            form.LanguageJapanese->trigger();
            QCoreApplication::processEvents();
            QCOMPARE(form.Button2->text(), QStringLiteral("タイムアタック"));
            form.LanguageEnglish->trigger();
            // Once the menu has closed, the window and its menus speak English.
            QTRY_COMPARE(form.Button2->text(), QStringLiteral("Time Attack"));
            QCOMPARE(form.windowTitle(), QStringLiteral("Quib"));
            QCOMPARE(form.File1->title(), QStringLiteral("&File"));
            QCOMPARE(form.HowToPlay->text(), QStringLiteral("&How to Play"));
            QCOMPARE(form.HowToPlay->shortcut(), QKeySequence(Qt::Key_F1));
            QCOMPARE(form.StringGrid1->cell(1, 0), QStringLiteral("Name"));
            QCOMPARE(form.StringGrid1->cell(0, 11), QStringLiteral("Last"));
            QCOMPARE(form.StringGrid1->cell(1, 1), QStringLiteral("未登録")); // a stored name stays
            QVERIFY(form.LanguageEnglish->isChecked());
            QVERIFY(form.KG1->isChecked());
            QVERIFY(!form.KS2->isChecked());
            QVERIFY(form.ReplayRankOne->isChecked());
            QCOMPARE(form.menuBar()->actions().size(), 3);
            QCOMPARE(THowToDlg(QString(), &form).windowTitle(), QStringLiteral("How to play"));
            QVERIFY(fake.messages().empty());
        }();
        return 0;
    });
    QCOMPARE(dir.read(QStringLiteral("Quib.INI")),
             designed + sjis::encode(QStringLiteral("[拡張]\r\nﾍﾞｽﾄとの差=0\r\nｺﾞｰｽﾄの再生=0\r\n言語=2\r\n")));

    // The next start speaks English on the same Japanese desktop.
    useLanguage(Language::Japanese);
    ResetGameState();
    startQuib(fake, [&](TForm1 &form) {
        [&] {
            QVERIFY(form.LanguageEnglish->isChecked());
            QCOMPARE(form.Button2->text(), QStringLiteral("Time Attack"));
            QCOMPARE(form.LanguageAutomatic->text(), QStringLiteral("&Automatic"));
            QCOMPARE(form.LanguageJapanese->text(), QStringLiteral("日本語(&J)"));
            form.LanguageAutomatic->trigger(); // back to the desktop's: Japanese
            QTRY_COMPARE(form.Button2->text(), QStringLiteral("タイムアタック"));
            QCOMPARE(form.StringGrid1->cell(0, 11), QStringLiteral("直前"));
            QCOMPARE(form.StringGrid1->colWidth(0), rankColumn); // no wider for "Rank" than it was
            QVERIFY(form.LanguageAutomatic->isChecked());
        }();
        return 0;
    });
    // The key stays where it is, back at the desktop's choice.
    QCOMPARE(dir.read(QStringLiteral("Quib.INI")),
             designed + sjis::encode(QStringLiteral("[拡張]\r\nﾍﾞｽﾄとの差=0\r\nｺﾞｰｽﾄの再生=0\r\n言語=0\r\n")));
}

void TestLanguage::settingsAreReadOnceAtStart() {
    ScratchDirectory dir;
    dir.write(QStringLiteral("Quib.INI"),
              sjis::encode(QStringLiteral("[ｺﾞｰｽﾄ]\r\n誤差=10000\r\n表示=1\r\n[ｽﾀｰﾄ音]\r\n出力=0\r\n"
                                          "[拡張]\r\nﾍﾞｽﾄとの差=0\r\nｺﾞｰｽﾄの再生=0\r\n言語=2\r\n")));
    const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    QVERIFY(watch >= 0);
    QVERIFY(inotify_add_watch(watch, QFile::encodeName(dir.path(QStringLiteral("."))).constData(),
                              IN_OPEN | IN_CLOSE) >= 0);
    // Opens of the settings file so far, from the watch's queue (the closes keep two
    // opens from being merged into one event).
    const auto opens = [watch] {
        int n = 0;
        alignas(inotify_event) char buffer[4096];
        for (ssize_t got; (got = ::read(watch, buffer, sizeof buffer)) > 0;)
            for (const char *at = buffer; at < buffer + got;) {
                const auto *event = reinterpret_cast<const inotify_event *>(at);
                if ((event->mask & IN_OPEN) && event->len > 0 && QByteArray(event->name) == "Quib.INI")
                    ++n;
                at += sizeof(inotify_event) + event->len;
            }
        return n;
    };
    FakePlatform fake; // a Japanese desktop
    ResetGameState();
    int atStart = -1;
    startQuib(fake, [&](TForm1 &form) {
        atStart = opens();
        // Both the language and the window's settings came from that one read.
        [&] {
            QCOMPARE(form.Button2->text(), QStringLiteral("Time Attack"));
            QVERIFY(form.LanguageEnglish->isChecked());
            QVERIFY(form.KG1->isChecked());
        }();
        return 0;
    });
    ::close(watch);
    useLanguage(Language::Japanese);
    QCOMPARE(atStart, 1);
}
void TestLanguage::statusLineIsSaidAgainInTheNewLanguage_data() {
    QTest::addColumn<QString>("keys"); // typed after GO, 100 ms apart
    QTest::addColumn<QString>("japanese");
    QTest::addColumn<QString>("english");
    QTest::newRow("finished") << QStringLiteral("abcdefghijklmnopqrstuvwxyz") << QStringLiteral("記録：2.600秒 (ﾐｽ:0)")
                              << QStringLiteral("Time: 2.600 s (misses: 0)");
    QTest::newRow("cancelled") << QStringLiteral("abc\x1b") << QStringLiteral("記録：キャンセル")
                               << QStringLiteral("Time: cancelled");
}

// The status line says what it said before the switch, in the new language, at
// each step of a run and after it, and back again.
void TestLanguage::statusLineIsSaidAgainInTheNewLanguage() {
    QFETCH(QString, keys);
    QFETCH(QString, japanese);
    QFETCH(QString, english);
    ScratchDirectory dir;
    FakePlatform fake;
    fake.answer(true, QStringLiteral("x"));
    ResetGameState();
    TForm1 form(fake);
    form.show();
    form.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    // The menus are made again with each switch: the item is looked up each time.
    const auto switchTo = [&](bool toEnglish, const QString &said) {
        (toEnglish ? form.LanguageEnglish : form.LanguageJapanese)->trigger();
        QTRY_COMPARE(form.Button2->text(),
                     toEnglish ? QStringLiteral("Time Attack") : QStringLiteral("タイムアタック"));
        QCOMPARE(form.Label2->caption(), said);
    };
    QTest::keyClick(static_cast<QWidget *>(nullptr), Qt::Key_Space);
    switchTo(true, QStringLiteral("Time Attack"));
    switchTo(false, QStringLiteral("タイムアタック"));
    QTest::keyClick(static_cast<QWidget *>(nullptr), Qt::Key_Return);
    fake.advance(1000);
    QCOMPARE(form.Label2->caption(), QStringLiteral("2秒前"));
    switchTo(true, QStringLiteral("2..."));
    fake.advance(2000);
    QCOMPARE(form.Label2->caption(), QStringLiteral("GO!"));
    switchTo(false, QStringLiteral("ＧＯ！"));
    for (const QChar c : keys) {
        fake.advance(100);
        QTest::keyClicks(static_cast<QWidget *>(nullptr), QString(c));
    }
    QCOMPARE(form.Label2->caption(), japanese);
    switchTo(true, english);
    switchTo(false, japanese);
}

QTEST_MAIN(TestLanguage)
#include "tst_language.moc"
