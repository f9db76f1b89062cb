// Writes and reads ranking record files for the end-to-end tests, so that the
// scripts can state records in words and check the bytes the game wrote.
//   recordtool write FILE NAME:TIME:MISS:LAP[:DATE] ...
//       LAP: one value for all 26, or 26 values a,b,...; DATE: the date text
//   recordtool dump FILE                           (one line per record)
#include "RankRecord.h"

#include <QCoreApplication>
#include <QFile>
#include <QStringList>
#include <QTextStream>

#include <cstdio>

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() >= 3 && args[1] == QLatin1String("write")) {
        QByteArray out;
        for (qsizetype i = 3; i < args.size(); ++i) {
            const QStringList f = args[i].split(QLatin1Char(':'));
            if (f.size() != 4 && f.size() != 5)
                return 2;
            TRankRecord r;
            r.setName(f[0]);
            r.Time = f[1].toInt();
            r.Miss = f[2].toInt();
            r.setDateText(f.size() == 5 ? f[4] : QStringLiteral("2001/02/03 04:05:06"));
            const QStringList laps = f[3].split(QLatin1Char(','));
            if (laps.size() != 1 && laps.size() != TRankRecord::LapCount)
                return 2;
            for (int k = 0; k < TRankRecord::LapCount; ++k)
                r.Lap[k] = laps[laps.size() == 1 ? 0 : k].toInt();
            QByteArray bytes = r.toBytes();
            // Bytes without meaning, which the game must still write back.
            bytes[17] = static_cast<char>(0xA0 + i);
            bytes[54] = static_cast<char>(0x5A);
            bytes[1 + r.NameLength] = '~';
            out += bytes;
        }
        QFile f(args[2]);
        return f.open(QIODevice::WriteOnly) && f.write(out) == out.size() ? 0 : 1;
    }
    if (args.size() == 3 && args[1] == QLatin1String("dump")) {
        QFile f(args[2]);
        if (!f.open(QIODevice::ReadOnly))
            return 1;
        const QByteArray all = f.readAll();
        QTextStream out(stdout);
        for (qsizetype at = 0; at + TRankRecord::Size <= all.size(); at += TRankRecord::Size) {
            const TRankRecord r = TRankRecord::fromBytes(all.constData() + at);
            QStringList laps;
            for (int32_t lap : r.Lap)
                laps << QString::number(lap);
            out << r.name() << '|' << r.Time << '|' << r.Miss << '|' << r.dateText() << '|' << laps.join(QLatin1Char(','))
                << '\n';
        }
        return all.size() % TRankRecord::Size == 0 ? 0 : 3;
    }
    std::fputs("usage: recordtool write FILE NAME:TIME:MISS:LAP[:DATE] ... | recordtool dump FILE\n", stderr);
    return 2;
}
