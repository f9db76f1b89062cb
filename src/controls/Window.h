#pragma once

#include "Label.h"
#include "Shape.h"

#include <QAnyStringView>
#include <QColor>
#include <QPalette>
#include <QRect>
#include <QString>

class QWidget;

// What every window does as it is set up.
namespace controls {

// Puts a window in the middle of the primary screen's work area.
void centerOnScreen(QWidget *window);

// A label with its top-left corner at (left, top).
TLabel *label(QWidget *parent, QAnyStringView name, int left, int top, const QString &caption);
// A label whose right edge stays at `right`, its text aligned to it.
TLabel *rightLabel(QWidget *parent, QAnyStringView name, int right, int top, const QString &caption = QString());
// A shape drawn with an outline and a fill.
TShape *shape(QWidget *parent, QAnyStringView name, const QRect &geometry, const QColor &pen, const QColor &brush);

// The window's face in the design's color (clMenu), whatever palette the
// application has.
void useDesignFace(QWidget *window);

// Escape does nothing in `window`: where it has no cancel button, only its own
// buttons and its close box close it.
void ignoreEscape(QWidget *window);

// The color the text of `widget` and its children is drawn in, in `role`, while
// their window is active or inactive; disabled, they keep the greyed text.
void setTextColor(QWidget *widget, const QColor &color, QPalette::ColorRole role = QPalette::WindowText);
QColor textColor(const QWidget *widget, QPalette::ColorRole role = QPalette::WindowText);

} // namespace controls
