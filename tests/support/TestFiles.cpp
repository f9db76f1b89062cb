#include "TestFiles.h"

#include <QDir>
#include <QFile>

ScratchDirectory::ScratchDirectory() : previous_(QDir::currentPath()) { QDir::setCurrent(dir_.path()); }

ScratchDirectory::~ScratchDirectory() { QDir::setCurrent(previous_); }

QByteArray ScratchDirectory::read(const QString &name) const {
    QFile f(path(name));
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    return f.readAll();
}

void ScratchDirectory::write(const QString &name, const QByteArray &bytes) const {
    QFile f(path(name));
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(bytes);
}

TRankRecord makeRecord(const QString &name, int32_t time, int32_t miss, int32_t lap, const QString &date) {
    TRankRecord r;
    r.setName(name);
    r.Time = time;
    r.Miss = miss;
    r.setDateText(date);
    for (int32_t &l : r.Lap)
        l = lap;
    return r;
}

QByteArray recordBytes(std::initializer_list<TRankRecord> records) {
    QByteArray out;
    for (const TRankRecord &r : records)
        out += r.toBytes();
    return out;
}
