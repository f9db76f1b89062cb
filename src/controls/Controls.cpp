/*
 * Builds the fixed palette, the self-painting widgets and the input and focus rules that the
 * windows share. Widgets keep their caption or colours in members, their setters ask for a repaint
 * where one is needed, and painting reads the members back. The grid is addressed with row 0 as
 * its heading, so its methods shift rows by one before they reach the table underneath. The free
 * functions turn key events into bytes, decide where the focus goes, and run a dialog in an event
 * loop of its own.
 */
#include "Controls.h"

#include "ShiftJis.h"

#include <QAccessible>
#include <QApplication>
#include <QContextMenuEvent>
#include <QEvent>
#include <QEventLoop>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QStyle>
#include <QStyleOption>
#include <QStyledItemDelegate>
#include <QToolTip>

#include <algorithm>

namespace controls {

// Roles that the table does not list keep what a default-constructed QPalette gives them.
QPalette designPalette() {
    // Active and inactive windows look alike; the disabled group greys text and
    // the shadow and keeps the face.
    struct Role {
        QPalette::ColorRole role;
        // Both colours are 0xAARRGGBB: 0x80000000 is black at about half opacity (128 of 255).
        QRgb normal;
        QRgb disabled;
    };
    static constexpr Role roles[] = {
        {QPalette::WindowText, 0xff000000, 0xffbebebe},
        {QPalette::Button, 0xffefefef, 0xffefefef},
        {QPalette::Light, 0xffffffff, 0xffffffff},
        {QPalette::Midlight, 0xffcacaca, 0xffcacaca},
        {QPalette::Dark, 0xff9f9f9f, 0xffbebebe},
        {QPalette::Mid, 0xffb8b8b8, 0xffb8b8b8},
        {QPalette::Text, 0xff000000, 0xffbebebe},
        {QPalette::BrightText, 0xffffffff, 0xffffffff},
        {QPalette::ButtonText, 0xff000000, 0xffbebebe},
        {QPalette::Base, 0xffffffff, 0xffefefef},
        {QPalette::Window, 0xffefefef, 0xffefefef},
        {QPalette::Shadow, 0xff767676, 0xffb1b1b1},
        {QPalette::Highlight, 0xff308cc6, 0xff919191},
        {QPalette::HighlightedText, 0xffffffff, 0xffffffff},
        {QPalette::Link, 0xff0000ff, 0xff0000ff},
        {QPalette::LinkVisited, 0xffff00ff, 0xffff00ff},
        {QPalette::AlternateBase, 0xfff7f7f7, 0xfff7f7f7},
        {QPalette::NoRole, 0xff000000, 0xff000000},
        {QPalette::ToolTipBase, 0xffffffdc, 0xffffffdc},
        {QPalette::ToolTipText, 0xff000000, 0xff000000},
        {QPalette::PlaceholderText, 0x80000000, 0x80000000},
    };
    QPalette palette;
    for (const Role &r : roles) {
        // fromRgba keeps the alpha byte; QColor's plain QRgb constructor ignores it and would make
        // the placeholder text solid black.
        const QColor normal = QColor::fromRgba(r.normal);
        palette.setColor(QPalette::Active, r.role, normal);
        palette.setColor(QPalette::Inactive, r.role, normal);
        palette.setColor(QPalette::Disabled, r.role, QColor::fromRgba(r.disabled));
    }
    return palette;
}

void useDesignPalette() {
    const QPalette palette = designPalette();
    QApplication::setPalette(palette); // also drops the desktop's palettes for single classes
    // Tooltips are drawn with a palette that QToolTip holds itself, so it is set separately.
    QToolTip::setPalette(palette);
}

// The text format is set before the caption, because setCaption measures with it: under QLabel's
// automatic format a caption like "<b>" could be measured as markup.
TLabel::TLabel(const QString &name, int left, int top, const QString &caption, QWidget *parent) : QLabel(parent) {
    setObjectName(name);
    setTextFormat(Qt::PlainText);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    move(left, top);
    setCaption(caption);
}

// When QLabel's text differs from what setCaption last handed over, other code has set it and that
// text is on show. Otherwise caption_ is the current one, even if QLabel still holds an older
// caption.
QString TLabel::caption() const {
    const QString shown = QLabel::text();
    return shown == given_ ? caption_ : shown;
}

// An indent of 0 or less passes because QLabel's default, -1, comes to no indent when there is no
// frame.
bool TLabel::drawsCaption() const {
    return textFormat() == Qt::PlainText && !wordWrap() && frameWidth() == 0 && margin() == 0 && indent() <= 0 &&
           QLabel::text() == given_;
}

// A caption already measured only changes caption_ and the size. After "A", "B", "A", QLabel's
// text and given_ are still "B" while caption_ is "A", and paintEvent draws "A".
void TLabel::setCaption(const QString &caption) {
    auto known = sizes_.constFind(caption);
    // Assistive technology reads QLabel's own text, so it then always gets it.
    if (known == sizes_.cend() || !drawsCaption() || QAccessible::isActive()) {
        // sizeHint() below measures QLabel's own text, so the text has to be set first; given_
        // follows at once to keep drawsCaption() true.
        QLabel::setText(caption);
        given_ = caption;
        if (known == sizes_.cend()) {
            // Clearing comes before the insert, because it would invalidate the iterator that the
            // resize below still uses.
            if (sizes_.size() >= 64) // status texts vary; the rows have 27 captions each
                sizes_.clear();
            known = sizes_.insert(caption, sizeHint());
        }
    } else if (caption_ != caption && size() == *known) {
        update(); // a new size repaints the label anyway
    }
    caption_ = caption;
    resize(*known);
    // The left edge depends on the new width, so this follows the resize: with right_ 200 and a
    // width of 50 the label starts at 150.
    if (right_ >= 0)
        move(right_ - width(), y());
}

// `right` is expected to be 0 or more, since setCaption reads a negative right_ as "keep the left
// edge".
void TLabel::setRightJustified(int right) {
    right_ = right;
    setAlignment(Qt::AlignRight | Qt::AlignTop);
    move(right_ - width(), y());
}

// The stored sizes hold for one font and style only; once they are dropped, setCaption measures
// each caption again.
void TLabel::changeEvent(QEvent *event) {
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        sizes_.clear();
    QLabel::changeEvent(event);
}

void TLabel::paintEvent(QPaintEvent *event) {
    if (!drawsCaption()) {
        QLabel::paintEvent(event);
        return;
    }
    // QLabel's own drawing of one line of plain text without a frame or margin.
    QPainter painter(this);
    QStyleOption option;
    // Takes over the label's palette with the colour group of its present state, so a disabled
    // label gets the grey text.
    option.initFrom(this);
    // The caption's own script decides the direction, not the widget's layout: a left-aligned
    // Hebrew caption is mirrored to the right edge.
    const bool rightToLeft = caption_.isRightToLeft();
    const int flags = QStyle::visualAlignment(rightToLeft ? Qt::RightToLeft : Qt::LeftToRight, alignment()) |
                      Qt::TextExpandTabs | (rightToLeft ? Qt::TextForceRightToLeft : Qt::TextForceLeftToRight);
    style()->drawItemText(&painter, contentsRect(), flags, option.palette, isEnabled(), caption_, foregroundRole());
}

TButton::TButton(const QString &name, const QRect &geometry, const QString &caption, QWidget *parent)
    : QPushButton(caption, parent) {
    setObjectName(name);
    setGeometry(geometry);
    // In a QDialog push buttons are auto-default, so Enter pressed in another control could click
    // this one.
    setAutoDefault(false);
}

void TButton::keyPressEvent(QKeyEvent *event) {
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && event->modifiers() == Qt::NoModifier) {
        // Keeps the key from the parent, where a QDialog would take Enter for its default button.
        event->accept();
        click();
        return;
    }
    QPushButton::keyPressEvent(event);
}

TBevel::TBevel(const QString &name, const QRect &geometry, QWidget *parent) : QFrame(parent) {
    setObjectName(name);
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    setLineWidth(1);
    setGeometry(geometry);
    // Mouse events pass through to whatever lies beneath, so a bevel placed over controls does not
    // block them.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

TShape::TShape(const QString &name, const QRect &geometry, QWidget *parent) : QWidget(parent) {
    setObjectName(name);
    setGeometry(geometry);
}

void TShape::setPenColor(const QColor &color) {
    if (pen_ != color) {
        pen_ = color;
        update();
    }
}

void TShape::setBrushColor(const QColor &color) {
    if (brush_ != color) {
        brush_ = color;
        update();
    }
}

// The pen colour fills the whole rectangle and the brush covers all but a one-pixel rim: a 10 by 6
// shape has an 8 by 4 inside. A shape 2 pixels or less in either direction is all pen.
void TShape::paintEvent(QPaintEvent *) {
    if (width() <= 0 || height() <= 0)
        return;
    QPainter p(this);
    p.setPen(Qt::NoPen);
    p.fillRect(rect(), pen_);
    if (width() > 2 && height() > 2)
        p.fillRect(rect().adjusted(1, 1, -1, -1), brush_);
}

namespace {

// Cells are drawn with their text 2 pixels from the left
// edge, clipped rather than elided, so "99.999" fits a 40-pixel column. The
// heading column is drawn like the heading row: its cells are disabled so that
// they can never become current, but must not look greyed out.
class GridCellDelegate : public QStyledItemDelegate {
  public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // Paints the cell without calling the base class, so no style decoration such as a focus frame
    // appears.
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override {
        const QPalette &pal = option.palette;
        const QString text = index.data(Qt::DisplayRole).toString();
        const QRect textRect = option.rect.adjusted(2, 0, 0, 0);
        // The view uses one painter for many cells; the clip, font and pen set here must not carry
        // over to the next.
        painter->save();
        painter->setClipRect(option.rect);
        painter->setFont(option.font);
        if (index.column() == 0) {
            // The Active group is named outright, so the disabled state of these cells has no
            // effect on their colours.
            painter->fillRect(option.rect, pal.brush(QPalette::Active, QPalette::Button));
            painter->setPen(pal.color(QPalette::Active, QPalette::ButtonText));
        } else {
            const bool selected = option.state & QStyle::State_Selected;
            // Only the enabled state picks the group, so the selection keeps its full colour while
            // the grid lacks the focus or its window is inactive.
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

// Every position gets an item here, so item() finds one for each cell and heading inside the grid
// and setCell never has to create any.
TStringGrid::TStringGrid(const QString &name, int columns, int rows, QWidget *parent) : QTableWidget(parent) {
    setObjectName(name);
    // Row 0 is the horizontal header; column 0 is a column of disabled cells.
    setColumnCount(columns);
    // `rows` includes the heading: 5 rows make 4 table rows below the header.
    setRowCount(rows - 1);
    verticalHeader()->hide();
    horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setSectionsClickable(false);
    horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // Without this the style's minimum section size would widen narrow columns.
    horizontalHeader()->setMinimumSectionSize(1);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setMinimumSectionSize(1);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Tab then leaves the grid for the next control instead of stepping through cells.
    setTabKeyNavigation(false);
    setWordWrap(false);
    setCornerButtonEnabled(false);
    // setItemDelegate does not take ownership; the grid deletes the delegate as its parent.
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
    // Starts on the first cell that can be selected, as column 0 cannot; a grid with only headings
    // gets no current cell.
    if (rowCount() > 0 && columns > 1)
        setCurrentCell(0, 1);
}

// The column comes first here, the reverse of QTableWidget::item. Grid row 3 is table row 2, and a
// position outside the grid gives null.
QTableWidgetItem *TStringGrid::item(int column, int row) const {
    return row == 0 ? horizontalHeaderItem(column) : QTableWidget::item(row - 1, column);
}

QString TStringGrid::cell(int column, int row) const {
    const QTableWidgetItem *it = item(column, row);
    return it ? it->text() : QString();
}

// A column grows when the text needs more room and never shrinks here, so a shorter text leaves
// the width alone.
void TStringGrid::setCell(int column, int row, const QString &text) {
    if (QTableWidgetItem *it = item(column, row))
        it->setText(text);
    if (columnWidth(column) < fittingWidth(text))
        setColumnWidth(column, fittingWidth(text));
}

// Empty text needs 0 rather than the bare margin, so empty cells never widen a column.
int TStringGrid::fittingWidth(const QString &text) const {
    return text.isEmpty() ? 0 : fontMetrics().horizontalAdvance(text) + CellTextMargin;
}

void TStringGrid::setColWidth(int column, int width) {
    // The widths were chosen for ＭＳ Ｐゴシック; a wider substitute face gets
    // the room it needs rather than clipping a time or a date.
    int needed = width;
    // The bound is inclusive because grid rows run from 0, the heading, to rowCount(): 4 table
    // rows mean rows 0 to 4.
    for (int row = 0; row <= rowCount(); ++row)
        needed = std::max(needed, fittingWidth(cell(column, row)));
    setColumnWidth(column, needed);
}

// Overwrites the width of every column without measuring any text, so widths for single columns
// have to be set after it.
void TStringGrid::setDefaultColWidth(int width) {
    horizontalHeader()->setDefaultSectionSize(width);
    for (int c = 0; c < columnCount(); ++c)
        setColumnWidth(c, width);
}

void TStringGrid::setDefaultRowHeight(int height) {
    verticalHeader()->setDefaultSectionSize(height);
    for (int r = 0; r < rowCount(); ++r)
        setRowHeight(r, height);
    // The heading is a separate header widget and needs the height set on its own to match the
    // other rows.
    horizontalHeader()->setFixedHeight(height);
}

// With no current cell currentRow() is -1, and the result is 0.
int TStringGrid::currentGridRow() const {
    return currentRow() + 1;
}

// Keeps the current column, but at least 1: the cells of column 0 are disabled, and
// currentColumn() is -1 when nothing is current.
void TStringGrid::setCurrentGridRow(int row) {
    setCurrentCell(row - 1, std::max(1, currentColumn()));
}

void TStringGrid::mousePressEvent(QMouseEvent *event) {
    // Only the left button moves the current cell; a right click just opens the
    // pop-up menu, which then acts on the row chosen before.
    if (event->button() != Qt::LeftButton) {
        // The press ends here; the pop-up menu arrives as a context menu event of its own.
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
        // sendEvent returns only after delivery, so the event can live on the stack.
        QCoreApplication::sendEvent(this, &menu);
        event->accept();
        return;
    }
    QTableWidget::keyPressEvent(event);
}

// The base class is not called, so the table's own double-click signals and editing stay out of
// it. The position is not checked: empty space below the rows counts too.
void TStringGrid::mouseDoubleClickEvent(QMouseEvent *event) {
    if (event->button() == Qt::LeftButton)
        emit doubleClicked();
    event->accept();
}

namespace {

// The character Ctrl with a key gives, as a terminal or the desktop's own text
// fields give it; -1 for a chord that types nothing.
int controlByte(int key) {
    // These keys lie outside the block from @ to _, so their bytes are listed. They differ from
    // the plain keys in places: Ctrl+Enter gives '\n' but Enter '\r', Ctrl+Backspace 0x7f but
    // Backspace '\b'.
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return '\n';
    case Qt::Key_Backspace:
        return 0x7f;
    case Qt::Key_Escape:
        return 0x1b;
    case Qt::Key_Space:
        return ' ';
    default:
        break;
    }
    // @, A to Z, [, \, ], ^ and _ lose their bit 64: Ctrl+A is 1, Ctrl+Z 26, Ctrl+[ 27.
    if (key >= Qt::Key_At && key <= Qt::Key_Underscore)
        return key - Qt::Key_At;
    return -1;
}

} // namespace

// The order of the tests matters: chords first, then named keys, then plain ASCII, and
// sjis::encode for the rest. Returning `out` untouched means that the key types nothing.
TypedBytes typedBytes(const QKeyEvent *event) {
    TypedBytes out;
    auto one = [&out](char c) {
        out.bytes[0] = c;
        out.count = 1;
        return out;
    };
    const QString text = event->text(); // shared with the event, not copied
    const Qt::KeyboardModifiers held = event->modifiers();
    const bool ctrl = held.testFlag(Qt::ControlModifier);
    const bool alt = held.testFlag(Qt::AltModifier);
    // AltGr reaches some desktops as Ctrl+Alt; a printable character with both
    // held is a composed one and types as it is.
    const bool composed =
        ctrl && alt && !text.isEmpty() && text.front().unicode() >= 0x20 && text.front() != QChar(0x7f);
    // On a German keyboard AltGr+Q can arrive as Ctrl+Alt with the text "@"; it skips this block
    // and types "@". Ctrl+Alt+A with a control character as text does not count as composed and
    // stops at the Alt test.
    if (!composed) {
        // A chord with Alt or the logo key is the desktop's, never typing.
        if (alt || held.testFlag(Qt::MetaModifier))
            return out;
        // A Ctrl chord always ends here, so Ctrl+1, which has no byte, does not go on to type "1".
        if (ctrl) {
            const int c = controlByte(event->key());
            return c < 0 ? out : one(static_cast<char>(c));
        }
    }
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return one('\r');
    case Qt::Key_Backspace:
        return one('\b');
    case Qt::Key_Escape:
        return one('\x1b');
    // These may carry text such as a tab character, so they are stopped before the text is looked
    // at.
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Delete:
        return out;
    default:
        break;
    }
    if (text.isEmpty() || text.front() == QChar(0x7f))
        return out;
    if (text.size() == 1 && text.front().unicode() < 0x80)
        return one(static_cast<char>(text.front().unicode()));
    const QByteArray encoded = sjis::encode(text);
    // Capped at the size of the array; bytes beyond it are dropped.
    out.count = static_cast<int>(std::min<qsizetype>(encoded.size(), sizeof out.bytes));
    std::copy_n(encoded.constData(), out.count, out.bytes);
    return out;
}

void setControlEnabled(QWidget *control, bool enabled) {
    if (!enabled) {
        QWidget *window = control->window();
        // Also answers while the window is inactive, naming the child that would get the focus on
        // activation.
        QWidget *focus = window->focusWidget();
        // Disabling a parent disables its children, so a focused child counts as well. The focus
        // moves before the disabling, as Qt would otherwise pass it along the tab order.
        if (focus && (focus == control || control->isAncestorOf(focus)))
            window->setFocus(Qt::OtherFocusReason);
    }
    control->setEnabled(enabled);
}

namespace {

// Being a child of the window, the filter goes when the window does. The QPointers turn null when
// a control is deleted earlier, and the search skips those.
class ActivationFocus : public QObject {
  public:
    ActivationFocus(QWidget *window, QList<QWidget *> order) : QObject(window), window_(window) {
        for (QWidget *w : order)
            order_.append(w);
    }
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (watched == window_ && event->type() == QEvent::WindowActivate) {
            QWidget *focus = window_->focusWidget();
            // A control that can still use the focus keeps it; the search runs only when the focus
            // is missing, on the window itself, or on a disabled or hidden control.
            if (!focus || focus == window_ || !focus->isEnabled() || !focus->isVisible()) {
                QWidget *first = nullptr;
                for (const QPointer<QWidget> &w : order_)
                    if (w && w->isEnabled() && w->isVisible() && w->focusPolicy() != Qt::NoFocus) {
                        first = w;
                        break;
                    }
                if (first)
                    first->setFocus(Qt::ActiveWindowFocusReason);
                else
                    window_->setFocus(Qt::ActiveWindowFocusReason);
            }
        }
        // The event is only observed, so the window still handles its own activation.
        return false;
    }

  private:
    QWidget *window_;
    QList<QPointer<QWidget>> order_;
};

} // namespace

void applyActivationFocusRule(QWidget *window, QList<QWidget *> tabOrder) {
    window->installEventFilter(new ActivationFocus(window, std::move(tabOrder)));
}

int showModal(QDialog &dialog) {
    QEventLoop loop;
    QObject::connect(&dialog, &QDialog::finished, &loop, &QEventLoop::quit);
    dialog.setWindowModality(Qt::ApplicationModal);
    // A dialog shown again would still hold its last result.
    dialog.setResult(0);
    dialog.show();
    // Blocks until the dialog emits finished(), while events go on being handled. The caller owns
    // the dialog and must keep it alive past this point, as its result is read next.
    loop.exec(QEventLoop::DialogExec);
    return dialog.result();
}

} // namespace controls
