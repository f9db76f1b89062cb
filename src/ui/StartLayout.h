#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// What the main window's size and faces take from the fonts, as a start on this
// desktop measured it: kept in the user's cache folder so that the next start
// can show the window before it loads any font, and checked against the fonts
// once the window is on its way.
struct StartLayout {
    int menuBarHeight = 0;
    QStringList uiFamilies;
    friend bool operator==(const StartLayout &, const StartLayout &) = default;
};

// What else decides the measurement and is known without a font: the toolkit's
// version, the platform, the style and theme, the screen's scale and dots per
// inch, the language.
QStringList startLayoutContext(const QString &language);

// The cache file, in the user's cache folder; empty when there is none.
QString startLayoutPath();

// The layout kept in `path` when it was measured in `context` and none of the
// font sources it names has changed since; nothing for a missing, damaged or
// foreign file.
std::optional<StartLayout> readStartLayout(const QString &path, const QStringList &context);

// Keeps `layout` with `context` and the present state of `sources` (files and
// folders: see platform::fontSources). False when it could not be written.
bool writeStartLayout(const QString &path, const QStringList &context, const QStringList &sources,
                      const StartLayout &layout);
