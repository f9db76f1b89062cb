#pragma once

#include "Controls.h"

#include <QDialog>
#include <QTextBrowser>

// How to play: the rules, the ranking, the ghost and the other commands, and
// where the game keeps its files, for a player who has never seen it.
class THowToDlg : public QDialog {
    Q_OBJECT
  public:
    // `home` is the directory the game keeps its files in.
    THowToDlg(const QString &home, QWidget *owner);

    QTextBrowser *Memo1; // the text, scrolled as a whole
    controls::TButton *OKButton;

    // The text as the window shows it, one section after the other.
    static QString text(const QString &home);
};
