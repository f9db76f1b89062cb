#pragma once

#include <QColor>
#include <QRect>
#include <QString>
#include <QWidget>

namespace controls {

// A rectangle drawn with a 1-pixel outline and a fill: the outline lies on the rectangle's own border pixels, so a
// shape one pixel high or wide is a line in the outline colour.
class TShape : public QWidget {
    Q_OBJECT
  public:
    TShape(const QString &name, const QRect &geometry, QWidget *parent);
    QColor penColor() const { return pen_; }
    void setPenColor(const QColor &color);
    QColor brushColor() const { return brush_; }
    void setBrushColor(const QColor &color);

  protected:
    void paintEvent(QPaintEvent *event) override;

  private:
    QColor pen_ = Qt::black;
    QColor brush_ = Qt::white;
};

} // namespace controls
