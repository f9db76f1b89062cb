#include "InputDialog.h"

#include "InputMethodHint.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPluginLoader>
#include <QPushButton>
#include <QVBoxLayout>

namespace platform {
namespace {

// The keys of the input method modules Qt can load, read from the modules'
// metadata without loading them; the set does not change while the game runs.
const QStringList &inputMethodModules() {
    static const QStringList keys = [] {
        QStringList out;
        for (const QString &path : QCoreApplication::libraryPaths()) {
            const QDir dir(path + QStringLiteral("/platforminputcontexts"));
            for (const QString &file : dir.entryList(QDir::Files)) {
                const QJsonObject meta = QPluginLoader(dir.filePath(file)).metaData();
                for (const QJsonValue &key :
                     meta.value(QLatin1String("MetaData")).toObject().value(QLatin1String("Keys")).toArray())
                    out << key.toString().toLower();
            }
        }
        return out;
    }();
    return keys;
}

QString inputMethodHint() {
    const inputmethod::Desktop desktop{qEnvironmentVariable("QT_IM_MODULE"), qEnvironmentVariable("XMODIFIERS"),
                                       qEnvironmentVariable("GTK_IM_MODULE"), QGuiApplication::platformName(),
                                       inputMethodModules()};
    return inputmethod::hint(desktop);
}

} // namespace

InputDialog::InputDialog(QWidget *owner, const QString &caption, const QString &prompt, const QString &initial)
    : QDialog(owner), edit_(new QLineEdit(this)) {
    setObjectName(QStringLiteral("InputDialog"));
    setWindowTitle(caption);
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    // No font of its own: the application's, which the game sets to its face, as
    // the message boxes have it.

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
    edit_->setToolTip(inputMethodHint());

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

QString InputDialog::text() const {
    return edit_->text();
}

bool InputDialog::ask(QWidget *owner, const QString &caption, const QString &prompt, QString &value) {
    InputDialog dialog(owner, caption, prompt, value);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    value = dialog.text();
    return true;
}

} // namespace platform
