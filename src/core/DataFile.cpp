#include "DataFile.h"

#include "FileBackup.h"
#include "FileLock.h"
#include "FileRead.h"
#include "FileReplace.h"
#include "RecordFile.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <array>
#include <vector>

#include <cstring>
#include <sys/stat.h>

namespace {
constexpr qint64 RecordSize = TRankRecord::Size;
} // namespace

DataLoad loadDataFile(const fileio::Directory &dir, const QString &name, RankingTable &table, const QString &now) {
    // One record more than there are entries is enough to tell every case apart.
    const fileio::ReadResult file = fileio::readFile(dir, name, RecordSize * (SlotCount + 1));
    if (file.kind == fileio::ReadResult::Missing) {
        table = defaultTable(now);
        return DataLoad{};
    }
    if (file.kind == fileio::ReadResult::Failed) {
        if (file.data.isEmpty()) {
            // Nothing to keep: the game starts as without a file.
            table = defaultTable(now);
            DataLoad load;
            load.kind = DataLoad::Unreadable;
            load.error = file.error;
            return load;
        }
        DataLoad load = loadDataBytes(file.data, table, now);
        load.kind = DataLoad::Failed;
        load.problem.clear();
        load.error = file.error;
        return load;
    }
    return loadDataBytes(file.data, table, now);
}

DataLoad loadDataFile(const QString &path, RankingTable &table, const QString &now) {
    const QFileInfo info(path);
    return loadDataFile(fileio::Directory(info.absolutePath()), info.fileName(), table, now);
}

DataLoad loadDataBytes(const QByteArray &bytes, RankingTable &table, const QString &now) {
    table = RankingTable{};
    DataLoad load;
    load.bytes = bytes;
    const qint64 size = bytes.size();
    load.records = static_cast<int>(std::min<qint64>(size / RecordSize, SlotCount));
    for (int i = 0; i < load.records; ++i)
        table.entries[static_cast<size_t>(i)] = TRankRecord::fromBytes(bytes.constData() + i * RecordSize);
    load.kind = DataLoad::Loaded;
    if (size >= RecordSize * (SlotCount + 1)) {
        load.kind = DataLoad::Failed;
        load.problem = QCoreApplication::translate("DataFile", "記録が %1 件を超えています。").arg(SlotCount);
    } else if (size % RecordSize != 0) {
        load.kind = DataLoad::Failed;
        load.problem =
            QCoreApplication::translate("DataFile", "ファイルの終わりに不完全な記録があります（%1 バイト）。")
                .arg(size % RecordSize);
    }
    if (load.records < SlotCount)
        table[LastRunSlot] = lastRunDefault(now);
    return load;
}

QByteArray dataFileBytes(const RankingTable &table) { return recordsToBytes(table.entries.data(), SlotCount); }

namespace {

bool sameRun(const TRankRecord &a, const TRankRecord &b) {
    return a.Time == b.Time && a.Miss == b.Miss && a.dateTextBytes() == b.dateTextBytes() &&
           std::memcmp(a.Lap, b.Lap, sizeof a.Lap) == 0;
}

} // namespace

int mergeSavedRanks(RankingTable &table, const QByteArray &loaded, const QByteArray &saved) {
    std::vector<TRankRecord> known;
    for (qint64 i = 0; i < std::min<qint64>(loaded.size() / RecordSize, RankCount); ++i)
        known.push_back(TRankRecord::fromBytes(loaded.constData() + i * RecordSize));
    WorkRankingTable work;
    for (int i = 1; i <= RankCount; ++i)
        work[i] = table[i];
    std::array<bool, RankCount + 1> renamed{}; // entries of `work` that took the other's name
    int reached = 0;
    for (qint64 i = 0; i < std::min<qint64>(saved.size() / RecordSize, RankCount); ++i) {
        const TRankRecord r = TRankRecord::fromBytes(saved.constData() + i * RecordSize);
        const auto k = std::find_if(known.begin(), known.end(), [&r](const TRankRecord &x) { return sameRun(x, r); });
        if (k != known.end()) {
            if (r.nameBytes() != k->nameBytes()) {
                // The other renamed it: so is this entry, unless this session renamed it too.
                for (int j = 1; j <= RankCount; ++j) {
                    if (!renamed[static_cast<size_t>(j)] && sameRun(work[j], r) &&
                        work[j].nameBytes() == k->nameBytes()) {
                        work[j].NameLength = r.NameLength;
                        std::memcpy(work[j].NameBytes, r.NameBytes, sizeof r.NameBytes);
                        renamed[static_cast<size_t>(j)] = true;
                        break;
                    }
                }
            }
            known.erase(k); // each loaded run stands for one saved one
            continue;
        }
        work[IncomingSlot] = r;
        const int place = mergeIncoming(work);
        if (place <= RankCount) {
            ++reached;
            // The entries below moved down one place, and what they took with them.
            for (int j = RankCount; j > place; --j)
                renamed[static_cast<size_t>(j)] = renamed[static_cast<size_t>(j - 1)];
            renamed[static_cast<size_t>(place)] = true;
        }
    }
    for (int i = 1; i <= RankCount; ++i)
        table[i] = work[i];
    const qint64 last = (LastRunSlot - 1) * RecordSize;
    if (loaded.size() >= last + RecordSize && saved.size() >= last + RecordSize &&
        table[LastRunSlot].toBytes() == loaded.mid(last, RecordSize))
        table[LastRunSlot] = TRankRecord::fromBytes(saved.constData() + last);
    return reached;
}

DataSave saveDataFile(const fileio::Directory &dir, const QString &name, const RankingTable &table, bool keepOld,
                      fileio::FileOps &ops) {
    DataSave save;
    struct stat st {};
    const bool exists = dir.isOpen() && ::fstatat(dir.fd(), QFile::encodeName(name).constData(), &st, 0) == 0;
    int extraLinks = 0;
    QString linkedBackup;
    if (keepOld && exists) {
        // A save that is refused anyway keeps nothing: a backup would only be left behind.
        save.status = fileio::checkWritable(dir, name);
        if (!save.status.ok)
            return save;
        const QString backup = fileio::freeBackupName(dir, name);
        save.backup = dir.filePath(backup);
        bool linked = false;
        save.status = fileio::keepBackup(dir, name, backup, linked, ops);
        if (!save.status.ok) {
            save.backupFailed = true;
            return save;
        }
        extraLinks = linked ? 1 : 0;
        if (linked)
            linkedBackup = backup;
    }
    save.status = fileio::writeFile(dir, name, dataFileBytes(table), ops, extraLinks);
    // With a second link the save only renames, so a failed one left the file as it
    // was: the link is just a second name for it.
    if (!save.status.ok && !linkedBackup.isEmpty() &&
        ::unlinkat(dir.fd(), QFile::encodeName(linkedBackup).constData(), 0) == 0)
        save.backup.clear();
    return save;
}

DataSave saveDataFile(const QString &path, const RankingTable &table, bool keepOld, fileio::FileOps &ops) {
    const QFileInfo info(path);
    return saveDataFile(fileio::Directory(info.absolutePath()), info.fileName(), table, keepOld, ops);
}

namespace {

// How long a save at exit waits for another session's save of the file to end.
constexpr int FileLockWaitMs = 2000;
// How often a save without a lock starts over when the file changed under it.
constexpr int UnlockedAttempts = 8;

// The data file as one look at it finds it.
struct Look {
    fileio::ReadResult file;
    bool exists = false;
    dev_t dev = 0;
    ino_t ino = 0;
    timespec changed{};

    bool operator==(const Look &o) const {
        return exists == o.exists && dev == o.dev && ino == o.ino && changed.tv_sec == o.changed.tv_sec &&
               changed.tv_nsec == o.changed.tv_nsec && file.kind == o.file.kind && file.data == o.file.data;
    }
};

Look look(const fileio::Directory &dir, const QString &name) {
    Look l;
    struct stat st {};
    l.exists = ::fstatat(dir.fd(), QFile::encodeName(name).constData(), &st, 0) == 0;
    if (l.exists) {
        l.dev = st.st_dev;
        l.ino = st.st_ino;
        l.changed = st.st_ctim;
    }
    l.file = fileio::readFile(dir, name, RecordSize * (SlotCount + 1));
    return l;
}

// The ranks of `table` whose run or name this session brought and `other` does not have.
QList<int> ownRanks(const RankingTable &table, const RankingTable &loaded, const QByteArray &other) {
    std::vector<TRankRecord> known(loaded.entries.begin(), loaded.entries.begin() + RankCount);
    for (qint64 k = 0; k < std::min<qint64>(other.size() / RecordSize, RankCount); ++k)
        known.push_back(TRankRecord::fromBytes(other.constData() + k * RecordSize));
    QList<int> ranks;
    for (int i = 1; i <= RankCount; ++i)
        if (std::none_of(known.begin(), known.end(), [&](const TRankRecord &x) {
                return sameRun(x, table[i]) && x.nameBytes() == table[i].nameBytes();
            }))
            ranks << i;
    return ranks;
}

} // namespace

ExitSave saveDataAtExit(const fileio::Directory &dir, const QString &name, RankingTable &table,
                        const DataAtStart &start, bool directoryLocked, fileio::FileOps &ops) {
    const RankingTable mine = table;
    const bool changedHere = dataFileBytes(mine) != dataFileBytes(start.table);
    for (int attempt = 1;; ++attempt) {
        table = mine;
        ExitSave exit;
        const fileio::FileLock lock(dir, name, FileLockWaitMs);
        const Look before = look(dir, name);
        const fileio::ReadResult &now = before.file;
        const bool read = now.kind == fileio::ReadResult::Read;
        exit.otherSaved = read && now.data != start.bytes;
        const bool whole = read && !now.truncated && now.data.size() == RecordSize * SlotCount;
        if (exit.otherSaved && whole && !changedHere)
            return exit; // nothing of this session's to add, and the other's file is newer
        bool keepOld = start.failed;
        if (exit.otherSaved && whole) {
            exit.merged = mergeSavedRanks(table, start.bytes, now.data);
            // What is there is the other's whole save, not the damaged file loaded at start.
            keepOld = false;
        }
        const bool alone = directoryLocked || lock.held();
        const bool tryAgain = attempt < UnlockedAttempts;
        if (!alone && before.exists) {
            if (tryAgain && !(look(dir, name) == before))
                continue;
            exit.unsure = ownRanks(table, start.table, read ? now.data : QByteArray());
        }
        if (!before.exists) {
            // Never over a file another session made meanwhile: that one is merged first.
            exit.save.status = fileio::createFile(dir, name, dataFileBytes(table), ops);
            if (!exit.save.status.ok && exit.save.status.error == EEXIST && tryAgain)
                continue;
        } else {
            exit.save = saveDataFile(dir, name, table, keepOld, ops);
        }
        return exit;
    }
}
