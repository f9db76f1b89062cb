// Two games in one directory, each a process of its own that loads the data file
// at start and saves it at exit: what one saves, the other's exit keeps.
#include "ChildProcess.h"
#include "DataFile.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QStringList>

#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <unistd.h>

namespace {

// One game: started in the current directory, it has loaded the data file once
// the constructor returns; it ends on its own once its input ends.
class Game {
  public:
    explicit Game(int lockWaitMs = 5000, int slowMs = 0)
        : process_(QUIB_EXIT_SAVE, QStringList{QString::number(lockWaitMs), QString::number(slowMs)}) {
        loaded_ = line() == "loaded";
    }
    ~Game() {
        if (process_.pid > 0)
            process_.finish();
    }
    bool loaded() const { return loaded_; }
    void send(const std::string &command) { ASSERT_TRUE(process_.send(QByteArray::fromStdString(command + "\n"))); }
    // What the save said: "saved MERGED ok".
    std::string saved() { return line(); }

  private:
    std::string line() { return process_.line().trimmed().toStdString(); }

    ChildProcess process_;
    bool loaded_ = false;
};

RankingTable tenRanks() {
    RankingTable t = defaultTable(QStringLiteral("2001/01/01"));
    for (int i = 1; i <= RankCount; ++i)
        t[i] = makeRecord(QStringLiteral("r%1").arg(i), 20000 + 1000 * i);
    return t;
}

// The names of the file's slots, one space between them.
std::string namesIn(const QByteArray &data) {
    QStringList names;
    for (qsizetype i = 0; i + TRankRecord::Size <= data.size(); i += TRankRecord::Size)
        names << TRankRecord::fromBytes(data.constData() + i).name();
    return names.join(QLatin1Char(' ')).toStdString();
}

} // namespace

TEST(TwoGames, WhatOneRenamedTheOtherKeeps) {
    struct Case {
        const char *what;
        std::string secondDoes; // the second game's play before it exits, or nothing
        std::string names;      // the file's slots after both exits
    };
    const Case cases[] = {
        {"the second game changed nothing", "", "AREN r2 r3 r4 r5 r6 r7 r8 r9 r10 未登録"},
        {"the second game renamed another entry", "rename 3 BREN", "AREN r2 BREN r4 r5 r6 r7 r8 r9 r10 未登録"},
        {"the second game ranked a run", "rank B 10000", "B AREN r2 r3 r4 r5 r6 r7 r8 r9 1位"},
    };
    for (const Case &c : cases) {
        ScratchDirectory dir;
        dir.write(DataFileName, dataFileBytes(tenRanks()));
        Game a, b;
        ASSERT_TRUE(a.loaded() && b.loaded()) << c.what;
        a.send("rename 1 AREN");
        a.send("save");
        EXPECT_EQ(a.saved(), "saved 0 ok") << c.what;
        const QByteArray afterA = dir.read(DataFileName);
        if (!c.secondDoes.empty())
            b.send(c.secondDoes);
        b.send("save");
        EXPECT_EQ(b.saved().substr(0, 5), "saved") << c.what;
        EXPECT_EQ(namesIn(dir.read(DataFileName)), c.names) << c.what;
        if (c.secondDoes.empty()) {
            EXPECT_EQ(dir.read(DataFileName), afterA) << c.what;
        }
    }
}

TEST(TwoGames, ExitsAtOneMomentWithoutTheDirectoryLockKeepBothRuns) {
    // Another program holds the directory's lock all along: both games give up
    // waiting for it at the same moment, and their saves are slow.
    ScratchDirectory dir;
    dir.write(DataFileName, dataFileBytes(tenRanks()));
    const int held = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    for (int round = 0; round < 3; ++round) {
        Game a(200, 100), b(200, 100);
        ASSERT_TRUE(a.loaded() && b.loaded());
        a.send("rank A" + std::to_string(round) + " " + std::to_string(10000 + round));
        b.send("rank B" + std::to_string(round) + " " + std::to_string(15000 + round));
        a.send("save");
        b.send("save");
        a.saved();
        b.saved();
        const std::string names = " " + namesIn(dir.read(DataFileName)) + " ";
        EXPECT_NE(names.find(" A" + std::to_string(round) + " "), std::string::npos) << names;
        EXPECT_NE(names.find(" B" + std::to_string(round) + " "), std::string::npos) << names;
    }
    ::close(held);
}

TEST(TwoGames, ADamagedFileLoadedByBothKeepsBothRuns) {
    ScratchDirectory dir;
    const QByteArray damaged = dataFileBytes(tenRanks()).left(1700);
    dir.write(DataFileName, damaged);
    Game a, b;
    ASSERT_TRUE(a.loaded() && b.loaded());
    a.send("rank A 10000");
    b.send("rank B 15000");
    a.send("save");
    EXPECT_EQ(a.saved(), "saved 0 ok");
    b.send("save");
    EXPECT_EQ(b.saved(), "saved 1 ok");
    EXPECT_EQ(namesIn(dir.read(DataFileName)), "A B r1 r2 r3 r4 r5 r6 r7 r8 1位");
    // The damaged file is kept once, by the first exit; the second had nothing damaged to keep.
    EXPECT_EQ(dir.read(DataFileName + ".bak"), damaged);
    EXPECT_FALSE(QFile::exists(dir.path(DataFileName + ".bak2")));
}

TEST(TwoGames, ASaveWithoutEitherLockNamesTheRanksItCannotBeSureOf) {
    // Another program holds the directory's lock and the file's: the save goes
    // ahead, looked at again just before it replaces the file, and names this
    // game's own rank, which a save at the same moment could have replaced.
    ScratchDirectory dir;
    dir.write(DataFileName, dataFileBytes(tenRanks()));
    const int folder = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const int file = ::open(QFile::encodeName(DataFileName).constData(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(::flock(folder, LOCK_EX), 0);
    ASSERT_EQ(::flock(file, LOCK_EX), 0);
    Game a(100);
    ASSERT_TRUE(a.loaded());
    a.send("rank A 21500");
    a.send("save");
    EXPECT_EQ(a.saved(), "saved 0 ok 2");
    EXPECT_EQ(namesIn(dir.read(DataFileName)), "r1 A r2 r3 r4 r5 r6 r7 r8 r9 2位");
    ::close(file);
    ::close(folder);
}
