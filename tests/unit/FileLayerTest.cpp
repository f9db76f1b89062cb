/*
 * Checks saving, locking and backing up of files against a real file system, in a new scratch
 * directory for each case. Failures come from a FailingOps passed as the last argument of a save
 * or backup: it counts and logs the file calls and makes a chosen one fail with a chosen errno.
 * The checks then look at what is left on disk, such as the bytes, the inode, the mode or the list
 * of entries, as well as at the status returned. Locks are tested against a second holder: another
 * descriptor, a forked child or a thread that lets go later.
 */
#include "DataFile.h"
#include "FaultInjection.h"
#include "FileBackup.h"
#include "FileErrorText.h"
#include "FileLock.h"
#include "FileRead.h"
#include "FileReplace.h"
#include "Settings.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <optional>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

// Hidden is needed because the temporaries' names begin with a dot, so a leftover would otherwise
// go unseen. Directories are not listed, and the names come sorted, which lets callers compare
// with a fixed list.
QStringList entries(const ScratchDirectory &dir) {
    return QDir(dir.path(QString())).entryList(QDir::Files | QDir::Hidden | QDir::System);
}

} // namespace

TEST(AtomicSave, OneFailingCallIsGotRoundAndAFailingDiskLeavesTheOldFile) {
    ScratchDirectory dir;
    const QString path = dir.path(QStringLiteral("Quib.dat"));
    const QByteArray oldBytes(1760, 'o');
    const QByteArray newBytes(1760, 'n');
    // With 0 no call is made to fail, so this save only counts its calls, and that count bounds
    // the loop over n.
    FailingOps counter(0);
    ASSERT_TRUE(fileio::writeAtomically(path, oldBytes, counter).ok);
    const int callsPerSave = counter.calls;
    ASSERT_GE(callsPerSave, 5); // open, write, sync, close, rename, then the directory's sync
    // Turns true only after the round in which the rename was the first call to fail. From the
    // next n on the rename comes before the failures, so the new bytes are expected.
    bool renamed = false;
    for (int n = 1; n <= callsPerSave; ++n) {
        {
            // The rename way fails at call n: the rewrite in place takes over.
            FailingOps ops(n, ENOSPC);
            const fileio::Status s = fileio::writeAtomically(path, newBytes, ops);
            EXPECT_TRUE(s.ok) << "call " << n << ": " << ops.failed.join(QString()).toStdString();
            EXPECT_EQ(dir.read(QStringLiteral("Quib.dat")), newBytes) << "call " << n;
            EXPECT_EQ(entries(dir), QStringList{QStringLiteral("Quib.dat")}) << "call " << n;
            ASSERT_TRUE(fileio::writeAtomically(path, oldBytes).ok);
        }
        {
            // Every call from n on fails: once the rename is done the new file
            // is whole, before it the old one stays.
            FailingOps ops(n, ENOSPC, true);
            const fileio::Status s = fileio::writeAtomically(path, newBytes, ops);
            EXPECT_EQ(s.ok, renamed) << "call " << n << ": " << ops.failed.join(QLatin1Char(' ')).toStdString();
            // Once the rename is done the save reports success, even though the directory's sync
            // after it fails.
            EXPECT_EQ(s.error, renamed ? 0 : ENOSPC);
            EXPECT_EQ(dir.read(QStringLiteral("Quib.dat")), renamed ? newBytes : oldBytes) << "call " << n;
            // A disk that refuses even the removal keeps the temporary, until
            // the next session under the lock clears it.
            fileio::removeLeftoverTemporaries(fileio::Directory(dir.path(QString())), {QStringLiteral("Quib.dat")});
            EXPECT_EQ(entries(dir), QStringList{QStringLiteral("Quib.dat")}) << "call " << n;
            // Updated after the checks, because in the round where the rename itself fails the old
            // file must still be there. value(0) gives an empty string if nothing failed.
            renamed = renamed || ops.failed.value(0) == QStringLiteral("rename");
            ASSERT_TRUE(fileio::writeAtomically(path, oldBytes).ok);
        }
    }
    EXPECT_TRUE(renamed);
}

// A rename would put a new inode under f and leave g with the old bytes, so a file with a second
// link has to be written in place. Going from 3000 to 1760 bytes also tests the cut: without it
// 1240 old bytes would remain at the end.
TEST(AtomicSave, ALinkedFileIsRewrittenInPlaceAndAShorterOneCut) {
    ScratchDirectory dir;
    const QString path = dir.path(QStringLiteral("f"));
    dir.write(QStringLiteral("f"), QByteArray(3000, 'o'));
    ASSERT_EQ(::link(QFile::encodeName(path).constData(), QFile::encodeName(dir.path(QStringLiteral("g"))).constData()),
              0);
    struct stat before {};
    ::stat(QFile::encodeName(path).constData(), &before);
    FailingOps ops;
    ASSERT_TRUE(fileio::writeAtomically(path, QByteArray(1760, 'n'), ops).ok);
    EXPECT_FALSE(ops.log.join(QLatin1Char(' ')).contains(QStringLiteral("rename")));
    EXPECT_EQ(dir.read(QStringLiteral("f")), QByteArray(1760, 'n'));
    EXPECT_EQ(dir.read(QStringLiteral("g")), QByteArray(1760, 'n')); // the link still shares the file
    struct stat after {};
    ::stat(QFile::encodeName(path).constData(), &after);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(entries(dir), (QStringList{QStringLiteral("f"), QStringLiteral("g")}));
}

TEST(AtomicSave, TemporaryNamesAreRandomSoALeftoverNeverBlocks) {
    ScratchDirectory dir;
    dir.write(QStringLiteral("Quib.dat"), "old");
    // Leftovers of killed saves, the old process-numbered kind among them.
    for (const char *name : {".Quib.dat.1-0.tmp", ".Quib.dat.1-1.tmp", ".Quib.INI.0123456789abcdef.tmp"})
        dir.write(QString::fromLatin1(name), "left");
    dir.write(QStringLiteral(".other.1-0.tmp"), "not ours");
    FailingOps ops;
    ASSERT_TRUE(fileio::writeAtomically(dir.path(QStringLiteral("Quib.dat")), "new", ops).ok);
    // The first logged call is the creation of the temporary. Its name carries 16 hex digits
    // between the file's name and .tmp, so it cannot meet a numbered leftover.
    EXPECT_TRUE(ops.log[0].contains(QRegularExpression(QStringLiteral("/\\.Quib\\.dat\\.[0-9a-f]{16}\\.tmp$"))))
        << ops.log[0].toStdString();
    const fileio::Directory d(dir.path(QString()));
    // The three are the two numbered leftovers of Quib.dat and the one of Quib.INI. The .other
    // temporary stays because its base name is not in the list given.
    EXPECT_EQ(fileio::removeLeftoverTemporaries(d, {QStringLiteral("Quib.dat"), QStringLiteral("Quib.INI")}), 3);
    EXPECT_EQ(entries(dir), (QStringList{QStringLiteral(".other.1-0.tmp"), QStringLiteral("Quib.dat")}));
}

TEST(DirectoryLock, IsExclusiveAndALockOfAKilledProcessIsTakenOver) {
    ScratchDirectory dir;
    const fileio::Directory d(dir.path(QString()));
    {
        const fileio::DirectoryLock first(d, 0);
        ASSERT_TRUE(first.held());
        // The second lock is refused though the same process holds the first. Both end with this
        // block, so that the child below finds the directory free.
        const fileio::DirectoryLock second(d, 50);
        EXPECT_FALSE(second.held());
    }
    // The child reports through the pipe once it has tried the lock, then sleeps with the lock
    // held, so that only its death can release it.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        const fileio::DirectoryLock held(d, 0);
        char c = held.held() ? 'y' : 'n';
        (void)!::write(ready[1], &c, 1);
        ::pause();
        ::_exit(0);
    }
    char c = 0;
    // Blocks until the child has written its answer; without this wait the parent could try the
    // lock before the child has it.
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    EXPECT_EQ(c, 'y');
    EXPECT_FALSE(fileio::DirectoryLock(d, 0).held());
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    // A wait of 0 leaves no time for a late release, so the child must have been reaped first: the
    // kernel drops its lock when its descriptors close.
    EXPECT_TRUE(fileio::DirectoryLock(d, 0).held());
    ::close(ready[0]);
    ::close(ready[1]);
}

TEST(FileLocks, EachLockWaitsForItsHolderAndALockOnAReplacedFileIsTakenOnTheNewOne) {
    struct Case {
        const char *what;
        bool onFile;   // else on the directory
        bool replaced; // the holder renames a new file over the name before it lets go
    };
    const Case cases[] = {
        {"the directory's lock", false, false},
        {"the file's lock", true, false},
        {"the file's lock, the file replaced meanwhile", true, true},
    };
    for (const Case &c : cases) {
        ScratchDirectory dir;
        dir.write(QStringLiteral("Quib.dat"), "old");
        const fileio::Directory d(dir.path(QString()));
        // An empty name makes the path that of the scratch directory itself, which is then opened
        // and locked like a file.
        const QByteArray target = QFile::encodeName(dir.path(c.onFile ? QStringLiteral("Quib.dat") : QString()));
        const auto take = [&](int waitMs) {
            return c.onFile ? fileio::FileLock(d, QStringLiteral("Quib.dat"), waitMs).held()
                            : fileio::DirectoryLock(d, waitMs).held();
        };
        // The holder uses plain flock on a descriptor of its own, as another program would, so the
        // lock classes must respect locks they did not take.
        const int holder = ::open(target.constData(), O_RDONLY | O_CLOEXEC);
        ASSERT_EQ(::flock(holder, LOCK_EX | LOCK_NB), 0) << c.what;
        EXPECT_FALSE(take(0)) << c.what;
        // The lock of the holder belongs to the file it opened, not to the name. After the rename,
        // closing it frees the old file, and a waiter content with that one would hold a lock
        // nobody else meets.
        std::thread lettingGo([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            if (c.replaced) {
                dir.write(QStringLiteral("new"), "new");
                ::rename(QFile::encodeName(dir.path(QStringLiteral("new"))).constData(), target.constData());
            }
            ::close(holder);
        });
        // The optionals keep the lock that was taken alive to the end of the round, so the probe
        // below runs against it. The wait of 10000 ms leaves ample room for the holder's 100 ms.
        std::optional<fileio::FileLock> fileLock;
        std::optional<fileio::DirectoryLock> dirLock;
        if (c.onFile)
            fileLock.emplace(d, QStringLiteral("Quib.dat"), 10000);
        else
            dirLock.emplace(d, 10000);
        lettingGo.join();
        EXPECT_TRUE(c.onFile ? fileLock->held() : dirLock->held()) << c.what;
        // The lock stands on what the name leads to now.
        const int other = ::open(target.constData(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(other, 0) << c.what;
        // A fresh descriptor opened by name must be refused. Had the lock been taken on the
        // replaced file, this flock would succeed.
        EXPECT_NE(::flock(other, LOCK_EX | LOCK_NB), 0) << c.what;
        EXPECT_EQ(errno, EWOULDBLOCK) << c.what;
        ::close(other);
    }
}

TEST(AtomicSave, ASavedDirectoryIsTheOneOpenedWhereverItsPathLeadsLater) {
    ScratchDirectory dir;
    ASSERT_TRUE(QDir().mkdir(dir.path(QStringLiteral("home"))));
    const fileio::Directory home(dir.path(QStringLiteral("home")));
    ASSERT_TRUE(QDir().rename(dir.path(QStringLiteral("home")), dir.path(QStringLiteral("moved"))));
    // A decoy under the old name: a save that looked the path up again would land here instead of
    // in the moved directory.
    ASSERT_TRUE(QDir().mkdir(dir.path(QStringLiteral("home"))));
    ASSERT_TRUE(fileio::writeFile(home, QStringLiteral("Quib.dat"), "new").ok);
    EXPECT_EQ(dir.read(QStringLiteral("moved/Quib.dat")), QByteArray("new"));
    EXPECT_FALSE(QFileInfo::exists(dir.path(QStringLiteral("home/Quib.dat"))));
    // Its name now, for whatever starts there; its name at opening is kept too.
    EXPECT_EQ(home.currentPath(), QFileInfo(dir.path(QStringLiteral("moved"))).canonicalFilePath());
    EXPECT_EQ(home.path(), dir.path(QStringLiteral("home")));

    ASSERT_TRUE(QDir(dir.path(QStringLiteral("moved"))).removeRecursively());
    EXPECT_TRUE(home.removed());
    EXPECT_TRUE(home.currentPath().isEmpty());
    // With the opened directory gone the save must fail, not fall back on the path, where the
    // decoy still stands.
    EXPECT_EQ(fileio::writeFile(home, QStringLiteral("Quib.dat"), "new").error, ENOENT);
    EXPECT_EQ(fileio::checkWritable(home, QStringLiteral("Quib.dat")).error, ENOENT);
    EXPECT_TRUE(directoryEntries(dir.path(QStringLiteral("home"))).isEmpty());
}

TEST(AtomicSave, ABackupOfAHugeFileIsASecondLinkThatCostsNothing) {
    ScratchDirectory dir;
    // 64 GiB, set by resize without writing the data, so a backup that copied the bytes would have
    // to read them all.
    constexpr qint64 Huge = qint64(64) << 30;
    {
        QFile f(dir.path(QStringLiteral("big")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("head");
        ASSERT_TRUE(f.resize(Huge)); // sparse
    }
    const fileio::Directory d(dir.path(QString()));
    bool linked = false;
    ASSERT_TRUE(fileio::keepBackup(d, QStringLiteral("big"), QStringLiteral("big.bak"), linked).ok);
    EXPECT_TRUE(linked);
    struct stat file {
    }, backup{};
    ASSERT_EQ(::stat(QFile::encodeName(dir.path(QStringLiteral("big"))).constData(), &file), 0);
    ASSERT_EQ(::stat(QFile::encodeName(dir.path(QStringLiteral("big.bak"))).constData(), &backup), 0);
    EXPECT_EQ(backup.st_ino, file.st_ino);
}

TEST(FileBackup, WhereNoSecondLinkCanBeMadeTheBackupIsAWholeCopyOrNone) {
    struct Case {
        const char *what;
        qsizetype size;
        int failAt; // of the copy's calls: its open, its writes, its sync, its close
        int error;
    };
    // A file of 1760 bytes takes one write, so call 3 is the sync and call 4 the close. The long
    // file has 3 × 65536 + 7 = 196615 bytes and needs several writes, which makes call 3 its
    // second write.
    const Case cases[] = {
        {"an empty file", 0, 0, 0},
        {"a data file", 1760, 0, 0},
        {"a file longer than one read", 3 * 65536 + 7, 0, 0},
        {"the copy cannot be made", 1760, 1, EACCES},
        {"the disk fills up on the second write", 3 * 65536 + 7, 3, ENOSPC},
        {"the sync fails", 1760, 3, EIO},
        {"the close fails", 1760, 4, EIO},
    };
    for (const Case &c : cases) {
        ScratchDirectory dir;
        QByteArray bytes(c.size, Qt::Uninitialized);
        // i * 7 alone repeats every 256 bytes, so all blocks of 65536 would look alike. i / 251
        // grows by 261 or 262 from one block to the next, which shifts the bytes by 5 or 6 and
        // shows up a repeated or swapped block.
        for (qsizetype i = 0; i < bytes.size(); ++i)
            bytes[i] = static_cast<char>(i * 7 + i / 251);
        dir.write(QStringLiteral("Quib.dat"), bytes);
        const fileio::Directory d(dir.path(QString()));
        // A file system without hard links answers the link with EPERM.
        struct NoLinks : FailingOps {
            using FailingOps::FailingOps;
            // Answers without calling the base class, so the refused link does not use up one of
            // the calls that failAt counts.
            int linkat(int, const char *, const char *) override {
                errno = EPERM;
                return -1;
            }
        } ops(c.failAt, c.error);
        // Starts as the wrong answer, so the check below proves that keepBackup sets it.
        bool linked = true;
        const fileio::Status s =
            fileio::keepBackup(d, QStringLiteral("Quib.dat"), QStringLiteral("Quib.dat.bak"), linked, ops);
        EXPECT_FALSE(linked) << c.what;
        EXPECT_EQ(s.ok, c.error == 0) << c.what << ": " << ops.log.join(QLatin1Char(' ')).toStdString();
        EXPECT_EQ(s.error, c.error) << c.what;
        EXPECT_EQ(dir.read(QStringLiteral("Quib.dat")), bytes) << c.what;
        if (c.error == 0)
            EXPECT_EQ(dir.read(QStringLiteral("Quib.dat.bak")), bytes) << c.what;
        else
            EXPECT_EQ(entries(dir), QStringList{QStringLiteral("Quib.dat")}) << c.what;
    }
}

TEST(AtomicSave, RefusesADirectoryAndAReadOnlyFileAndFollowsALink) {
    ScratchDirectory dir;
    ASSERT_TRUE(QDir().mkdir(dir.path(QStringLiteral("d"))));
    EXPECT_EQ(fileio::writeAtomically(dir.path(QStringLiteral("d")), "x").error, EISDIR);

    dir.write(QStringLiteral("ro"), "old");
    ::chmod(dir.path(QStringLiteral("ro")).toLocal8Bit().constData(), 0444);
    // A rename needs write permission on the directory only, and root passes the usual permission
    // check, so the save has to heed the file's own mode to refuse here.
    EXPECT_EQ(fileio::writeAtomically(dir.path(QStringLiteral("ro")), "new").error, EACCES); // even for root
    EXPECT_EQ(dir.read(QStringLiteral("ro")), QByteArray("old"));

    dir.write(QStringLiteral("target"), "old");
    ASSERT_TRUE(QFile::link(dir.path(QStringLiteral("target")), dir.path(QStringLiteral("link"))));
    ASSERT_TRUE(fileio::writeAtomically(dir.path(QStringLiteral("link")), "new").ok);
    EXPECT_TRUE(QFileInfo(dir.path(QStringLiteral("link"))).isSymLink());
    EXPECT_EQ(dir.read(QStringLiteral("target")), QByteArray("new"));
}

// Reading, checking, locking and writing must all give the same answer about a link, and a refused
// one must leave both the link and its target as they were.
TEST(AtomicSave, ALinkIsFollowedOnlyWhenThePlayerOrTheFoldersOwnerMadeIt) {
    // The other users are uids no test runs as; the folder is the test's own or one of theirs.
    constexpr uid_t Other = 65534, Third = 65533;
    struct Case {
        const char *what;
        uid_t folderOwner; // 0: the player's own folder
        uid_t linkOwner;   // 0: the player's own link
        bool followed;
    };
    const Case cases[] = {
        {"the player's link", 0, 0, true},
        {"another user's link in the player's folder", 0, Other, false},
        {"the folder owner's link", Other, Other, true},
        {"a third user's link in another's folder", Other, Third, false},
    };
    for (const Case &c : cases) {
        ScratchDirectory scratch;
        ASSERT_TRUE(QDir().mkdir(here(QStringLiteral("shared"))));
        const QByteArray shared = QFile::encodeName(here(QStringLiteral("shared")));
        const QByteArray link = shared + "/Quib.INI";
        scratch.write(QStringLiteral("victim"), "the player's own text\n");
        ASSERT_EQ(::symlink(QFile::encodeName(here(QStringLiteral("victim"))).constData(), link.constData()), 0);
        // lchown changes the link itself, where chown would follow it to the victim. An owner of 0
        // skips the call, so the first case runs for any user, before a missing right ends the
        // test.
        if ((c.linkOwner && ::lchown(link.constData(), c.linkOwner, c.linkOwner) != 0) ||
            (c.folderOwner && ::chown(shared.constData(), c.folderOwner, c.folderOwner) != 0))
            GTEST_SKIP() << "files of another user need root";
        const fileio::Directory dir(here(QStringLiteral("shared")));
        const QString name = QStringLiteral("Quib.INI");
        EXPECT_EQ(fileio::linkFollowable(dir, name).ok, c.followed) << c.what;
        EXPECT_EQ(fileio::readFile(dir, name, 100).kind,
                  c.followed ? fileio::ReadResult::Read : fileio::ReadResult::Failed)
            << c.what;
        EXPECT_EQ(fileio::checkWritable(dir, name).ok, c.followed) << c.what;
        EXPECT_EQ(fileio::FileLock(dir, name, 0).held(), c.followed) << c.what;
        const fileio::Status saved = fileio::writeFile(dir, name, "written\n");
        EXPECT_EQ(saved.ok, c.followed) << c.what;
        if (!c.followed) {
            EXPECT_EQ(saved.error, fileio::ForeignLink) << c.what;
            EXPECT_TRUE(fileio::describeError(saved.error).contains(QStringLiteral("シンボリックリンク"))) << c.what;
        }
        EXPECT_EQ(contents(here(QStringLiteral("victim"))),
                  c.followed ? QByteArray("written\n") : QByteArray("the player's own text\n"))
            << c.what;
        // A followed link must survive too: the save replaces or rewrites the target, never the
        // link.
        EXPECT_TRUE(QFileInfo(QFile::decodeName(link)).isSymLink()) << c.what;
    }
}

// A replaced file is a new inode with the mode its temporary was created with, so the old mode has
// to be carried over.
TEST(AtomicSave, KeepsThePermissionsOfTheFileItReplaces) {
    ScratchDirectory dir;
    dir.write(QStringLiteral("f"), "old");
    ::chmod(dir.path(QStringLiteral("f")).toLocal8Bit().constData(), 0640);
    ASSERT_TRUE(fileio::writeAtomically(dir.path(QStringLiteral("f")), "new").ok);
    struct stat st {};
    ::stat(dir.path(QStringLiteral("f")).toLocal8Bit().constData(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
}

TEST(SettingsSave, AFileTooLargeToReadIsLeftAlone) {
    ScratchDirectory dir;
    QFile f(dir.path(SettingsFileName));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_TRUE(f.resize(65 * 1024 * 1024)); // sparse
    f.close();
    const SettingsSave s = saveSettings(dir.path(SettingsFileName), Settings{});
    EXPECT_FALSE(s.status.ok);
    // The unchanged size shows that the refused save neither cut the file nor put a short new one
    // in its place.
    EXPECT_EQ(QFileInfo(dir.path(SettingsFileName)).size(), 65 * 1024 * 1024);
}

TEST(AtomicSave, ARenamedFileKeepsItsOwnerAndGroup) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can hand a file to another owner";
    ScratchDirectory dir;
    dir.write(QStringLiteral("f"), "old");
    const QByteArray name = QFile::encodeName(dir.path(QStringLiteral("f")));
    ASSERT_EQ(::chown(name.constData(), 1234, 5678), 0);
    ASSERT_EQ(::chmod(name.constData(), 0640), 0);
    ASSERT_TRUE(fileio::writeAtomically(dir.path(QStringLiteral("f")), "new").ok);
    struct stat st {};
    ASSERT_EQ(::stat(name.constData(), &st), 0);
    EXPECT_EQ(st.st_uid, 1234u);
    EXPECT_EQ(st.st_gid, 5678u);
    // The mask 07777 takes in the setuid, setgid and sticky bits, so the new file must not have
    // gained any of them with its change of owner.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(dir.read(QStringLiteral("f")), QByteArray("new"));
}
