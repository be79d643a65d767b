/*
 * Builds the question asked when the window is closed during an install, parented to that window
 * so that window-modal blocks only it. "Quit After This Step" takes the destructive role, and
 * "Keep Installing" is both the default and the escape button, so Enter and Escape keep the
 * install going. The box deletes itself once closed.
 */
#include "QuitQuestion.h"

#include "MessageBoxes.h"

#include <QMessageBox>
#include <QPushButton>

using namespace Qt::StringLiterals;

QMessageBox* makeQuitWhileInstallingQuestion(QWidget* window) {
    auto* question = new QMessageBox(window);
    question->setObjectName(u"quitQuestion"_s);
    question->setWindowModality(Qt::WindowModal);
    question->setIcon(QMessageBox::Warning);
    question->setWindowTitle(u"Quit Quorvin?"_s);
    question->setText(u"An installation is in progress."_s);
    question->setInformativeText(
        u"If you quit now, the current step finishes first and the remaining steps are "
        u"skipped. The log lists what was not installed."_s);
    QPushButton* quit =
        question->addButton(u"Quit After This Step"_s, QMessageBox::DestructiveRole);
    quit->setObjectName(u"quitAfterStepButton"_s);
    QPushButton* keep = question->addButton(u"Keep Installing"_s, QMessageBox::RejectRole);
    keep->setObjectName(u"keepInstallingButton"_s);
    question->setDefaultButton(keep);
    question->setEscapeButton(keep);
    question->setAttribute(Qt::WA_DeleteOnClose);
    // Last, because styling needs the texts and buttons already set.
    styleMessageBox(question);
    return question;
}
