#pragma once

#include "Controls.h"
#include "MsgSCR.h"
#include "URLLabel.h"

#include <QDialog>
#include <QFrame>
#include <QLabel>

namespace platform {
class Platform;
}

// The version box: the icon, name and version, the tagline and rights notice, a
// scrolling invitation to the ranking, and links to the home page and the
// ranking's mail address. It has no behaviour of its own beyond its controls.
class TAboutBox : public QDialog {
    Q_OBJECT
  public:
    TAboutBox(platform::Platform &platform, QWidget *owner);
    ~TAboutBox() override;

    QFrame *Panel1;
    QLabel *ProgramIcon;
    controls::TLabel *ProductName;
    controls::TLabel *Version;
    QLabel *Comments; // wrapped to its width
    controls::TLabel *Copyright;
    TMsgSCR *MsgSCR1;
    TURLLabel *URLLabel1;
    TURLLabel *URLLabel2;
    controls::TButton *OKButton;

  protected:
};

// The box while it is open.
extern TAboutBox *AboutBox;
