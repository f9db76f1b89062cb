#pragma once

#include "Controls.h"
#include "Platform.h"
#include "RecordFile.h"

#include <QDialog>

#include <memory>

class QListWidget;
class QProgressDialog;

namespace fileio {
class Directory;
}

// The record file dialog: exports chosen ranks to a record file, merges record
// files into a working copy of the ranks, and applies that copy on request.
class TMainteDlg : public QDialog {
    Q_OBJECT
  public:
    // Lists ranks 1..10 of `ranking` and applies the working copy to it.
    TMainteDlg(platform::Platform &platform, RankingTable &ranking, QWidget *owner);

    controls::TLabel *Label1;
    controls::TBevel *Bevel1;
    controls::TLabel *Label2;
    QListWidget *ListBox1;
    controls::TLabel *Label3;
    controls::TBevel *Bevel2;
    controls::TButton *Button1;
    controls::TLabel *Label4;
    controls::TBevel *Bevel3;
    controls::TButton *Button2;
    controls::TButton *Button3;
    controls::TButton *OKBtn;

    // The game's directory, where the file dialogs start; the current directory
    // while there is none.
    const fileio::Directory *Home = nullptr;

    void FormCreate();
    void Button1Click(); // export
    void Button2Click(); // import
    void Button3Click(); // apply

  protected:
    void closeEvent(QCloseEvent *event) override;

  private:
    void createComponents();
    void addListLine(int rank, const TRankRecord &record);
    void listWorkRanking();
    platform::FileDialogOptions recordFileDialog(const QString &title) const;
    std::unique_ptr<QProgressDialog> importProgress();

    platform::Platform &platform_;
    RankingTable &ranking_;
    bool importing_ = false;
};

// The dialog while it is open.
extern TMainteDlg *MainteDlg;
// Ranks 1..10 as the dialog works on them, then the overflow and incoming slots.
extern WorkRankingTable WorkRanking;
