#include "StringGrid.h"

#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QHeaderView>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <algorithm>

namespace controls {
namespace {

// Cells are drawn with their text 2 pixels from the left
// edge, clipped rather than elided, so "99.999" fits a 40-pixel column. The
// heading column is drawn like the heading row: its cells are disabled so that
// they can never become current, but must not look greyed out.
class GridCellDelegate : public QStyledItemDelegate {
  public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override {
        const QPalette &pal = option.palette;
        const QString text = index.data(Qt::DisplayRole).toString();
        const QRect textRect = option.rect.adjusted(2, 0, 0, 0);
        painter->save();
        painter->setClipRect(option.rect);
        painter->setFont(option.font);
        if (index.column() == 0) {
            painter->fillRect(option.rect, pal.brush(QPalette::Active, QPalette::Button));
            painter->setPen(pal.color(QPalette::Active, QPalette::ButtonText));
        } else {
            const bool selected = option.state & QStyle::State_Selected;
            const QPalette::ColorGroup group =
                (option.state & QStyle::State_Enabled) ? QPalette::Active : QPalette::Disabled;
            painter->fillRect(option.rect, pal.brush(group, selected ? QPalette::Highlight : QPalette::Base));
            painter->setPen(pal.color(group, selected ? QPalette::HighlightedText : QPalette::Text));
        }
        painter->drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
        painter->restore();
    }
};

} // namespace

TStringGrid::TStringGrid(const QString &name, int columns, int rows, QWidget *parent) : QTableWidget(parent) {
    setObjectName(name);
    // Row 0 is the horizontal header; column 0 is a column of disabled cells.
    setColumnCount(columns);
    setRowCount(rows - 1);
    verticalHeader()->hide();
    horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setSectionsClickable(false);
    horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    horizontalHeader()->setMinimumSectionSize(1);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setMinimumSectionSize(1);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setTabKeyNavigation(false);
    setWordWrap(false);
    setCornerButtonEnabled(false);
    setItemDelegate(new GridCellDelegate(this));
    for (int c = 0; c < columns; ++c)
        setHorizontalHeaderItem(c, new QTableWidgetItem);
    for (int r = 0; r < rowCount(); ++r) {
        for (int c = 0; c < columns; ++c) {
            auto *it = new QTableWidgetItem;
            it->setFlags(c == 0 ? Qt::NoItemFlags : Qt::ItemIsEnabled | Qt::ItemIsSelectable);
            setItem(r, c, it);
        }
    }
    if (rowCount() > 0 && columns > 1)
        setCurrentCell(0, 1);
}

QTableWidgetItem *TStringGrid::item(int column, int row) const {
    return row == 0 ? horizontalHeaderItem(column) : QTableWidget::item(row - 1, column);
}

QString TStringGrid::cell(int column, int row) const {
    const QTableWidgetItem *it = item(column, row);
    return it ? it->text() : QString();
}

void TStringGrid::setCell(int column, int row, const QString &text) {
    if (QTableWidgetItem *it = item(column, row))
        it->setText(text);
    if (columnWidth(column) < fittingWidth(text))
        setColumnWidth(column, fittingWidth(text));
}

int TStringGrid::fittingWidth(const QString &text) const {
    return text.isEmpty() ? 0 : fontMetrics().horizontalAdvance(text) + CellTextMargin;
}

void TStringGrid::setColWidth(int column, int width) {
    // The widths were chosen for ＭＳ Ｐゴシック; a wider substitute face gets
    // the room it needs rather than clipping a time or a date.
    int needed = width;
    for (int row = 0; row <= rowCount(); ++row)
        needed = std::max(needed, fittingWidth(cell(column, row)));
    setColumnWidth(column, needed);
}

void TStringGrid::setDefaultColWidth(int width) {
    horizontalHeader()->setDefaultSectionSize(width);
    for (int c = 0; c < columnCount(); ++c)
        setColumnWidth(c, width);
}

void TStringGrid::setDefaultRowHeight(int height) {
    verticalHeader()->setDefaultSectionSize(height);
    for (int r = 0; r < rowCount(); ++r)
        setRowHeight(r, height);
    horizontalHeader()->setFixedHeight(height);
}

int TStringGrid::currentGridRow() const {
    return currentRow() + 1;
}

void TStringGrid::setCurrentGridRow(int row) {
    setCurrentCell(row - 1, std::max(1, currentColumn()));
}

void TStringGrid::mousePressEvent(QMouseEvent *event) {
    // Only the left button moves the current cell; a right click just opens the
    // pop-up menu, which then acts on the row chosen before.
    if (event->button() != Qt::LeftButton) {
        event->accept();
        return;
    }
    QTableWidget::mousePressEvent(event);
}

void TStringGrid::keyPressEvent(QKeyEvent *event) {
    if (event->key() == Qt::Key_F10 && event->modifiers() == Qt::ShiftModifier) {
        // Where the Menu key puts it: the current cell's middle.
        const QPoint at = inputMethodQuery(Qt::ImCursorRectangle).toRect().center();
        QContextMenuEvent menu(QContextMenuEvent::Keyboard, at, mapToGlobal(at));
        QCoreApplication::sendEvent(this, &menu);
        event->accept();
        return;
    }
    QTableWidget::keyPressEvent(event);
}

void TStringGrid::mouseDoubleClickEvent(QMouseEvent *event) {
    if (event->button() == Qt::LeftButton)
        emit doubleClicked();
    event->accept();
}

} // namespace controls
