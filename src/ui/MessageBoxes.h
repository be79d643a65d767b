#pragma once

class QMessageBox;

// Gives a message box the window's dark look and makes it read as it is laid
// out: its text, then its informative text, then its buttons; its icon is
// decoration. Call once its texts and buttons are set.
void styleMessageBox(QMessageBox* box);
