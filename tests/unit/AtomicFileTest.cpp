#include "AtomicFile.h"
#include "DataFile.h"
#include "FaultInjection.h"
#include "Settings.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QStringList entries(const ScratchDirectory &dir) {
    return QDir(dir.path(QString())).entryList(QDir::Files | QDir::Hidden | QDir::System);
}

} // namespace

TEST(AtomicSave, AFailureAtAnyCallLeavesTheOldFileWholeAndNoTemporary) {
    ScratchDirectory dir;
    const QString path = dir.path(QStringLiteral("Quib.dat"));
    const QByteArray oldBytes(1760, 'o');
    const QByteArray newBytes(1760, 'n');
    FailingOps counter(0);
    ASSERT_TRUE(fileio::writeAtomically(path, oldBytes, counter).ok);
    const int callsPerSave = counter.calls;
    ASSERT_GE(callsPerSave, 5); // open, write, sync, close, rename, then the directory's sync
    bool renamed = false;
    for (int n = 1; n <= callsPerSave; ++n) {
        FailingOps ops(n, ENOSPC);
        const fileio::Status s = fileio::writeAtomically(path, newBytes, ops);
        // Once the rename is done the new file is whole: a failing directory sync changes nothing.
        EXPECT_EQ(s.ok, renamed) << "call " << n << ": " << ops.failed.join(QString()).toStdString();
        EXPECT_EQ(s.error, renamed ? 0 : ENOSPC);
        EXPECT_EQ(dir.read(QStringLiteral("Quib.dat")), renamed ? newBytes : oldBytes) << "call " << n;
        EXPECT_EQ(entries(dir), QStringList{QStringLiteral("Quib.dat")}) << "call " << n;
        renamed = renamed || ops.failed == QStringList{QStringLiteral("rename")};
        ASSERT_TRUE(fileio::writeAtomically(path, oldBytes).ok);
    }
    EXPECT_TRUE(renamed);
    EXPECT_TRUE(fileio::writeAtomically(path, newBytes).ok);
    EXPECT_EQ(dir.read(QStringLiteral("Quib.dat")), newBytes);
}

TEST(AtomicSave, RefusesADirectoryAndAReadOnlyFileAndFollowsALink) {
    ScratchDirectory dir;
    ASSERT_TRUE(QDir().mkdir(dir.path(QStringLiteral("d"))));
    EXPECT_EQ(fileio::writeAtomically(dir.path(QStringLiteral("d")), "x").error, EISDIR);

    dir.write(QStringLiteral("ro"), "old");
    ::chmod(dir.path(QStringLiteral("ro")).toLocal8Bit().constData(), 0444);
    EXPECT_EQ(fileio::writeAtomically(dir.path(QStringLiteral("ro")), "new").error, EACCES); // even for root
    EXPECT_EQ(dir.read(QStringLiteral("ro")), QByteArray("old"));

    dir.write(QStringLiteral("target"), "old");
    ASSERT_TRUE(QFile::link(dir.path(QStringLiteral("target")), dir.path(QStringLiteral("link"))));
    ASSERT_TRUE(fileio::writeAtomically(dir.path(QStringLiteral("link")), "new").ok);
    EXPECT_TRUE(QFileInfo(dir.path(QStringLiteral("link"))).isSymLink());
    EXPECT_EQ(dir.read(QStringLiteral("target")), QByteArray("new"));
}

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
    EXPECT_EQ(QFileInfo(dir.path(SettingsFileName)).size(), 65 * 1024 * 1024);
}
