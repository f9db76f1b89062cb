#include "InputDialog.h"

#include "Fonts.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace platform {

InputDialog::InputDialog(QWidget *owner, const QString &caption, const QString &prompt, const QString &initial)
    : QDialog(owner), edit_(new QLineEdit(this)) {
    setObjectName(QStringLiteral("InputDialog"));
    setWindowTitle(caption);
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFont(controls::uiFont(12));

    auto *label = new QLabel(prompt, this);
    label->setObjectName(QStringLiteral("Prompt"));
    label->setTextFormat(Qt::PlainText);
    edit_->setObjectName(QStringLiteral("Edit"));
    // Assistive technology reads the prompt as the field's name.
    label->setBuddy(edit_);
    edit_->setAccessibleName(prompt);
    edit_->setMaxLength(MaxLength);
    edit_->setText(initial);
    edit_->selectAll();
    edit_->setMinimumWidth(std::max(240, label->sizeHint().width()));

    auto *buttons = new QDialogButtonBox(this);
    QPushButton *ok = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    QPushButton *cancel = buttons->addButton(tr("キャンセル"), QDialogButtonBox::RejectRole);
    ok->setObjectName(QStringLiteral("OK"));
    cancel->setObjectName(QStringLiteral("Cancel"));
    ok->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(label);
    layout->addWidget(edit_);
    layout->addSpacing(4);
    layout->addWidget(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    edit_->setFocus();
}

QString InputDialog::text() const { return edit_->text(); }

bool InputDialog::ask(QWidget *owner, const QString &caption, const QString &prompt, QString &value) {
    InputDialog dialog(owner, caption, prompt, value);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    value = dialog.text();
    return true;
}

} // namespace platform
