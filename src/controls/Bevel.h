#pragma once

#include <QFrame>
#include <QRect>
#include <QString>

namespace controls {

// A lowered box that frames a group of controls and takes no input.
class TBevel : public QFrame {
    Q_OBJECT
  public:
    TBevel(const QString &name, const QRect &geometry, QWidget *parent);
};

} // namespace controls
