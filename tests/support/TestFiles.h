#pragma once

#include "RankRecord.h"

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include <initializer_list>

// A fresh temporary directory that is also the current directory while it lives,
// since the game keeps its files in the current directory.
class ScratchDirectory {
  public:
    ScratchDirectory();
    ~ScratchDirectory();
    QString path(const QString &name) const { return dir_.filePath(name); }
    QByteArray read(const QString &name) const;
    void write(const QString &name, const QByteArray &bytes) const;

  private:
    QTemporaryDir dir_;
    QString previous_;
};

// A record with a name, time and misses, every lap the same, for short tests.
TRankRecord makeRecord(const QString &name, int32_t time, int32_t miss = 0, int32_t lap = 100,
                       const QString &date = QStringLiteral("1998/06/20 22:05:07"));
QByteArray recordBytes(std::initializer_list<TRankRecord> records);
