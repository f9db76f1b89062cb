/*
 * Shows a dialog, waits in a local event loop for its finished signal, and returns the dialog's
 * result.
 */
#include "Modal.h"

#include <QDialog>
#include <QEventLoop>

namespace controls {

int showModal(QDialog &dialog) {
    QEventLoop loop;
    QObject::connect(&dialog, &QDialog::finished, &loop, &QEventLoop::quit);
    dialog.setWindowModality(Qt::ApplicationModal);
    dialog.setResult(0);
    dialog.show();
    loop.exec(QEventLoop::DialogExec);
    return dialog.result();
}

} // namespace controls
