#pragma once

#include <QPushButton>
#include <QRect>
#include <QString>

namespace controls {

// A push button that Enter clicks as well as Space.
class TButton : public QPushButton {
    Q_OBJECT
  public:
    TButton(const QString &name, const QRect &geometry, const QString &caption, QWidget *parent);

  protected:
    void keyPressEvent(QKeyEvent *event) override;
};

} // namespace controls
