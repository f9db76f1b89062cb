#include "Bevel.h"

namespace controls {

TBevel::TBevel(const QString &name, const QRect &geometry, QWidget *parent) : QFrame(parent) {
    setObjectName(name);
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    setLineWidth(1);
    setGeometry(geometry);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

} // namespace controls
