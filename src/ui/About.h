#pragma once

#include "Controls.h"
#include "Module.h"
#include "MsgSCR.h"
#include "URLLabel.h"

#include <QDialog>
#include <QFrame>
#include <QLabel>
#include <QUrl>

#include <functional>

namespace platform {
class Platform;
}

// The version box: the icon, name and version, the tagline and rights notice, a
// scrolling invitation to the ranking, and two links: to the ranking's page and
// to the entry into it. Unless the build gives them addresses of their own, they
// lead to the ranking server's page and the online window's registration, or,
// with no server set, both to the online window, where one is set.
class TAboutBox : public QDialog {
    Q_OBJECT
  public:
    // `rankingPage`: the ranking server's page, empty when no server is set.
    TAboutBox(platform::Platform &platform, QWidget *owner, const QUrl &rankingPage = {});
    ~TAboutBox() override;

    // Opens the online window; the main window sets it. A link asks for it once
    // its press has been handled.
    std::function<void(online::WindowAt)> OnOnlineWindow;
    // Points the links at a server set (or turned off) since the box opened.
    void setRankingPage(const QUrl &page);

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

  private:
    void setLink(TURLLabel *label, const char *buildTarget, const QString &address, online::WindowAt at,
                 const QString &windowCaption);

    platform::Platform &platform_;
    bool onlinePending_ = false; // one window at a time, however often a link is pressed
};

// The box while it is open.
extern TAboutBox *AboutBox;
