#pragma once

#include "Store.h"

#include <QByteArray>
#include <QString>

#include <vector>

namespace server {

// The web page's HTML, made whole on the server: no script is needed to read it.
// Text from players goes in escaped and through one arg() call, so that a name
// holding "%1" is not taken for a place to fill.
QString htmlEscape(const QString &text);
// A run's laps drawn as the game's graph window draws them: a bar a letter, in
// the window's colours, with its two scale lines.
QString lapGraphSvg(const Run &run);
// What the server's owner puts on the ranking page: its heading (the class's
// name, say) and how to join, both as plain text.
struct PageText {
    QString title;
    QString howToJoin;
    bool inviteOnly = false;
};
QByteArray rankingPage(const QString &period, const std::vector<Run> &entries, const PageText &text);
// `next`: the last run shown when older ones follow, for the link to their page.
QByteArray playerPage(const Player &player, const std::vector<Run> &runs, qint64 next = 0);

} // namespace server
