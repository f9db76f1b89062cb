#pragma once

#include <QColor>
#include <QDialog>
#include <QFrame>
#include <QHash>
#include <QLabel>
#include <QPalette>
#include <QPushButton>
#include <QTableWidget>

// The few controls the windows are built from that Qt has no exact match for.
namespace controls {

// The colours every window is drawn in, whatever the desktop's own scheme: the
// light grey face (clBtnFace, also the menu colour clMenu) under black window
// text, white cells, and the usual shades for frames, disabled text and the
// selection. The windows set black, red and blue texts on that face, which a dark
// scheme would make unreadable.
QPalette designPalette();
// Makes designPalette() the application's palette, for tooltips too, so that no
// desktop palette or style's standard palette reaches a window.
void useDesignPalette();

// A label that sizes itself to its caption and keeps its top-left corner.
// A caption it has shown before is drawn by the label itself, as QLabel draws
// plain text, so that a row changing at every key costs no text layout and
// allocates only for its repaint; QLabel::setText runs only for a caption seen
// for the first time.
class TLabel : public QLabel {
    Q_OBJECT
  public:
    TLabel(const QString &name, int left, int top, const QString &caption, QWidget *parent);
    QString caption() const;
    // QLabel::text() may lag behind a caption the label draws itself.
    QString text() const { return caption(); }
    void setCaption(const QString &caption);
    // From now on the label keeps its right edge (left + width) at `right`
    // whenever its caption changes, and its text is aligned to that edge.
    void setRightJustified(int right);

  protected:
    void changeEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

  private:
    // True while the caption is ours to draw: QLabel::setText was last called by
    // setCaption (not by other code), and the label shows one line of plain text
    // with no frame, margin or indent.
    bool drawsCaption() const;

    int right_ = -1;  // -1: the label keeps its left edge
    QString caption_; // what the label shows when drawsCaption()
    QString given_;   // what setCaption last handed to QLabel::setText
    // Each caption is measured once per font: a letter row that grows at every
    // key then costs no text layout (and no allocation) for its size.
    QHash<QString, QSize> sizes_;
};

// A push button that Enter clicks as well as Space.
class TButton : public QPushButton {
    Q_OBJECT
  public:
    TButton(const QString &name, const QRect &geometry, const QString &caption, QWidget *parent);

  protected:
    void keyPressEvent(QKeyEvent *event) override;
};

// A lowered box that frames a group of controls and takes no input.
class TBevel : public QFrame {
    Q_OBJECT
  public:
    TBevel(const QString &name, const QRect &geometry, QWidget *parent);
};

// A rectangle drawn with a 1-pixel outline and a fill: the outline lies on the rectangle's own border pixels, so a
// shape one pixel high or wide is a line in the outline colour.
class TShape : public QWidget {
    Q_OBJECT
  public:
    TShape(const QString &name, const QRect &geometry, QWidget *parent);
    QColor penColor() const { return pen_; }
    void setPenColor(const QColor &color);
    QColor brushColor() const { return brush_; }
    void setBrushColor(const QColor &color);

  protected:
    void paintEvent(QPaintEvent *event) override;

  private:
    QColor pen_ = Qt::black;
    QColor brush_ = Qt::white;
};

// A grid of text cells with one fixed heading row and one fixed heading column;
// cells are addressed (column, row) with row 0 and column 0 the headings. The
// current row (1 or more) is the one the player last clicked or moved to.
class TStringGrid : public QTableWidget {
    Q_OBJECT
  public:
    TStringGrid(const QString &name, int columns, int rows, QWidget *parent);

    QString cell(int column, int row) const;
    void setCell(int column, int row, const QString &text);
    int colWidth(int column) const { return columnWidth(column); }
    // At least `width`, and wide enough for every text in the column.
    void setColWidth(int column, int width);
    void setDefaultColWidth(int width);
    void setDefaultRowHeight(int height);
    int currentGridRow() const;
    void setCurrentGridRow(int row);

  signals:
    void doubleClicked();

  protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;   // Shift+F10 opens the context menu, as the Menu key does
    void keyboardSearch(const QString &) override {} // typing never jumps to a row

  private:
    static constexpr int CellTextMargin = 4; // 2 pixels before the text, and room after it
    QTableWidgetItem *item(int column, int row) const;
    int fittingWidth(const QString &text) const;
};

// The bytes a key press types, as the window's character handler receives them:
// code page 932 bytes of the produced text, Enter as 13, Backspace 8, Escape 27.
// Keys that produce no character (modifiers, arrows, function keys, Tab,
// Delete) give nothing, and so does any chord with Alt or the logo key. Ctrl
// with a key gives a control character: Ctrl+A to Ctrl+Z 1 to 26, Ctrl+@ and
// Ctrl+[ \ ] ^ _ 0 and 27 to 31, Ctrl+Enter 10, Ctrl+Backspace 127, Ctrl+Space
// 32, Ctrl+Escape 27; other Ctrl chords give nothing. A character composed with
// AltGr types, even where AltGr arrives as Ctrl+Alt. A plain ASCII key
// allocates nothing.
struct TypedBytes {
    char bytes[8] = {};
    int count = 0;
};
TypedBytes typedBytes(const QKeyEvent *event);

// Disables or enables a control. Disabling the control that has the focus leaves
// the focus with its window itself, not with the next control.
void setControlEnabled(QWidget *control, bool enabled);

// A window activated while no control of it has the focus gives the focus to its
// first enabled control in tab order, or keeps it itself when none is enabled.
void applyActivationFocusRule(QWidget *window, QList<QWidget *> tabOrder);

// Shows a dialog modally (the other windows of the program take no input) until it
// closes, and returns its result. The loop lives in this call, unlike
// QDialog::exec's, so a dialog that an exception leaves shown can still be destroyed.
int showModal(QDialog &dialog);

} // namespace controls
