#include "About.h"

#include "AboutLinks.h"
#include "Fonts.h"
#include "Resources.h"

#include <QApplication>

TAboutBox *AboutBox = nullptr;

namespace {

constexpr int ClientWidth = 330;
constexpr int ClientHeight = 207;

// The dialog face colour, clBtnFace.
QColor buttonFace() {
    return QApplication::palette().color(QPalette::Window);
}

TURLLabel *linkLabel(platform::Platform &platform, QWidget *parent, const char *name, int left, int top,
                     const QString &target, const QColor &color, const QString &hint) {
    auto *label = new TURLLabel(platform, parent);
    label->setObjectName(QString::fromLatin1(name));
    label->move(left, top);
    label->setFont(controls::uiFont(12));
    label->setFontColor(color);
    QPalette pal = label->palette();
    pal.setColor(QPalette::Window, buttonFace());
    label->setPalette(pal);
    label->setAutoFillBackground(true);
    label->setToolTip(hint);
    label->Executable = true;
    label->setHotColor(QColor(255, 0, 0));
    label->setCaption(target);
    return label;
}

} // namespace

TAboutBox::TAboutBox(platform::Platform &platform, QWidget *owner) : QDialog(owner) {
    setObjectName(QStringLiteral("AboutBox"));
    setWindowTitle(tr("ﾊﾞｰｼﾞｮﾝ情報"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    setFont(controls::uiFont(12));
    controls::setTextColor(this, Qt::black);
    setFixedSize(ClientWidth, ClientHeight);
    controls::centerOnScreen(this);

    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    Panel1->setLineWidth(1);
    Panel1->setGeometry(8, 8, 313, 161);

    ProgramIcon = new QLabel(Panel1);
    ProgramIcon->setObjectName(QStringLiteral("ProgramIcon"));
    ProgramIcon->setPixmap(MainIcon(devicePixelRatioF()));
    ProgramIcon->setGeometry(QRect(QPoint(8, 8), ProgramIcon->pixmap().deviceIndependentSize().toSize()));

    ProductName = new controls::TLabel(QStringLiteral("ProductName"), 54, 16, QString(), Panel1);
    QFont nameFont = controls::uiFont(19, true);
    nameFont.setItalic(true);
    ProductName->setFont(nameFont);
    controls::setTextColor(ProductName, Qt::red);
    ProductName->setCaption(QStringLiteral("Quib"));

    Version = new controls::TLabel(QStringLiteral("Version"), 78, 39,
                                   QStringLiteral("Version ") + QStringLiteral(QUIB_VERSION_TEXT), Panel1);

    Comments = new QLabel(Panel1);
    Comments->setObjectName(QStringLiteral("Comments"));
    Comments->setTextFormat(Qt::PlainText);
    Comments->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Comments->setWordWrap(true);
    Comments->setText(tr("～ＡからＺまで、何秒で打てますか？～"));
    Comments->setGeometry(40, 56, 225, Comments->heightForWidth(225));

    // Right-aligned: the text keeps its right end where the layout puts it.
    Copyright = new controls::TLabel(QStringLiteral("Copyright"), 113, 70, QString(), Panel1);
    Copyright->setFont(controls::uiFont(12, true));
    Copyright->setAlignment(Qt::AlignRight | Qt::AlignTop);
    Copyright->setCaption(QStringLiteral("(C) the Quib developers"));
    Copyright->move(113 + 150 - Copyright->width(), 70);

    // In this order: the image built for the message uses the panel's earlier
    // font until the box is first painted.
    MsgSCR1 = new TMsgSCR(platform, Panel1);
    MsgSCR1->setObjectName(QStringLiteral("MsgSCR1"));
    MsgSCR1->setGeometry(24, 88, 257, 17);
    MsgSCR1->setMsg(tr("ホームページでランキングを行っています。是非、エントリーして下さい。"));
    MsgSCR1->setFont(controls::uiFont(12));
    MsgSCR1->setFontColor(QColor(255, 0, 255));
    MsgSCR1->setInterval(1);
    MsgSCR1->setShow(true);

    URLLabel1 = linkLabel(platform, Panel1, "URLLabel1", 16, 112, QStringLiteral(QUIB_HOMEPAGE_URL), Qt::blue,
                          tr("ホームページへひとっ飛び"));
    URLLabel2 = linkLabel(platform, Panel1, "URLLabel2", 152, 136, QStringLiteral(QUIB_ENTRY_MAILTO), QColor(0, 128, 0),
                          tr("ランキングにエントリーしましょう。"));

    OKButton = new controls::TButton(QStringLiteral("OKButton"), QRect(134, 175, 64, 26), QStringLiteral("OK"), this);
    OKButton->setDefault(true);
    connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);

    setTabOrder(Panel1, OKButton);
    OKButton->setFocus(Qt::OtherFocusReason);
    controls::ignoreEscape(this); // there is no cancel button
}

TAboutBox::~TAboutBox() {
    if (AboutBox == this)
        AboutBox = nullptr;
}
