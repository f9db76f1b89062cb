#pragma once

class QDialog;

namespace controls {

// Shows a dialog modally (the other windows of the program take no input) until it
// closes, and returns its result. The loop lives in this call, unlike
// QDialog::exec's, so a dialog that an exception leaves shown can still be destroyed.
int showModal(QDialog &dialog);

} // namespace controls
