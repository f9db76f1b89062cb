#include "DataFile.h"
#include "FaultInjection.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <QFile>

#include <cerrno>
#include <sys/stat.h>

namespace {
const QString Now = QStringLiteral("2026/12/20 1時02分03秒");

QByteArray records(int n) {
    QByteArray out;
    for (int i = 1; i <= n; ++i)
        out += makeRecord(QStringLiteral("R%1").arg(i), 1000 * i, i).toBytes();
    return out;
}
} // namespace

struct LengthCase {
    const char *why;
    int bytes; // -1: no file
    DataLoad::Kind kind;
    int records;
    const char *lastSlotName; // slot 11 after the load
};

void PrintTo(const LengthCase &c, std::ostream *os) { *os << c.why; }

class DataFileLengths : public ::testing::TestWithParam<LengthCase> {};

TEST_P(DataFileLengths, FillTheSlotsAsTheMatrixSays) {
    const LengthCase c = GetParam();
    ScratchDirectory dir;
    const QByteArray all = records(12) + QByteArray(100, 'x');
    if (c.bytes >= 0)
        dir.write(DataFileName, all.left(c.bytes));
    RankingTable t = defaultTable(QStringLiteral("stale")); // the load starts from zero
    const DataLoad load = loadDataFile(dir.path(DataFileName), t, Now);
    EXPECT_EQ(load.kind, c.kind) << c.why;
    EXPECT_EQ(load.records, c.records) << c.why;
    EXPECT_EQ(load.problem.isEmpty(), c.kind != DataLoad::Failed) << c.why;
    EXPECT_EQ(t[LastRunSlot].name(), QString::fromUtf8(c.lastSlotName)) << c.why;
    for (int i = 1; i <= RankCount; ++i) {
        if (c.bytes < 0)
            EXPECT_EQ(t[i], emptyRankEntry(Now));
        else if (i <= c.records)
            EXPECT_EQ(t[i].toBytes(), all.mid((i - 1) * 160, 160)) << "slot " << i << " as stored";
        else
            EXPECT_EQ(t[i], TRankRecord{}) << "slot " << i << " stays all zero";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Matrix, DataFileLengths,
    ::testing::Values(LengthCase{"no file", -1, DataLoad::NoFile, 0, "未登録"},
                      LengthCase{"empty file", 0, DataLoad::Loaded, 0, "直前タイム"},
                      LengthCase{"one record", 160, DataLoad::Loaded, 1, "直前タイム"},
                      LengthCase{"nine records", 1440, DataLoad::Loaded, 9, "直前タイム"},
                      LengthCase{"ten records", 1600, DataLoad::Loaded, 10, "直前タイム"},
                      LengthCase{"eleven records", 1760, DataLoad::Loaded, 11, "R11"},
                      LengthCase{"partial record after three", 3 * 160 + 17, DataLoad::Failed, 3, "直前タイム"},
                      LengthCase{"partial record after eleven", 1760 + 1, DataLoad::Failed, 11, "R11"},
                      LengthCase{"twelve records", 1920, DataLoad::Failed, 11, "R11"},
                      LengthCase{"far too long", 1920 + 100, DataLoad::Failed, 11, "R11"}));

TEST(DataFileLoad, DirectoryInPlaceOfTheFileCountsAsNoFile) {
    ScratchDirectory dir;
    ASSERT_TRUE(QDir().mkdir(dir.path(DataFileName)));
    RankingTable t;
    EXPECT_EQ(loadDataFile(dir.path(DataFileName), t, Now).kind, DataLoad::NoFile);
    EXPECT_EQ(t, defaultTable(Now));
}

TEST(DataFileLoad, ReadOnlyFileLoads) {
    ScratchDirectory dir;
    dir.write(DataFileName, records(11));
    ASSERT_EQ(::chmod(dir.path(DataFileName).toLocal8Bit().constData(), 0444), 0);
    RankingTable t;
    EXPECT_EQ(loadDataFile(dir.path(DataFileName), t, Now).kind, DataLoad::Loaded);
    EXPECT_EQ(dataFileBytes(t), records(11));
}

TEST(DataFileSave, WritesElevenRecordsByteForByte) {
    ScratchDirectory dir;
    QByteArray file = records(11);
    file[17] = '\x7f'; // a gap byte: no meaning, kept anyway
    file[160 + 40] = '\x55';
    dir.write(DataFileName, file);
    RankingTable t;
    loadDataFile(dir.path(DataFileName), t, Now);
    ASSERT_TRUE(saveDataFile(dir.path(DataFileName), t, false).status.ok);
    EXPECT_EQ(dir.read(DataFileName), file);
}

TEST(DataFileSave, KeepsAnUnreadableFileUnderANewBackupName) {
    ScratchDirectory dir;
    const QByteArray damaged = records(4) + "tail";
    dir.write(DataFileName, damaged);
    dir.write(DataFileName + QStringLiteral(".bak"), "an earlier backup");
    RankingTable t;
    ASSERT_EQ(loadDataFile(dir.path(DataFileName), t, Now).kind, DataLoad::Failed);
    const DataSave save = saveDataFile(dir.path(DataFileName), t, true);
    ASSERT_TRUE(save.status.ok);
    EXPECT_EQ(QFileInfo(save.backup).fileName(), QStringLiteral("Quib.dat.bak2"));
    EXPECT_EQ(dir.read(QStringLiteral("Quib.dat.bak2")), damaged);
    EXPECT_EQ(dir.read(QStringLiteral("Quib.dat.bak")), QByteArray("an earlier backup"));
    EXPECT_EQ(dir.read(DataFileName), dataFileBytes(t));
}

TEST(DataFileSave, ARefusedSaveOfADamagedFileLeavesNoBackup) {
    // Nobody may write it: refused before anything is kept. A rename that fails
    // after the backup's second link was made: the link goes again.
    struct Case {
        const char *what;
        mode_t mode;
    };
    for (const Case &c : {Case{"no write permission", 0000}, Case{"the rename fails", 0644}}) {
        ScratchDirectory dir;
        const QByteArray damaged = records(4) + "tail";
        dir.write(DataFileName, damaged);
        ASSERT_EQ(::chmod(QFile::encodeName(dir.path(DataFileName)).constData(), c.mode), 0);
        struct FailRename : fileio::FileOps {
            int renameat(int, const char *, const char *) override {
                errno = EIO;
                return -1;
            }
        } failRename;
        fileio::FileOps &ops = c.mode == 0 ? fileio::systemOps() : failRename;
        const DataSave save = saveDataFile(dir.path(DataFileName), defaultTable(Now), true, ops);
        EXPECT_FALSE(save.status.ok) << c.what;
        EXPECT_FALSE(save.backupFailed) << c.what;
        EXPECT_EQ(directoryEntries(dir.path(QString())), QStringList{DataFileName}) << c.what;
        ::chmod(QFile::encodeName(dir.path(DataFileName)).constData(), 0644);
        EXPECT_EQ(dir.read(DataFileName), damaged) << c.what;
    }
}

TEST(DataFileLoad, AFileOfWhichNothingCanBeReadGivesTheEntriesOfAMissingFile) {
    ScratchDirectory dir;
    ASSERT_EQ(::mkfifo(QFile::encodeName(dir.path(DataFileName)).constData(), 0666), 0);
    RankingTable t;
    const DataLoad load = loadDataFile(dir.path(DataFileName), t, Now);
    EXPECT_EQ(load.kind, DataLoad::Unreadable);
    EXPECT_EQ(load.error, EINVAL);   // not a regular file
    EXPECT_EQ(t, defaultTable(Now)); // not eleven all-zero slots, so runs can rank in
}

TEST(DataFileMerge, AnotherSessionsNewRunsJoinAndKnownOnesDoNot) {
    RankingTable loaded;
    for (int i = 1; i <= RankCount; ++i)
        loaded[i] = makeRecord(QStringLiteral("r%1").arg(i), 20000 + 1000 * i);
    const QByteArray loadedBytes = dataFileBytes(loaded);

    RankingTable saved = loaded; // the other session: a new run at rank 2, rank 1 renamed
    for (int i = RankCount; i > 2; --i)
        saved[i] = saved[i - 1];
    saved[2] = makeRecord(QStringLiteral("other"), 21500);
    saved[1].setName(QStringLiteral("renamed"));

    RankingTable mine = loaded; // this session: a run at rank 1
    for (int i = RankCount; i > 1; --i)
        mine[i] = mine[i - 1];
    mine[1] = makeRecord(QStringLiteral("mine"), 10000);
    mine[LastRunSlot] = mine[1];

    EXPECT_EQ(mergeSavedRanks(mine, loadedBytes, dataFileBytes(saved)), 1);
    QStringList names;
    for (int i = 1; i <= SlotCount; ++i)
        names << mine[i].name();
    // The renamed rank is the same run and stays once, under the other session's new
    // name; the last run is this session's.
    EXPECT_EQ(names, (QStringList{"mine", "renamed", "other", "r2", "r3", "r4", "r5", "r6", "r7", "r8", "mine"}));

    // A run both sessions have twice is known twice; a third copy is new.
    RankingTable twice = loaded;
    twice[2] = twice[1];
    RankingTable thrice = twice;
    thrice[3] = thrice[1];
    RankingTable table = twice;
    EXPECT_EQ(mergeSavedRanks(table, dataFileBytes(twice), dataFileBytes(thrice)), 1);
    EXPECT_EQ(mergeSavedRanks(table = twice, dataFileBytes(twice), dataFileBytes(twice)), 0);
    EXPECT_EQ(table, twice);
}
