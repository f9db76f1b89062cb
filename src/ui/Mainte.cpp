#include "Mainte.h"

#include "FileErrorText.h"
#include "FileReplace.h"
#include "Fonts.h"
#include "HistoryFiles.h"
#include "Platform.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QListWidget>
#include <QProgressDialog>

#include <algorithm>
#include <memory>

TMainteDlg *MainteDlg = nullptr;
// A global that outlives the dialog, so FormCreate refills it for each new one; otherwise an
// import that was never applied would turn up again. Entries run from 1 to RankCount.
WorkRankingTable WorkRanking;

namespace {

constexpr int ClientWidth = 329;
constexpr int ClientHeight = 231;
constexpr int ListItemHeight = 12;
constexpr uint32_t ProgressDelayMs = 500; // an import that takes longer shows its progress
// A fixed scale for the progress bar: it counts in int, while file positions are qint64.
constexpr int ProgressSteps = 1000;
const QString RecordFileSuffix = QStringLiteral("QBX");

using fileio::fileProblem;

} // namespace

TMainteDlg::TMainteDlg(platform::Platform &platform, RankingTable &ranking, QWidget *owner)
    : QDialog(owner), platform_(platform), ranking_(ranking) {
    setObjectName(QStringLiteral("MainteDlg"));
    setWindowTitle(tr("記録ﾌｧｲﾙ操作"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    setFont(controls::uiFont(12));
    controls::setTextColor(this, Qt::black);
    setFixedSize(ClientWidth, ClientHeight);
    createComponents();
    controls::centerOnScreen(this);
    // There is no cancel button, so Esc does nothing: it must not drop an import
    // that is not applied yet.
    controls::ignoreEscape(this);
    // Must follow createComponents(), because it fills ListBox1.
    FormCreate();
}

void TMainteDlg::createComponents() {
    Label1 = new controls::TLabel(QStringLiteral("Label1"), 8, 8, tr("ランキングデータ"), this);
    Bevel1 = new controls::TBevel(QStringLiteral("Bevel1"), QRect(8, 24, 217, 161), this);
    // 26 bytes, so that each heading stands over its column of the list.
    Label2 = new controls::TLabel(QStringLiteral("Label2"), 24, 32, QString(), this);
    Label2->setFont(controls::fixedFont(12));
    Label2->setCaption(tr("順位 名前%1記録").arg(QString(13, QLatin1Char(' '))));

    ListBox1 = new QListWidget(this);
    ListBox1->setObjectName(QStringLiteral("ListBox1"));
    ListBox1->setGeometry(16, 48, 201, 129);
    ListBox1->setFont(controls::fixedFont(12));
    ListBox1->setSelectionMode(QAbstractItemView::ExtendedSelection);
    ListBox1->setUniformItemSizes(true);
    ListBox1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ListBox1->setToolTip(tr("書き出すデータを選択します"));
    // A list's hint is not passed on by Qt's interface for item views.
    ListBox1->setAccessibleName(Label1->caption());
    ListBox1->setAccessibleDescription(ListBox1->toolTip());

    Label3 = new controls::TLabel(QStringLiteral("Label3"), 232, 24, tr("書き出し処理"), this);
    Bevel2 = new controls::TBevel(QStringLiteral("Bevel2"), QRect(232, 40, 89, 41), this);
    Button1 = new controls::TButton(QStringLiteral("Button1"), QRect(240, 48, 73, 25), tr("書き出し"), this);
    controls::setTextColor(Button1, Qt::blue, QPalette::ButtonText);
    Button1->setToolTip(tr("選択されたデータをファイル(QBX)に出力します"));

    Label4 = new controls::TLabel(QStringLiteral("Label4"), 232, 96, tr("取り込み処理"), this);
    Bevel3 = new controls::TBevel(QStringLiteral("Bevel3"), QRect(232, 112, 89, 73), this);
    Button2 = new controls::TButton(QStringLiteral("Button2"), QRect(240, 120, 73, 25), tr("取り込み"), this);
    controls::setTextColor(Button2, Qt::red, QPalette::ButtonText);
    Button2->setToolTip(tr("ファイル(QBX)を読み込みます"));
    Button3 = new controls::TButton(QStringLiteral("Button3"), QRect(240, 152, 73, 25), tr("反映"), this);
    Button3->setToolTip(tr("ランキングに反映させます"));
    Button3->setEnabled(false);

    OKBtn = new controls::TButton(QStringLiteral("OKBtn"), QRect(240, 200, 74, 24), tr("閉じる"), this);
    OKBtn->setDefault(true);

    connect(Button1, &QPushButton::clicked, this, &TMainteDlg::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &TMainteDlg::Button2Click);
    connect(Button3, &QPushButton::clicked, this, &TMainteDlg::Button3Click);
    connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);

    setTabOrder(OKBtn, ListBox1);
    setTabOrder(ListBox1, Button1);
    setTabOrder(Button1, Button2);
    setTabOrder(Button2, Button3);
    controls::applyActivationFocusRule(this, {OKBtn, ListBox1, Button1, Button2, Button3});
    OKBtn->setFocus();
}

// Lines carry no rank of their own, so callers must add them from rank 1 upwards: Button1Click
// works out the rank from the row.
void TMainteDlg::addListLine(int rank, const TRankRecord &record) {
    auto *item = new QListWidgetItem(recordListLine(rank, record, platform_.locale().decimalPoint().front()));
    item->setSizeHint(QSize(0, ListItemHeight));
    ListBox1->addItem(item);
}

// Clearing the list also drops the player's selection, so lines for an export have to be chosen
// again after an import.
void TMainteDlg::listWorkRanking() {
    ListBox1->clear();
    for (int rank = 1; rank <= RankCount; ++rank)
        addListLine(rank, WorkRanking[rank]);
}

platform::FileDialogOptions TMainteDlg::recordFileDialog(const QString &title) const {
    platform::FileDialogOptions options;
    options.title = title;
    options.filter = tr("QBXﾌｧｲﾙ(*.QBX)|*.QBX");
    options.defaultSuffix = RecordFileSuffix;
    // Where the game's directory is now, renamed or not (once removed, nowhere: the
    // platform starts in the current directory then).
    options.initialDirectory = Home ? Home->currentPath() : QDir::currentPath();
    return options;
}

void TMainteDlg::FormCreate() {
    ListBox1->clear();
    for (int rank = 1; rank <= RankCount; ++rank)
        addListLine(rank, ranking_[rank]);
    for (int rank = 1; rank <= RankCount; ++rank)
        WorkRanking[rank] = ranking_[rank];
}

void TMainteDlg::Button1Click() {
    QList<int> ranks;
    for (int row = 0; row < ListBox1->count(); ++row)
        if (ListBox1->item(row)->isSelected())
            ranks << row + 1;
    if (ranks.isEmpty()) {
        platform_.messageBox(this, tr("書き出すデータを選択して下さい。"));
        return;
    }
    platform::FileDialogOptions options = recordFileDialog(tr("書き出しﾌｧｲﾙ指示"));
    options.confirmOverwrite = true;
    const QString path = platform_.saveFileName(this, options);
    if (path.isEmpty())
        return;
    if (historydb::isHistoryFile(path, options.initialDirectory)) {
        platform_.errorBox(
            this, fileProblem(path, tr("この記録ファイルに書き出せませんでした。"), historydb::historyFileReason()));
        return;
    }
    // The lines the player chose, as the list shows them: after an import that
    // is not applied yet, those are the working copy's entries.
    const fileio::Status saved = fileio::writeAtomically(path, exportRecordBytes(WorkRanking, ranks));
    if (!saved.ok) {
        platform_.errorBox(this, fileProblem(path, tr("この記録ファイルに書き出せませんでした。"),
                                             fileio::describeError(saved.error)));
        return;
    }
    platform_.messageBox(this, tr("データの書き出しが完了しました。"));
}

void TMainteDlg::Button2Click() {
    const platform::FileDialogOptions options = recordFileDialog(tr("取り込みﾌｧｲﾙ選択"));
    const QString path = platform_.openFileName(this, options);
    if (path.isEmpty())
        return;
    if (historydb::isHistoryFile(path, options.initialDirectory)) {
        platform_.errorBox(this, fileProblem(path,
                                             tr("この記録ファイルを取り込めませんでした。"
                                                "ランキングデータは変わっていません。"),
                                             historydb::historyFileReason()));
        return;
    }
    importing_ = true;
    // A long file is merged block by block; between blocks the window repaints,
    // and once the import has taken a while a progress box offers to cancel it.
    const uint32_t started = platform_.tickCount();
    std::unique_ptr<QProgressDialog> progress;
    const RecordImport result = importRecordFile(path, WorkRanking, [&](qint64 bytesRead, qint64 fileSize) {
        if (!progress && platform_.tickCount() - started >= ProgressDelayMs)
            progress = importProgress();
        if (progress)
            progress->setValue(static_cast<int>(
                std::min<qint64>(ProgressSteps, bytesRead * ProgressSteps / std::max<qint64>(1, fileSize))));
        // Until the box is there, the player's input waits: this window must not
        // start a second import inside the first.
        QCoreApplication::processEvents(progress ? QEventLoop::AllEvents : QEventLoop::ExcludeUserInputEvents);
        return !(progress && progress->wasCanceled()) && !platform_.terminating();
    });
    progress.reset();
    importing_ = false;
    if (result.kind == RecordImport::Abandoned)
        return;
    if (result.kind == RecordImport::Failed) {
        platform_.errorBox(this, fileProblem(path,
                                             tr("この記録ファイルを取り込めませんでした。"
                                                "ランキングデータは変わっていません。"),
                                             result.error ? fileio::describeError(result.error) : result.problem));
        return;
    }
    if (result.kind == RecordImport::Partial) {
        // The whole records are in the working copy; the list and "反映" stay as
        // they were, so an apply that is already offered takes them too.
        platform_.errorBox(this, fileProblem(path,
                                             tr("この記録ファイルの終わりを読めませんでした。"
                                                "その前の記録 %1 件は取り込みました。")
                                                 .arg(result.records),
                                             result.problem));
        return;
    }
    if (!result.reached) {
        platform_.messageBox(this, tr("データ取り込みが完了しました。\n"
                                      "ただし、既存ランキングデータにはランクインしませんでした。"));
        return;
    }
    platform_.messageBox(this, tr("データ取り込みが完了しました。\n"
                                  "既存ランキングデータに反映させる場合は「反映」ボタンを押して下さい。\n"
                                  "取り消す場合は、そのまま「閉じる」を押して下さい。"));
    controls::setControlEnabled(Button3, true);
    listWorkRanking();
}

std::unique_ptr<QProgressDialog> TMainteDlg::importProgress() {
    auto box = std::make_unique<QProgressDialog>(tr("記録ファイルを取り込んでいます。"), tr("キャンセル"), 0,
                                                 ProgressSteps, this);
    box->setObjectName(QStringLiteral("ImportProgress"));
    box->setWindowTitle(tr("取り込み処理"));
    // Blocks input to the dialog underneath, which is what lets the import callback handle all
    // events once the box is up.
    box->setWindowModality(Qt::ApplicationModal);
    // Shown at once: the game's clock, not the box's own timer, said it is time.
    box->setAutoReset(false);
    // The box stays up until Button2Click destroys it, even when the bar reaches its end.
    box->setAutoClose(false);
    box->show();
    return box;
}

void TMainteDlg::Button3Click() {
    for (int rank = 1; rank <= RankCount; ++rank)
        ranking_[rank] = WorkRanking[rank];
    platform_.messageBox(this, tr("ランキングデータへ反映しました。"));
    // Both tables are equal now, so there is nothing to apply until another import.
    controls::setControlEnabled(Button3, false);
}

void TMainteDlg::closeEvent(QCloseEvent *event) {
    // The import in progress still works on this window's list and buttons.
    if (importing_) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}
