#pragma once

#include <QList>

class QWidget;

namespace controls {

// Disables or enables a control. Disabling the control that has the focus leaves
// the focus with its window itself, not with the next control.
void setControlEnabled(QWidget *control, bool enabled);

// A window activated while no control of it has the focus gives the focus to its
// first enabled control in tab order, or keeps it itself when none is enabled.
void applyActivationFocusRule(QWidget *window, QList<QWidget *> tabOrder);

} // namespace controls
