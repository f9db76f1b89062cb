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

QByteArray recordBytes(std::initializer_list<TRankRecord> records) {
    QByteArray out;
    for (const TRankRecord &r : records)
        out += r.toBytes();
    return out;
}

QByteArray tableWithBest(const TRankRecord &best) {
    const TRankRecord other = makeRecord(QStringLiteral("未登録"), 99999, 0, 3846);
    return recordBytes({best, other, other, other, other, other, other, other, other, other, other});
}

QString here(const QString &name) {
    return QDir::current().absoluteFilePath(name);
}

QByteArray contents(const QString &name) {
    QFile f(here(name));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(unreadable)");
}

bool put(const QString &name, const QByteArray &bytes) {
    QFile f(here(name));
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size() && f.flush();
}
