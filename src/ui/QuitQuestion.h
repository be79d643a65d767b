#pragma once

class QMessageBox;
class QWidget;

// The question the window asks when it is closed during an install. Window
// modal and not yet shown; its buttons are named "quitAfterStepButton" and
// "keepInstallingButton", "Keep Installing" being the default and the answer
// of Escape.
QMessageBox* makeQuitWhileInstallingQuestion(QWidget* window);
