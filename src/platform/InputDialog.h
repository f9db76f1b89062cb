#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;

namespace platform {

// The one-line question box: a prompt, an edit of at most 255 characters, OK as
// the default button and Cancel; Esc and the close box count as Cancel.
class InputDialog : public QDialog {
    Q_OBJECT
  public:
    static constexpr int MaxLength = 255;

    InputDialog(QWidget *owner, const QString &caption, const QString &prompt, const QString &initial);
    QString text() const;

    // true and the answer in `value` after OK; `value` untouched otherwise.
    static bool ask(QWidget *owner, const QString &caption, const QString &prompt, QString &value);

  private:
    QLineEdit *edit_;
};

} // namespace platform
