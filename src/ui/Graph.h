#pragma once

#include "Controls.h"
#include "RankRecord.h"

#include <QDialog>

#include <array>

class QCheckBox;
class QRadioButton;

namespace platform {
class Platform;
}

// The lap graph of one ranking entry: a bar for each letter, the scale, the
// entry's figures, a colour legend and the key probe. A new window is made for
// each opening.
class TGraphDisp : public QDialog {
    Q_OBJECT
  public:
    // Shows `entry`, which is ranking slot `slot` (1..11). The entry is read at
    // every drawing and key probe, so it must outlive the window.
    TGraphDisp(platform::Platform &platform, const TRankRecord &entry, int slot, QWidget *owner);

    platform::TBevel *Bevel3;
    platform::TBevel *Bevel2;
    platform::TBevel *Bevel1;
    platform::TLabel *Label2;
    std::array<platform::TShape *, 26> Bars;                 // Shape1 … Shape26, A … Z
    std::array<platform::TLabel *, 26> LetterLabels;         // Label1, Label3 … Label13, M, Label15 … Label27
    platform::TLabel *Label14;                               // the title
    platform::TShape *Shape27;                               // baseline
    platform::TLabel *Label28;                               // value of the upper line
    platform::TShape *Shape28;                               // vertical axis
    platform::TShape *Shape29;                               // upper line
    platform::TLabel *Label29;                               // "0"
    platform::TLabel *Label30, *Label31, *Label32, *Label33; // rank, name, time, misses
    platform::TLabel *Label34, *Label35;
    platform::TLabel *Label37, *Label38, *Label39; // average, worst, best
    platform::TLabel *Label36, *Label40;
    platform::TLabel *Label41; // keystrokes per second
    platform::TLabel *Label42, *Label43, *Label44, *Label45;
    platform::TBevel *Bevel4;
    platform::TLabel *Label46;
    platform::TShape *Shape30, *Shape31, *Shape32; // legend swatches
    platform::TLabel *Label47, *Label48, *Label49;
    platform::TShape *Shape33; // middle line
    platform::TLabel *Label50; // value of the middle line
    platform::TLabel *Label51; // the key probe
    platform::TButton *Button1;
    QRadioButton *RadioButton1;
    QRadioButton *RadioButton2;
    QCheckBox *CheckBox1;

    void FormShow();
    void RadioButton1Click();
    void RadioButton2Click();
    void CheckBox1Click();
    // A character typed while Button1 or RadioButton1 has the focus.
    void RadioButton1KeyPress(char key);
    void DrawGraph();

  protected:
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

  private:
    void createComponents();

    platform::Platform &platform_;
    const TRankRecord &entry_;
    const int slot_;
};

// The graph window while it is open.
extern TGraphDisp *GraphDisp;
