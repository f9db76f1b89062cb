// The saves at exit under every fault: afterwards each file is the old one byte
// for byte or the new one whole, and every failure is shown in an error box that
// names the file.
#include "DataFile.h"
#include "FakePlatform.h"
#include "FaultInjection.h"
#include "FileErrorText.h"
#include "Main.h"
#include "Settings.h"
#include "ShiftJis.h"
#include "TestFiles.h"
#include "WidgetTest.h"

#include <QAction>
#include <QDir>
#include <QRegularExpression>
#include <QtTest>

#include <functional>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {

enum Outcome {
    BothSaved,
    DataFailed,     // reported; the settings are then not written
    SettingsFailed, // reported; the data file is saved
};

const QByteArray OldData =
    recordBytes({makeRecord(QStringLiteral("old"), 20000), makeRecord(QStringLiteral("older"), 30000)});
const QByteArray OldSettings = sjis::encode(QStringLiteral("; 設定\r\n[ｺﾞｰｽﾄ]\r\n誤差=5000\r\n表示=0\r\n"));

} // namespace

class TestSaveFaults : public WidgetTest {
    Q_OBJECT
  private slots:
    void everyFailingCallAtExitIsReported_data();
    void everyFailingCallAtExitIsReported();
    void aFullDiskAtExitIsReported_data();
    void aFullDiskAtExitIsReported();
    void oddTargetsAtExitAreReported_data();
    void oddTargetsAtExitAreReported();
    void linkedFilesAreSavedThroughTheirLinks();
    void theGameWritesOnlyItsOwnFiles();
    void anExceptionDuringTheSavesIsReportedAndTheExitGoesOn_data();
    void anExceptionDuringTheSavesIsReportedAndTheExitGoesOn();
    void aHugeDamagedDataFileIsKeptWithoutReadingIt();
    void aReadOnlyFileSystemIsToldAtStart();
    void aDataFileThatCannotBeReadIsToldWhyOnce_data();
    void aDataFileThatCannotBeReadIsToldWhyOnce();

  private:
    // Starts the game on the old files (unless told otherwise), plays a change
    // into both files and notes the bytes a save at exit must write.
    void start(bool writeOldFiles = true, const QByteArray &data = OldData);
    void finish() { form.reset(); }
    // With `broken` (a disk that refuses every call from some point on), a file
    // reported as not saved may hold the new bytes that could not be taken back,
    // and a temporary that could not be removed may be left.
    void expectOutcome(Outcome outcome, const QString &reason = QString(), bool broken = false);

    QByteArray oldData, oldSettings; // the files as the game found them
    QByteArray newData, newSettings; // the files a save at exit writes
    size_t errorsAtStart = 0;
};

void TestSaveFaults::start(bool writeOldFiles, const QByteArray &data) {
    if (writeOldFiles) {
        QVERIFY(put(DataFileName, data));
        QVERIFY(put(SettingsFileName, OldSettings));
    }
    oldData = contents(DataFileName);
    oldSettings = contents(SettingsFileName);
    form = std::make_unique<TForm1>(*fake);
    errorsAtStart = fake->errors().size();
    Ranking[1].setName(QStringLiteral("新しい名前"));
    form->KG1->trigger();
    newData = dataFileBytes(Ranking);
    const QByteArray settingsBefore = QFileInfo(here(SettingsFileName)).isFile() ? oldSettings : QByteArray();
    QVERIFY(settingsFileBytes(settingsBefore,
                              Settings{.GhostFactor = form->run.GhostFactor,
                                       .Ghost = form->KG1->isChecked(),
                                       .StartSound = form->KS2->isChecked()},
                              newSettings));
}

void TestSaveFaults::expectOutcome(Outcome outcome, const QString &reason, bool broken) {
    const bool dataSaved = outcome != DataFailed;
    const bool settingsSaved = outcome == BothSaved;
    auto stuck = [broken](const QByteArray &now, const QByteArray &written, const QByteArray &old) {
        return broken && now.startsWith(written) && now.mid(written.size()) == old.mid(written.size());
    };
    if (!(!dataSaved && stuck(contents(DataFileName), newData, oldData)))
        QCOMPARE(contents(DataFileName), dataSaved ? newData : oldData);
    if (!(!settingsSaved && stuck(contents(SettingsFileName), newSettings, oldSettings)))
        QCOMPARE(contents(SettingsFileName), settingsSaved ? newSettings : oldSettings);
    std::vector<QString> errors = fake->errors();
    errors.erase(errors.begin(), errors.begin() + static_cast<std::ptrdiff_t>(errorsAtStart));
    if (outcome == BothSaved) {
        QVERIFY2(errors.empty(), errors.empty() ? "" : qPrintable(errors[0]));
    } else {
        QCOMPARE(errors.size(), 1u);
        const QString file = here(outcome == DataFailed ? DataFileName : SettingsFileName);
        QVERIFY2(errors[0].contains(file), qPrintable(errors[0]));
        QVERIFY2(reason.isEmpty() || errors[0].contains(reason), qPrintable(errors[0]));
        // A failed data save says that the settings were not saved either.
        QVERIFY2(outcome == SettingsFailed || errors[0].contains(QStringLiteral("設定ファイル（Quib.INI）も保存しませんでした")),
                 qPrintable(errors[0]));
    }
    // No temporary file is left behind; a backup of a damaged file is a whole copy.
    for (const QString &name : directoryEntries(QDir::currentPath())) {
        QVERIFY2(broken || !name.endsWith(QLatin1String(".tmp")), qPrintable(name));
        if (name.startsWith(DataFileName + QStringLiteral(".bak")))
            QVERIFY(broken ? oldData.startsWith(contents(name)) : contents(name) == oldData);
    }
}

void TestSaveFaults::everyFailingCallAtExitIsReported_data() {
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<bool>("linked"); // a second link to each file: no rename, a rewrite in place
    QTest::newRow("whole files") << OldData << false;
    QTest::newRow("damaged data file, kept first") << OldData.left(250) << false;
    QTest::newRow("linked files, rewritten in place") << OldData << true;
}

void TestSaveFaults::everyFailingCallAtExitIsReported() {
    QFETCH(QByteArray, data);
    QFETCH(bool, linked);
    const bool damaged = data.size() % 160 != 0;
    auto arrange = [&] {
        QVERIFY(put(DataFileName, data));
        QVERIFY(put(SettingsFileName, OldSettings));
        if (linked) {
            QCOMPARE(::link(QFile::encodeName(here(DataFileName)).constData(), "data-link"), 0);
            QCOMPARE(::link(QFile::encodeName(here(SettingsFileName)).constData(), "settings-link"), 0);
        }
    };
    QStringList calls;
    {
        FailingOps counter;
        fileio::ScopedSystemOps use(counter);
        arrange();
        start(false);
        finish();
        expectOutcome(BothSaved);
        QCOMPARE(QFileInfo::exists(here(QStringLiteral("Quib.dat.bak"))), damaged);
        calls = counter.log;
    }
    QVERIFY2(linked == !calls.contains(QStringLiteral("rename ") + here(DataFileName)),
             qPrintable(calls.join(QLatin1Char('\n'))));
    // One failing call, then every call from there on (a disk that gives up):
    // whatever fails, each file is old or new whole, and an old one was reported.
    int reported = 0;
    for (const bool andAfter : {false, true}) {
        for (int n = 1; n <= calls.size(); ++n) {
            cleanup();
            init();
            FailingOps ops(n, EIO, andAfter);
            auto use = std::make_unique<fileio::ScopedSystemOps>(ops);
            arrange();
            start(false);
            finish();
            use.reset();
            qInfo("call %d (%s) fails%s", n, qPrintable(calls[n - 1]), andAfter ? " and every one after it" : "");
            const QByteArray nowData = contents(DataFileName);
            const QByteArray nowSettings = contents(SettingsFileName);
            const std::vector<QString> errors = fake->errors();
            const QString told = errors.size() > errorsAtStart ? errors.back() : QString();
            const Outcome outcome = told.startsWith(here(DataFileName))       ? DataFailed
                                    : told.startsWith(here(SettingsFileName)) ? SettingsFailed
                                                                              : BothSaved;
            expectOutcome(outcome, outcome == BothSaved ? QString() : fileio::describeError(EIO), andAfter);
            if (linked) {
                // Rewritten in place: the other links see the same bytes.
                QCOMPARE(contents(QStringLiteral("data-link")), nowData);
                QCOMPARE(contents(QStringLiteral("settings-link")), nowSettings);
            }
            if (QTest::currentTestFailed())
                return;
            reported += outcome != BothSaved;
            if (andAfter) {
                // The next session, under its lock, clears what this one could not.
                form = std::make_unique<TForm1>(*fake);
                finish();
                for (const QString &name : directoryEntries(QDir::currentPath()))
                    QVERIFY2(!name.endsWith(QLatin1String(".tmp")), qPrintable(name));
            }
            // A single failure is got round by the other way where there is one.
            if (!andAfter && !damaged && !linked)
                QCOMPARE(outcome, BothSaved);
        }
    }
    QVERIFY(reported > 0);
}

void TestSaveFaults::aFullDiskAtExitIsReported_data() {
    QTest::addColumn<int>("limit");        // RLIMIT_FSIZE in bytes; -1: a full tmpfs
    QTest::addColumn<int>("settingsSize"); // bytes of comment in the old settings file
    QTest::addColumn<int>("outcome");
    QTest::newRow("no room at all") << 0 << 0 << int(DataFailed);
    QTest::newRow("room for part of the data file") << 1000 << 0 << int(DataFailed);
    QTest::newRow("room for the data file only") << 2000 << 3000 << int(SettingsFailed);
    // No block for a temporary, but the old file's own blocks take the new bytes.
    QTest::newRow("a full disk") << -1 << 0 << int(BothSaved);
}

void TestSaveFaults::aFullDiskAtExitIsReported() {
    QFETCH(int, limit);
    QFETCH(int, settingsSize);
    QFETCH(int, outcome);
    std::unique_ptr<SmallDisk> disk;
    if (limit < 0) {
        QString why;
        if (!SmallDisk::available(&why))
            QSKIP(qPrintable(why + QStringLiteral(" (the file-size limit stands in for it)")));
        disk = std::make_unique<SmallDisk>(QStringLiteral("disk"));
    }
    QVERIFY(put(DataFileName, OldData));
    QVERIFY(put(SettingsFileName, QByteArray("; ") + QByteArray(settingsSize, 'c') + "\r\n" + OldSettings));
    start(false);
    if (disk)
        disk->fill();
    {
        std::unique_ptr<FileSizeLimit> full;
        if (limit >= 0)
            full = std::make_unique<FileSizeLimit>(static_cast<rlim_t>(limit));
        finish();
    }
    expectOutcome(static_cast<Outcome>(outcome), fileio::describeError(disk ? ENOSPC : EFBIG));
}

void TestSaveFaults::oddTargetsAtExitAreReported_data() {
    QTest::addColumn<std::function<void()>>("arrange"); // done to the old files before the exit
    QTest::addColumn<int>("outcome");
    QTest::addColumn<int>("error");
    auto readOnly = [](const QString &name) {
        return [name] { QCOMPARE(::chmod(QFile::encodeName(here(name)).constData(), 0444), 0); };
    };
    QTest::newRow("read-only data file") << std::function<void()>(readOnly(DataFileName)) << int(DataFailed) << EACCES;
    QTest::newRow("read-only settings file")
        << std::function<void()>(readOnly(SettingsFileName)) << int(SettingsFailed) << EACCES;
    // Root may rename in a read-only directory; anyone else rewrites the files in place.
    QTest::newRow("read-only directory") << std::function<void()>([] { QCOMPARE(::chmod(".", 0555), 0); })
                                         << int(BothSaved) << EACCES;
    QTest::newRow("data file is a directory") << std::function<void()>() << int(DataFailed) << EISDIR;
    QTest::newRow("settings file is a directory") << std::function<void()>() << int(SettingsFailed) << EISDIR;
}

void TestSaveFaults::oddTargetsAtExitAreReported() {
    QFETCH(std::function<void()>, arrange);
    QFETCH(int, outcome);
    QFETCH(int, error);
    const QString tag = QString::fromLatin1(QTest::currentDataTag());
    const bool dataDir = tag == QLatin1String("data file is a directory");
    const bool settingsDir = tag == QLatin1String("settings file is a directory");
    QVERIFY(put(DataFileName, OldData));
    QVERIFY(put(SettingsFileName, OldSettings));
    if (dataDir || settingsDir) {
        const QString name = dataDir ? DataFileName : SettingsFileName;
        QVERIFY(QFile::remove(here(name)));
        QVERIFY(QDir().mkdir(here(name)));
    }
    start(false);
    if (arrange)
        arrange();
    finish();
    ::chmod(".", 0755);
    if (dataDir || settingsDir) {
        // A directory in a file's place stays as it was; the other file is as the outcome says.
        QVERIFY(QFileInfo(here(dataDir ? DataFileName : SettingsFileName)).isDir());
        QCOMPARE(contents(dataDir ? SettingsFileName : DataFileName), dataDir ? OldSettings : newData);
        // Told at start that it cannot be saved, and again by the save that failed.
        QCOMPARE(fake->errors().size(), 2u);
        for (const QString &e : fake->errors()) {
            QVERIFY(e.contains(here(dataDir ? DataFileName : SettingsFileName)));
            QVERIFY(e.contains(fileio::describeError(error)));
        }
        return;
    }
    expectOutcome(static_cast<Outcome>(outcome), fileio::describeError(error));
}

void TestSaveFaults::linkedFilesAreSavedThroughTheirLinks() {
    QVERIFY(QDir().mkdir(here(QStringLiteral("real"))));
    QVERIFY(put(QStringLiteral("real/data"), OldData));
    QVERIFY(put(QStringLiteral("real/settings"), OldSettings));
    QVERIFY(QFile::link(QStringLiteral("real/data"), here(DataFileName)));
    QVERIFY(QFile::link(QStringLiteral("real/settings"), here(SettingsFileName)));
    start(false);
    QCOMPARE(Ranking[2].name(), QStringLiteral("older")); // loaded through the link
    finish();
    expectOutcome(BothSaved);
    QVERIFY(QFileInfo(here(DataFileName)).isSymLink());
    QVERIFY(QFileInfo(here(SettingsFileName)).isSymLink());
    QCOMPARE(contents(QStringLiteral("real/data")), newData);
    QCOMPARE(contents(QStringLiteral("real/settings")), newSettings);
    QCOMPARE(directoryEntries(here(QStringLiteral("real"))),
             (QStringList{QStringLiteral("data"), QStringLiteral("settings")}));
}

void TestSaveFaults::theGameWritesOnlyItsOwnFiles() {
    // Names and texts that look like paths, in a damaged file that gets a backup.
    const QByteArray hostile =
        recordBytes({makeRecord(QStringLiteral("../../escape"), 1000, 0, 100, QStringLiteral("..\\..\\x")),
                     makeRecord(QStringLiteral("sub/dir/file"), 2000)}) +
        "partial";
    QVERIFY(put(DataFileName, hostile));
    QVERIFY(put(SettingsFileName, sjis::encode(QStringLiteral("[ｺﾞｰｽﾄ]\r\n誤差=../x\r\n[..]\r\n出力=sub/x\r\n"))));
    FailingOps ops;
    {
        fileio::ScopedSystemOps use(ops);
        start(false);
        finish();
    }
    const QRegularExpression own(
        QStringLiteral("^(Quib\\.dat|Quib\\.INI|Quib\\.dat\\.bak|\\.Quib\\.(dat|INI)\\.[0-9a-f]{16}\\.tmp)$"));
    QVERIFY(!ops.touched.isEmpty());
    for (const QString &path : ops.touched) {
        const QFileInfo info(path);
        QVERIFY2(info.absolutePath() == QDir::currentPath() && own.match(info.fileName()).hasMatch(), qPrintable(path));
    }
    QCOMPARE(directoryEntries(QDir::currentPath()),
             (QStringList{SettingsFileName, DataFileName, QStringLiteral("Quib.dat.bak")}));
    QCOMPARE(contents(QStringLiteral("Quib.dat.bak")), hostile);
}

namespace {

// Throws from the Nth call, as an allocation that fails deep inside a save would.
class ThrowingOps : public FailingOps {
  public:
    explicit ThrowingOps(int at) : at_(at) {}
    ssize_t write(int fd, const void *data, size_t size) override {
        if (++writes == at_)
            throw std::bad_alloc();
        return FailingOps::write(fd, data, size);
    }
    int writes = 0;

  private:
    int at_;
};

} // namespace

void TestSaveFaults::anExceptionDuringTheSavesIsReportedAndTheExitGoesOn_data() {
    QTest::addColumn<int>("write"); // the write that throws
    QTest::addColumn<int>("outcome");
    QTest::newRow("in the data file's save") << 1 << int(DataFailed);
    QTest::newRow("in the settings file's save") << 2 << int(SettingsFailed);
}

void TestSaveFaults::anExceptionDuringTheSavesIsReportedAndTheExitGoesOn() {
    QFETCH(int, write);
    QFETCH(int, outcome);
    ThrowingOps ops(write);
    fileio::ScopedSystemOps use(ops);
    start();
    finish(); // would end the process if the exception left the destructor
    QCOMPARE(fake->errors().size(), 1u);
    QVERIFY2(fake->errors()[0].contains(here(outcome == DataFailed ? DataFileName : SettingsFileName)),
             qPrintable(fake->errors()[0]));
    QVERIFY2(fake->errors()[0].contains(QStringLiteral("メモリが足りません。")), qPrintable(fake->errors()[0]));
    // Each file is old or new whole; the thrown save's temporary is cleared by the next session.
    QCOMPARE(contents(DataFileName), outcome == DataFailed ? oldData : newData);
    QCOMPARE(contents(SettingsFileName), oldSettings);
    form = std::make_unique<TForm1>(*fake);
    finish();
    for (const QString &name : directoryEntries(QDir::currentPath()))
        QVERIFY2(!name.endsWith(QLatin1String(".tmp")), qPrintable(name));
}

void TestSaveFaults::aHugeDamagedDataFileIsKeptWithoutReadingIt() {
    constexpr qint64 Huge = qint64(64) << 30;
    QVERIFY(put(DataFileName, OldData));
    {
        // Read whole, the file would not fit in memory.
        QFile f(here(DataFileName));
        QVERIFY(f.open(QIODevice::ReadWrite));
        QVERIFY(f.resize(Huge)); // a sparse tail of zeros
    }
    form = std::make_unique<TForm1>(*fake);
    QCOMPARE(fake->errors().size(), 1u); // the damaged file, and where it will be kept
    QVERIFY(fake->errors()[0].contains(QStringLiteral("Quib.dat.bak")));
    Ranking[1].setName(QStringLiteral("新しい名前"));
    const QByteArray written = dataFileBytes(Ranking);
    finish();
    QCOMPARE(fake->errors().size(), 1u);
    QCOMPARE(contents(DataFileName), written);
    QVERIFY(QFileInfo::exists(here(SettingsFileName)));
    QCOMPARE(QFileInfo(here(QStringLiteral("Quib.dat.bak"))).size(), Huge);
    QFile backup(here(QStringLiteral("Quib.dat.bak")));
    QVERIFY(backup.open(QIODevice::ReadOnly));
    QCOMPARE(backup.read(OldData.size()), OldData);
}

void TestSaveFaults::aReadOnlyFileSystemIsToldAtStart() {
    QString why;
    if (!SmallDisk::available(&why))
        QSKIP(qPrintable(why));
    SmallDisk disk(QStringLiteral("disk"));
    disk.makeReadOnly(); // no file there, and none can be made
    form = std::make_unique<TForm1>(*fake);
    QCOMPARE(fake->errors().size(), 1u);
    QVERIFY2(fake->errors()[0].contains(disk.path(DataFileName)), qPrintable(fake->errors()[0]));
    QVERIFY2(fake->errors()[0].contains(fileio::describeError(EROFS)), qPrintable(fake->errors()[0]));
    QVERIFY2(fake->errors()[0].contains(QStringLiteral("記録は保存されません")), qPrintable(fake->errors()[0]));
    finish();
    QCOMPARE(fake->errors().size(), 2u); // and the exit's save, which failed as foretold
}

void TestSaveFaults::aDataFileThatCannotBeReadIsToldWhyOnce_data() {
    QTest::addColumn<QString>("arrange");
    QTest::newRow("a FIFO") << "fifo";
    QTest::newRow("a device") << "device";
}

// The load and the check for the save find the same fault: the box says it once.
void TestSaveFaults::aDataFileThatCannotBeReadIsToldWhyOnce() {
    QFETCH(QString, arrange);
    if (arrange == QLatin1String("fifo"))
        QCOMPARE(::mkfifo(QFile::encodeName(here(DataFileName)).constData(), 0666), 0);
    else
        QVERIFY(QFile::link(QStringLiteral("/dev/zero"), here(DataFileName)));
    form = std::make_unique<TForm1>(*fake);
    QCOMPARE(fake->errors().size(), 1u);
    const QString told = fake->errors()[0];
    const QString why = QStringLiteral("通常のファイルではありません。");
    QCOMPARE(fileio::describeError(EINVAL), why);
    QVERIFY2(
        told.startsWith(here(DataFileName) + QStringLiteral("\nこのデータファイルを読み込めませんでした。\n\n") + why),
        qPrintable(told));
    QCOMPARE(told.count(why), 1);
    QVERIFY2(told.contains(QStringLiteral("記録と設定は保存されません")), qPrintable(told));
}

QTEST_MAIN(TestSaveFaults)
#include "tst_savefaults.moc"
