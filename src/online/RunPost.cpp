#include "RunPost.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>

#include <array>

namespace online {

QString newRunKey() {
    std::array<quint32, 4> words{};
    QRandomGenerator::system()->fillRange(words.data(), words.size());
    QString key;
    for (const quint32 w : words)
        key += QStringLiteral("%1").arg(w, 8, 16, QLatin1Char('0'));
    return key;
}

QByteArray runBody(const TRankRecord &record, const QDateTime &moment, const QString &version, const QString &key) {
    QJsonArray laps;
    for (const int32_t lap : record.Lap)
        laps.append(lap);
    const QDateTime local = moment.toOffsetFromUtc(moment.offsetFromUtc());
    return QJsonDocument(QJsonObject{{QStringLiteral("time"), record.Time},
                                     {QStringLiteral("miss"), record.Miss},
                                     {QStringLiteral("laps"), laps},
                                     {QStringLiteral("played"), local.toString(Qt::ISODateWithMs)},
                                     {QStringLiteral("version"), version},
                                     {QStringLiteral("key"), key}})
        .toJson(QJsonDocument::Compact);
}

QUrl serverBase(const QString &address) {
    QUrl url = QUrl::fromUserInput(address.trimmed());
    if (!url.isValid() || (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https")) ||
        url.host().isEmpty() || !url.userInfo().isEmpty() || url.hasQuery() || url.hasFragment())
        return QUrl();
    if (!url.path().endsWith(QLatin1Char('/')))
        url.setPath(url.path() + QLatin1Char('/'));
    return url;
}

} // namespace online
