#include "Page.h"
#include "GraphModel.h"
#include "NumberFormat.h"

#include <QDateTime>

#include <algorithm>

namespace server {

namespace {

const char *colorOf(graph::BarColor c) {
    switch (c) {
    case graph::BarColor::Red:
        return "#ff0000";
    case graph::BarColor::Yellow:
        return "#ffff00";
    case graph::BarColor::Blue:
        break;
    }
    return "#0000ff";
}

QString seconds(int32_t ms) {
    return numfmt::fixedQuotient(ms, 1000, 3, 0, u'.');
}

QString localTime(qint64 ms) {
    return QDateTime::fromMSecsSinceEpoch(ms).toLocalTime().toString(QStringLiteral("yyyy/MM/dd HH:mm"));
}

TRankRecord recordOf(const Run &run) {
    TRankRecord r;
    r.Time = run.time;
    r.Miss = run.miss;
    std::copy(run.laps.begin(), run.laps.end(), r.Lap);
    return r;
}

const char *Style = R"(<style>
body{margin:0;font-family:"IPAPGothic","IPAGothic",sans-serif;background:#f0f0f0;color:#000}
main{max-width:960px;margin:0 auto;padding:12px}
h1{font-size:1.4em;margin:.3em 0;overflow-wrap:anywhere}
p.join{margin:0 0 .6em;white-space:pre-line;overflow-wrap:anywhere}
nav a{display:inline-block;padding:.4em .9em;margin:0 .3em .5em 0;border:1px solid #808080;background:#fff;color:#000;text-decoration:none}
nav a.on{background:#000080;color:#fff}
table{border-collapse:collapse;width:100%;background:#fff}
th,td{border-bottom:1px solid #c0c0c0;padding:.35em .5em;text-align:left;vertical-align:middle}
td.n{text-align:right;font-variant-numeric:tabular-nums;white-space:nowrap}
td.g svg{width:100%;max-width:360px;height:auto;display:block}
p.empty{background:#fff;padding:1em}
svg.progress{width:100%;max-width:640px;height:auto;background:#fff;display:block;margin-bottom:1em}
@media (max-width:640px){
 thead{display:none}
 table,tbody,tr,td{display:block}
 tr{display:grid;grid-template-columns:auto 1fr auto auto;border-bottom:1px solid #808080;padding:.3em 0}
 td{border:0}
 td.g{grid-column:1/-1}
 td.g svg{max-width:none}
 td.d{grid-column:1/-1;font-size:.85em;color:#404040}
 td.m::before{content:"ミス ";font-size:.85em;color:#404040}
}
</style>)";

QByteArray document(const QString &title, const QString &body) {
    return (QStringLiteral("<!DOCTYPE html>\n<html lang=\"ja\"><head><meta charset=\"utf-8\">"
                           "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
                           "<title>") +
            htmlEscape(title) + QStringLiteral("</title>") + QString::fromUtf8(Style) +
            QStringLiteral("</head><body><main>") + body + QStringLiteral("</main></body></html>\n"))
        .toUtf8();
}

} // namespace

QString htmlEscape(const QString &text) {
    return text.toHtmlEscaped().replace(u'\'', QStringLiteral("&#39;"));
}

QString lapGraphSvg(const Run &run) {
    // The graph window's plot area, in its own pixels: bars 9 wide every 16 from
    // x 64, their bottom on the baseline at y 152.
    const graph::GraphView v = graph::drawGraph(recordOf(run), 1, true, false, u'.');
    QString s =
        QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"8 24 481 153\" role=\"img\" "
                       "aria-label=\"%1\"><rect x=\"8.5\" y=\"24.5\" width=\"480\" height=\"152\" fill=\"#fff\" "
                       "stroke=\"#808080\"/>")
            .arg(htmlEscape(QStringLiteral("%1 のラップ").arg(run.name)));
    s += QStringLiteral("<clipPath id=\"c%1\"><rect x=\"9\" y=\"25\" width=\"479\" height=\"151\"/></clipPath>"
                        "<g clip-path=\"url(#c%1)\">")
             .arg(run.id);
    for (int k = 0; k < graph::BarCount; ++k) {
        const graph::Bar &b = v.bars[static_cast<size_t>(k)];
        const int64_t top = std::clamp<int64_t>(b.top, 0, 200);
        const int64_t bottom = std::clamp<int64_t>(b.top + b.height, 0, 200);
        if (bottom > top)
            s += QStringLiteral("<rect x=\"%1.5\" y=\"%2.5\" width=\"8\" height=\"%3\" fill=\"%4\" stroke=\"#000\"/>")
                     .arg(64 + 16 * k)
                     .arg(top)
                     .arg(bottom - top - 1)
                     .arg(QLatin1String(colorOf(b.color)));
    }
    const auto mark = [&s](const graph::ScaleMark &m) {
        if (!m.placed || m.lineTop < 25 || m.lineTop > 176)
            return;
        s += QStringLiteral("<line x1=\"51\" x2=\"476\" y1=\"%1.5\" y2=\"%1.5\" stroke=\"#00ff00\"/>"
                            "<text x=\"49\" y=\"%2\" font-size=\"12\" text-anchor=\"end\">%3</text>")
                 .arg(QString::number(m.lineTop), QString::number(m.captionTop + 10), htmlEscape(m.caption));
    };
    mark(v.upper);
    mark(v.middle);
    s += QStringLiteral("</g><line x1=\"56.5\" x2=\"56.5\" y1=\"48\" y2=\"152\" stroke=\"#000\"/>"
                        "<line x1=\"56\" x2=\"481\" y1=\"152.5\" y2=\"152.5\" stroke=\"#000\"/>"
                        "<text x=\"49\" y=\"158\" font-size=\"11\" text-anchor=\"end\">0</text>");
    for (int k = 0; k < graph::BarCount; ++k)
        s += QStringLiteral("<text x=\"%1\" y=\"168\" font-size=\"12\" font-weight=\"bold\" "
                            "text-anchor=\"middle\">%2</text>")
                 .arg(64 + 16 * k + 4.5)
                 .arg(QChar(u'A' + k));
    return s + QStringLiteral("</svg>");
}

QByteArray rankingPage(const QString &period, const std::vector<Run> &entries, const PageText &text) {
    const struct {
        const char *key;
        QString label;
    } periods[] = {
        {"today", QStringLiteral("今日")}, {"week", QStringLiteral("今週")}, {"all", QStringLiteral("全期間")}};
    const QString title = text.title.isEmpty() ? QStringLiteral("Quib ランキング") : text.title;
    QString body = QStringLiteral("<h1>") + htmlEscape(title) + QStringLiteral("</h1>");
    if (!text.howToJoin.isEmpty())
        body += QStringLiteral("<p class=\"join\">") + htmlEscape(text.howToJoin) + QStringLiteral("</p>");
    body += QStringLiteral("<nav>");
    for (const auto &p : periods)
        body += QStringLiteral("<a href=\"/?period=%1\"%2>%3</a>")
                    .arg(QLatin1String(p.key),
                         period == QLatin1String(p.key) ? QStringLiteral(" class=\"on\"") : QString(), p.label);
    body += QStringLiteral("</nav>");
    if (entries.empty()) {
        body += QStringLiteral("<p class=\"empty\">まだ記録がありません。</p>");
    } else {
        body += QStringLiteral("<table id=\"ranking\"><thead><tr><th>順位</th><th>名前</th><th>タイム</th><th>ミス</th>"
                               "<th>ラップ</th><th>日時</th></tr></thead><tbody>");
        int rank = 0;
        for (const Run &run : entries)
            body += QStringLiteral("<tr><td class=\"n\">%1</td><td><a href=\"/players/%2\">%3</a></td>"
                                   "<td class=\"n\">%4</td><td class=\"n m\">%5</td><td class=\"g\">%6</td>"
                                   "<td class=\"d\">%7</td></tr>")
                        .arg(QString::number(++rank), QString::number(run.player), htmlEscape(run.name),
                             seconds(run.time), QString::number(run.miss), lapGraphSvg(run), localTime(run.played));
        body += QStringLiteral("</tbody></table>");
    }
    if (text.inviteOnly)
        body += QStringLiteral("<p>参加には招待コードが必要です。</p>");
    return document(title, body);
}

QByteArray playerPage(const Player &player, const std::vector<Run> &runs, qint64 next) {
    QString body = QStringLiteral("<nav><a href=\"/\">ランキング</a></nav><h1>%1</h1>").arg(htmlEscape(player.name));
    if (runs.empty())
        return document(player.name, body + QStringLiteral("<p class=\"empty\">まだ記録がありません。</p>"));
    // The progress: every run's time, oldest on the left, and the best so far,
    // on a scale from the best time to the slowest so that a change shows.
    const int n = static_cast<int>(runs.size());
    int32_t slowest = 0, fastest = std::numeric_limits<int32_t>::max();
    for (const Run &r : runs) {
        slowest = std::max(slowest, r.time);
        fastest = std::min(fastest, r.time);
    }
    const int32_t lo = std::max(0, fastest - 50), hi = std::max(slowest + 50, lo + 100);
    const double w = 400, h = 150, left = 46, top = 10, plotW = w - left - 10, plotH = h - 40;
    const auto x = [&](int i) { return n == 1 ? left + plotW / 2 : left + plotW * i / (n - 1); };
    const auto y = [&](int32_t t) { return top + plotH * static_cast<double>(hi - t) / (hi - lo); };
    QString times, best;
    int32_t bestSoFar = std::numeric_limits<int32_t>::max();
    for (int i = 0; i < n; ++i) {
        const Run &r = runs[static_cast<size_t>(n - 1 - i)];
        bestSoFar = std::min(bestSoFar, r.time);
        times += QStringLiteral("%1,%2 ").arg(x(i), 0, 'f', 1).arg(y(r.time), 0, 'f', 1);
        best += QStringLiteral("%1,%2 ").arg(x(i), 0, 'f', 1).arg(y(bestSoFar), 0, 'f', 1);
    }
    body += QStringLiteral("<svg class=\"progress\" xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 %1 %2\" "
                           "role=\"img\" aria-label=\"記録の推移\">"
                           "<line x1=\"%3\" x2=\"%3\" y1=\"%4\" y2=\"%5\" stroke=\"#000\"/>"
                           "<line x1=\"%3\" x2=\"%6\" y1=\"%5\" y2=\"%5\" stroke=\"#000\"/>"
                           "<text x=\"%7\" y=\"%4\" dy=\"4\" font-size=\"12\" text-anchor=\"end\">%8</text>"
                           "<text x=\"%7\" y=\"%5\" font-size=\"12\" text-anchor=\"end\">%9</text>")
                .arg(QString::number(w), QString::number(h), QString::number(left), QString::number(top),
                     QString::number(top + plotH), QString::number(w - 10), QString::number(left - 4), seconds(hi),
                     seconds(lo));
    body += QStringLiteral("<polyline fill=\"none\" stroke=\"#0000ff\" points=\"%1\"/>"
                           "<polyline fill=\"none\" stroke=\"#ff0000\" stroke-width=\"2\" points=\"%2\"/>"
                           "<text x=\"%3\" y=\"%4\" font-size=\"13\">記録の推移（青：タイム、赤：ベスト）</text>"
                           "</svg>")
                .arg(times.trimmed(), best.trimmed(), QString::number(left), QString::number(h - 8));
    body += QStringLiteral("<table id=\"runs\"><thead><tr><th>日時</th><th>タイム</th><th>ミス</th><th>ラップ</th>"
                           "</tr></thead><tbody>");
    for (const Run &r : runs)
        body += QStringLiteral("<tr><td class=\"d\">%1</td><td class=\"n\">%2</td><td class=\"n m\">%3</td>"
                               "<td class=\"g\">%4</td></tr>")
                    .arg(localTime(r.played), seconds(r.time), QString::number(r.miss), lapGraphSvg(r));
    body += QStringLiteral("</tbody></table>");
    if (next != 0)
        body += QStringLiteral("<p class=\"more\"><a href=\"/players/%1?before=%2\">前の記録</a></p>")
                    .arg(QString::number(player.id), QString::number(next));
    return document(player.name, body);
}

} // namespace server
