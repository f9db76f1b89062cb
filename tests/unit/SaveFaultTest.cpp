// Every way a save can fail, for every file the game writes, when the save is
// asked for directly: afterwards the file is the old one byte for byte or the new
// one whole, nothing else is left behind, and a failure says why.
#include "DataFile.h"
#include "FaultInjection.h"
#include "FileErrorText.h"
#include "FileReplace.h"
#include "RecordFile.h"
#include "SaveLoop.h"
#include "Settings.h"
#include "ShiftJis.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <csignal>
#include <functional>
#include <random>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// One file the game writes, as a save replaces it.
struct Writer {
    const char *what;
    QString fileName;
    QByteArray before; // the file as the save finds it
    QByteArray after;  // the file after a save that succeeded
    QByteArray fresh;  // the file a save makes where there was none
    std::function<fileio::Status(const QString &path, fileio::FileOps &ops)> save;
    bool keepsOld = false; // the old file is first copied to a backup
};

std::vector<Writer> writers() {
    const RankingTable table = saveloop::table(1);
    const QByteArray oldData = dataFileBytes(saveloop::table(0));
    const QByteArray oldIni = sjis::encode(QStringLiteral("; 設定\r\n[ｺﾞｰｽﾄ]\r\n誤差=5000\r\n[x]\r\ny=1"));
    const Settings settings = saveloop::settings(1);
    QByteArray newIni, freshIni;
    settingsFileBytes(oldIni, settings, newIni);
    settingsFileBytes(QByteArray(), settings, freshIni);
    auto exportBytes = [](int which) {
        WorkRankingTable work;
        const RankingTable t = saveloop::table(which);
        for (int i = 1; i <= RankCount; ++i)
            work[i] = t[i];
        return exportRecordBytes(work, {7, 2, 5});
    };
    auto data = [table](bool keepOld) {
        return [table, keepOld](const QString &path, fileio::FileOps &ops) {
            return saveDataFile(path, table, keepOld, ops).status;
        };
    };
    return {
        {"data file", DataFileName, oldData, dataFileBytes(table), dataFileBytes(table), data(false)},
        {"damaged data file", DataFileName, oldData.left(1000), dataFileBytes(table), dataFileBytes(table), data(true),
         true},
        {"settings file", SettingsFileName, oldIni, newIni, freshIni,
         [settings](const QString &path, fileio::FileOps &ops) { return saveSettings(path, settings, ops).status; }},
        // The record-file dialog's export: the chosen ranks, through the same save.
        {"record file export", QStringLiteral("best.QBX"), exportBytes(0), exportBytes(1), exportBytes(1),
         [exportBytes](const QString &path, fileio::FileOps &ops) {
             return fileio::writeAtomically(path, exportBytes(1), ops);
         }},
        // Shorter than the file it replaces: in place, the rest is cut off.
        {"record file export over a longer file", QStringLiteral("best.QBX"), exportBytes(0) + exportBytes(0),
         exportBytes(1), exportBytes(1),
         [exportBytes](const QString &path, fileio::FileOps &ops) {
             return fileio::writeAtomically(path, exportBytes(1), ops);
         }},
    };
}

// The current directory after a save: the old file whole and a reason for the
// failure, or the new file whole after a success; a backup only as a whole copy
// of the old file; and nothing else but a filler that was there before.
// On a disk that refuses every call from some point on, a failed rewrite in
// place cannot always put the old bytes back: it is then only reported, and
// the file is the new bytes, perhaps followed by the old file's rest; a backup
// that could not be removed again is a start of the old file.
::testing::AssertionResult oldOrNew(const Writer &w, const fileio::Status &s, bool broken = false) {
    const QByteArray now = contents(here(w.fileName));
    const bool reportedMix = broken && !s.ok && !fileio::describeError(s.error).isEmpty() && now.startsWith(w.after) &&
                             w.before.mid(w.after.size()) == now.mid(w.after.size());
    if (s.ok && now != w.after)
        return ::testing::AssertionFailure()
               << "the save succeeded, but the file is not the new one (" << now.size() << " bytes)";
    if (!s.ok && now != w.before && !reportedMix)
        return ::testing::AssertionFailure()
               << "the save failed, but the old file changed (" << now.size() << " bytes)";
    if (!s.ok && (s.error == 0 || fileio::describeError(s.error).isEmpty()))
        return ::testing::AssertionFailure() << "the save failed without a reason";
    const QString backup = w.fileName + QStringLiteral(".bak");
    if (w.keepsOld && s.ok && !QFileInfo::exists(here(backup)))
        return ::testing::AssertionFailure() << "the old file was not kept";
    for (const QString &name : directoryEntries(QDir::currentPath())) {
        if (name == w.fileName || name == QLatin1String("filler"))
            continue;
        if (w.keepsOld && name == backup &&
            (contents(here(name)) == w.before || (broken && w.before.startsWith(contents(here(name))))))
            continue;
        return ::testing::AssertionFailure() << "left behind: " << name.toStdString();
    }
    return ::testing::AssertionSuccess();
}

} // namespace

// A second link to the file makes the save rewrite it in place.
void linkTo(const QString &file) {
    ASSERT_EQ(::link(QFile::encodeName(file).constData(), "other-link"), 0);
}

TEST(SaveFaults, AnyCallOfAnySaveCanFail) {
    for (const Writer &w : writers()) {
        for (const bool linked : {false, true}) {
            SCOPED_TRACE(linked ? "rewritten in place" : "renamed");
            int calls = 0;
            {
                ScratchDirectory dir;
                ASSERT_TRUE(put(here(w.fileName), w.before));
                if (linked)
                    linkTo(here(w.fileName));
                FailingOps counter;
                ASSERT_TRUE(w.save(here(w.fileName), counter).ok) << w.what;
                calls = counter.calls;
            }
            QStringList failedCalls;
            for (int n = 1; n <= calls; ++n) {
                for (const bool andAfter : {false, true}) {
                    for (const int error : {EIO, ENOSPC}) {
                        ScratchDirectory dir;
                        ASSERT_TRUE(put(here(w.fileName), w.before));
                        if (linked)
                            linkTo(here(w.fileName));
                        FailingOps ops(n, error, andAfter);
                        const fileio::Status s = w.save(here(w.fileName), ops);
                        ASSERT_GE(ops.failed.size(), 1);
                        if (linked) {
                            EXPECT_EQ(contents(here(QStringLiteral("other-link"))), contents(here(w.fileName)));
                            QFile::remove(here(QStringLiteral("other-link")));
                        }
                        // A disk that refuses every call keeps a temporary, cleared under the next lock.
                        if (andAfter)
                            fileio::removeLeftoverTemporaries(fileio::Directory(QDir::currentPath()), {w.fileName});
                        EXPECT_TRUE(oldOrNew(w, s, andAfter)) << w.what << ": call " << n << " ("
                                                    << ops.failed[0].toStdString() << ") fails"
                                                    << (andAfter ? " and all after it" : "");
                        if (!s.ok) {
                            EXPECT_EQ(s.error, error) << w.what << ": call " << n;
                        }
                        // One failing call only: the other way saves whenever there is one.
                        if (!andAfter && !linked && !w.keepsOld) {
                            EXPECT_TRUE(s.ok) << w.what << ": call " << n;
                        }
                        failedCalls += ops.failed;
                    }
                }
            }
            const QStringList expected = linked ? QStringList{"open", "write", "fsync", "close"}
                                                : QStringList{"open", "write", "fsync", "close", "rename"};
            for (const QString &call : expected)
                EXPECT_TRUE(failedCalls.contains(call)) << w.what << " makes no " << call.toStdString();
        }
    }
}

TEST(SaveFaults, AFileSizeLimitStopsTheWriteMidWay) {
    for (const Writer &w : writers()) {
        for (const rlim_t limit : {rlim_t{0}, rlim_t{1}, rlim_t(w.after.size() / 2), rlim_t(w.after.size() - 1)}) {
            ScratchDirectory dir;
            ASSERT_TRUE(put(here(w.fileName), w.before));
            fileio::Status s;
            {
                FileSizeLimit full(limit);
                s = w.save(here(w.fileName), fileio::systemOps());
            }
            EXPECT_FALSE(s.ok) << w.what << " within " << limit << " bytes";
            EXPECT_EQ(s.error, EFBIG) << w.what << " within " << limit << " bytes";
            EXPECT_TRUE(oldOrNew(w, s)) << w.what << " within " << limit << " bytes";
        }
    }
}

TEST(SaveFaults, AFullDiskTakesTheSaveInTheOldFilesBlocksOrFailsIt) {
    QString why;
    if (!SmallDisk::available(&why))
        GTEST_SKIP() << why.toStdString() << " (the file-size limit stands in for it)";
    for (const Writer &w : writers()) {
        ScratchDirectory dir;
        SmallDisk disk(QStringLiteral("disk"));
        ASSERT_TRUE(put(here(w.fileName), w.before));
        disk.fill();
        // No block for a temporary: the rewrite in place uses the old file's own,
        // except after a backup by a second link, which it would write through.
        fileio::Status s = w.save(here(w.fileName), fileio::systemOps());
        EXPECT_EQ(s.ok, !w.keepsOld) << w.what;
        EXPECT_EQ(s.error, w.keepsOld ? ENOSPC : 0) << w.what;
        EXPECT_TRUE(oldOrNew(w, s)) << w.what;

        QFile::remove(here(QStringLiteral("filler")));
        QFile::remove(here(w.fileName + QStringLiteral(".bak")));
        ASSERT_TRUE(put(here(w.fileName), w.before));
        s = w.save(here(w.fileName), fileio::systemOps());
        EXPECT_TRUE(s.ok) << w.what;
        EXPECT_TRUE(oldOrNew(w, s)) << w.what;
    }
}

TEST(SaveFaults, ReadOnlyTargetsAndPlacesAreRefusedOrWrittenWhole) {
    const bool root = ::geteuid() == 0;
    for (const Writer &w : writers()) {
        {
            SCOPED_TRACE("read-only target");
            ScratchDirectory dir;
            ASSERT_TRUE(put(here(w.fileName), w.before));
            ASSERT_EQ(::chmod(QFile::encodeName(here(w.fileName)).constData(), 0444), 0);
            const fileio::Status s = w.save(here(w.fileName), fileio::systemOps());
            EXPECT_EQ(s.error, EACCES) << w.what; // refused even for root, like a read-only attribute
            EXPECT_TRUE(oldOrNew(w, s)) << w.what;
        }
        {
            SCOPED_TRACE("read-only directory");
            ScratchDirectory dir;
            ASSERT_TRUE(put(here(w.fileName), w.before));
            ASSERT_EQ(::chmod(".", 0555), 0);
            const fileio::Status s = w.save(here(w.fileName), fileio::systemOps());
            ::chmod(".", 0755);
            // Root may rename there; anyone else gets the rewrite in place, but
            // no backup can be made beside the file.
            EXPECT_EQ(s.error, root || !w.keepsOld ? 0 : EACCES) << w.what;
            EXPECT_TRUE(oldOrNew(w, s)) << w.what;
        }
        if (SmallDisk::available()) {
            SCOPED_TRACE("read-only file system");
            ScratchDirectory dir;
            SmallDisk disk(QStringLiteral("disk"));
            ASSERT_TRUE(put(here(w.fileName), w.before));
            disk.makeReadOnly();
            const fileio::Status s = w.save(here(w.fileName), fileio::systemOps());
            EXPECT_EQ(s.error, EROFS) << w.what;
            EXPECT_TRUE(oldOrNew(w, s)) << w.what;
        }
        {
            SCOPED_TRACE("a directory in the file's place");
            ScratchDirectory dir;
            ASSERT_TRUE(QDir().mkdir(here(w.fileName)));
            ASSERT_TRUE(put(here(w.fileName + QStringLiteral("/inside")), "x"));
            const fileio::Status s = w.save(here(w.fileName), fileio::systemOps());
            EXPECT_FALSE(s.ok) << w.what;
            EXPECT_FALSE(fileio::describeError(s.error).isEmpty()) << w.what;
            EXPECT_TRUE(QFileInfo(here(w.fileName)).isDir()) << w.what;
            EXPECT_EQ(directoryEntries(here(w.fileName)), QStringList{QStringLiteral("inside")}) << w.what;
            EXPECT_EQ(directoryEntries(QDir::currentPath()), QStringList{w.fileName}) << w.what;
        }
    }
}

TEST(SaveFaults, ALinkSurvivesAndItsTargetIsReplacedWhole) {
    for (const Writer &w : writers()) {
        const struct {
            const char *what;
            QString target; // where the link points, from the current directory
            bool exists;
        } links[] = {
            {"a link", QStringLiteral("real/file"), true},
            {"a link to a link", QStringLiteral("second"), true},
            {"a dangling link", QStringLiteral("real/new"), false},
        };
        for (const auto &l : links) {
            SCOPED_TRACE(l.what);
            ScratchDirectory dir;
            ASSERT_TRUE(QDir().mkdir(here(QStringLiteral("real"))));
            ASSERT_TRUE(put(here(QStringLiteral("real/file")), w.before));
            ASSERT_TRUE(QFile::link(QStringLiteral("real/file"), here(QStringLiteral("second"))));
            ASSERT_TRUE(QFile::link(l.target, here(w.fileName)));
            const fileio::Status s = w.save(here(w.fileName), fileio::systemOps());
            ASSERT_TRUE(s.ok) << w.what;
            EXPECT_TRUE(QFileInfo(here(w.fileName)).isSymLink()) << w.what;
            EXPECT_EQ(QFileInfo(here(w.fileName)).symLinkTarget(), here(l.target)) << w.what;
            EXPECT_EQ(contents(here(l.exists ? QStringLiteral("real/file") : l.target)), l.exists ? w.after : w.fresh)
                << w.what;
            QStringList expected{QStringLiteral("file")};
            if (!l.exists)
                expected << QStringLiteral("new");
            EXPECT_EQ(directoryEntries(here(QStringLiteral("real"))), expected) << w.what;
        }
        {
            SCOPED_TRACE("a link to a directory");
            ScratchDirectory dir;
            ASSERT_TRUE(QDir().mkdir(here(QStringLiteral("real"))));
            ASSERT_TRUE(QFile::link(QStringLiteral("real"), here(w.fileName)));
            const fileio::Status s = w.save(here(w.fileName), fileio::systemOps());
            EXPECT_FALSE(s.ok) << w.what;
            EXPECT_TRUE(QFileInfo(here(w.fileName)).isSymLink()) << w.what;
            EXPECT_TRUE(directoryEntries(here(QStringLiteral("real"))).isEmpty()) << w.what;
        }
    }
}

namespace {

// One save loop and the directory it saves in.
struct Victim {
    QString dir;
    pid_t pid = -1;
    int output = -1;
};

// Starts the save loop in `v.dir`; true once it runs.
bool start(Victim &v) {
    int fds[2];
    if (::pipe(fds) != 0)
        return false;
    const QByteArray dir = QFile::encodeName(v.dir);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addchdir_np(&actions, dir.constData());
    char *const argv[] = {const_cast<char *>(QUIB_SAVE_LOOP), nullptr};
    if (posix_spawn(&v.pid, QUIB_SAVE_LOOP, &actions, nullptr, argv, environ) != 0)
        v.pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    v.output = fds[0];
    char line[6];
    return v.pid > 0 && ::read(v.output, line, sizeof line) == sizeof line;
}

// Kills the loop; true when it was still running.
bool kill(Victim &v) {
    ::kill(v.pid, SIGKILL);
    int status = 0;
    ::waitpid(v.pid, &status, 0);
    ::close(v.output);
    return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

} // namespace

void killTest(bool linked) {
    constexpr int Rounds = 200;
    const QByteArray data[] = {dataFileBytes(saveloop::table(0)), dataFileBytes(saveloop::table(1))};
    const QByteArray settings[] = {saveloop::settingsBytes(0), saveloop::settingsBytes(1)};
    std::mt19937 random(20260220);
    // Up to a few saves' time; the loop starts saving as soon as it runs.
    std::uniform_int_distribution<int> delayUs(0, 15000);
    // Rounds killed between a temporary's creation and its rename, and rounds
    // in which at least one save was finished.
    int interrupted = 0;
    int replaced = 0;
    ScratchDirectory scratch;
    ASSERT_TRUE(put(here(DataFileName), data[0]));
    ASSERT_TRUE(put(here(SettingsFileName), settings[0]));
    if (linked) {
        // Second links: every save rewrites the files in place.
        ASSERT_EQ(::link(QFile::encodeName(here(DataFileName)).constData(), "data-link"), 0);
        ASSERT_EQ(::link(QFile::encodeName(here(SettingsFileName)).constData(), "settings-link"), 0);
    }
    for (int round = 0; round < Rounds; ++round) {
        const QByteArray before = contents(here(DataFileName)) + contents(here(SettingsFileName));
        Victim v{QDir::currentPath()};
        ASSERT_TRUE(start(v)) << "the save loop did not start";
        ::usleep(static_cast<useconds_t>(delayUs(random)));
        ASSERT_TRUE(kill(v)) << "the save loop ended by itself";

        const QByteArray d = contents(here(DataFileName));
        EXPECT_TRUE(d == data[0] || d == data[1]) << "round " << round << ": data file of " << d.size() << " bytes";
        const QByteArray s = contents(here(SettingsFileName));
        EXPECT_TRUE(s == settings[0] || s == settings[1]) << "round " << round << ": settings file " << s.toStdString();
        replaced += d + s != before;
        bool left = false;
        for (const QString &name : directoryEntries(QDir::currentPath())) {
            if (name == DataFileName || name == SettingsFileName)
                continue;
            if (linked && (name == QLatin1String("data-link") || name == QLatin1String("settings-link")))
                continue;
            EXPECT_FALSE(linked) << "a rewrite in place left " << name.toStdString();
            EXPECT_TRUE(name.startsWith(QLatin1Char('.')) && name.endsWith(QLatin1String(".tmp")))
                << name.toStdString();
            QFile::remove(here(name)); // a killed save's temporary, never read
            left = true;
        }
        interrupted += left;
    }
    // The kills must have landed inside saves, and some saves must have finished.
    if (!linked) {
        EXPECT_GT(interrupted, 0);
    }
    EXPECT_GT(replaced, 0);
    std::printf("%d of %d kills interrupted a save, %d rounds replaced a file\n", interrupted, Rounds, replaced);
}

TEST(SaveFaults, AKillAtAnyMomentLeavesEachFileOldOrNewWhole) {
    killTest(false);
}

TEST(SaveFaults, AKillDuringARewriteInPlaceLeavesEachFileOldOrNewWhole) {
    killTest(true);
}
