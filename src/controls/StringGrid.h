#pragma once

#include <QString>
#include <QTableWidget>

namespace controls {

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

} // namespace controls
