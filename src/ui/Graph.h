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

    controls::TBevel *Bevel3;
    controls::TBevel *Bevel2;
    controls::TBevel *Bevel1;
    controls::TLabel *Label2;
    std::array<controls::TShape *, 26> Bars;                 // Shape1 … Shape26, A … Z
    std::array<controls::TLabel *, 26> LetterLabels;         // Label1, Label3 … Label13, M, Label15 … Label27
    controls::TLabel *Label14;                               // the title
    controls::TShape *Shape27;                               // baseline
    controls::TLabel *Label28;                               // value of the upper line
    controls::TShape *Shape28;                               // vertical axis
    controls::TShape *Shape29;                               // upper line
    controls::TLabel *Label29;                               // "0"
    controls::TLabel *Label30, *Label31, *Label32, *Label33; // rank, name, time, misses
    controls::TLabel *Label34, *Label35;
    controls::TLabel *Label37, *Label38, *Label39; // average, worst, best
    controls::TLabel *Label36, *Label40;
    controls::TLabel *Label41; // keystrokes per second
    controls::TLabel *Label42, *Label43, *Label44, *Label45;
    controls::TBevel *Bevel4;
    controls::TLabel *Label46;
    controls::TShape *Shape30, *Shape31, *Shape32; // legend swatches
    controls::TLabel *Label47, *Label48, *Label49;
    controls::TShape *Shape33; // middle line
    controls::TLabel *Label50; // value of the middle line
    controls::TLabel *Label51; // the key probe
    controls::TButton *Button1;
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
    bool eventFilter(QObject *watched, QEvent *event) override;

  private:
    void createComponents();
    void describeBars(); // each bar's letter and figure, for assistive technology

    platform::Platform &platform_;
    const TRankRecord &entry_;
    const int slot_;
};

// The graph window while it is open.
extern TGraphDisp *GraphDisp;
