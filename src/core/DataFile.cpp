#include "DataFile.h"

#include "RecordFile.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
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
            load.problem = fileio::describeError(file.error);
            return load;
        }
        DataLoad load = loadDataBytes(file.data, table, now);
        load.kind = DataLoad::Failed;
        load.problem = fileio::describeError(file.error);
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
    int reached = 0;
    for (qint64 i = 0; i < std::min<qint64>(saved.size() / RecordSize, RankCount); ++i) {
        const TRankRecord r = TRankRecord::fromBytes(saved.constData() + i * RecordSize);
        const auto k = std::find_if(known.begin(), known.end(), [&r](const TRankRecord &x) { return sameRun(x, r); });
        if (k != known.end()) {
            known.erase(k); // each loaded run stands for one saved one
            continue;
        }
        work[IncomingSlot] = r;
        reached += mergeIncoming(work) <= RankCount;
    }
    for (int i = 1; i <= RankCount; ++i)
        table[i] = work[i];
    return reached;
}

DataSave saveDataFile(const fileio::Directory &dir, const QString &name, const RankingTable &table, bool keepOld,
                      fileio::FileOps &ops) {
    DataSave save;
    struct stat st {};
    const bool exists = dir.isOpen() && ::fstatat(dir.fd(), QFile::encodeName(name).constData(), &st, 0) == 0;
    int extraLinks = 0;
    if (keepOld && exists) {
        if (!S_ISREG(st.st_mode)) {
            // Nothing to keep, and the save refuses it anyway.
            save.status = fileio::writeFile(dir, name, dataFileBytes(table), ops);
            return save;
        }
        const QString backup = fileio::freeBackupName(dir, name);
        save.backup = dir.filePath(backup);
        bool linked = false;
        save.status = fileio::keepBackup(dir, name, backup, linked, ops);
        if (!save.status.ok)
            return save;
        extraLinks = linked ? 1 : 0;
    }
    save.status = fileio::writeFile(dir, name, dataFileBytes(table), ops, extraLinks);
    return save;
}

DataSave saveDataFile(const QString &path, const RankingTable &table, bool keepOld, fileio::FileOps &ops) {
    const QFileInfo info(path);
    return saveDataFile(fileio::Directory(info.absolutePath()), info.fileName(), table, keepOld, ops);
}
