#include "DataFile.h"

#include <QFileInfo>

namespace {
constexpr qint64 RecordSize = TRankRecord::Size;
} // namespace

DataLoad loadDataFile(const QString &path, RankingTable &table, const QString &now) {
    // One record more than there are entries is enough to tell every case apart.
    const fileio::ReadResult file = fileio::readFile(path, RecordSize * (SlotCount + 1));
    if (file.kind == fileio::ReadResult::Missing) {
        table = defaultTable(now);
        return DataLoad{};
    }
    if (file.kind == fileio::ReadResult::Failed) {
        DataLoad load = loadDataBytes(QByteArray(), table, now);
        load.kind = DataLoad::Failed;
        load.problem = fileio::describeError(file.error);
        return load;
    }
    return loadDataBytes(file.data, table, now);
}

DataLoad loadDataBytes(const QByteArray &bytes, RankingTable &table, const QString &now) {
    table = RankingTable{};
    DataLoad load;
    const qint64 size = bytes.size();
    load.records = static_cast<int>(std::min<qint64>(size / RecordSize, SlotCount));
    for (int i = 0; i < load.records; ++i)
        table.entries[static_cast<size_t>(i)] = TRankRecord::fromBytes(bytes.constData() + i * RecordSize);
    load.kind = DataLoad::Loaded;
    if (size >= RecordSize * (SlotCount + 1)) {
        load.kind = DataLoad::Failed;
        load.problem = QStringLiteral("記録が %1 件を超えています。").arg(SlotCount);
    } else if (size % RecordSize != 0) {
        load.kind = DataLoad::Failed;
        load.problem = QStringLiteral("ファイルの終わりに不完全な記録があります（%1 バイト）。").arg(size % RecordSize);
    }
    if (load.records < SlotCount)
        table[LastRunSlot] = lastRunDefault(now);
    return load;
}

QByteArray dataFileBytes(const RankingTable &table) { return recordsToBytes(table.entries.data(), SlotCount); }

DataSave saveDataFile(const QString &path, const RankingTable &table, bool keepOld, fileio::FileOps &ops) {
    DataSave save;
    if (keepOld && QFileInfo::exists(path)) {
        save.backup = fileio::freeBackupName(path);
        save.status = fileio::copyToNewFile(path, save.backup, ops);
        if (!save.status.ok)
            return save;
    }
    save.status = fileio::writeAtomically(path, dataFileBytes(table), ops);
    return save;
}
