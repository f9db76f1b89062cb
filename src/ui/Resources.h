#pragma once

#include <QCursor>
#include <QIcon>
#include <QPixmap>

// The pictures built into the program.

// The 32 x 32, 16-colour program icon.
QPixmap MainIcon();
// The program icon with its larger renderings, for windows and the task bar.
QIcon ApplicationIcon();
// "HANDPOINT": the pointing hand, its hot spot at the fingertip.
QCursor LoadHandPointCursor();
