/*
 * Holds the one model of the process, built on first use, and makes windows over it.
 */
#include "QuorvinApp.h"

#include "FileDialogFolderPanel.h"
#include "WizardView.h"
#include "core/InstallerModel.h"

#include <QApplication>

QuorvinApp::QuorvinApp(QObject* parent)
    : QObject(parent) {}

QuorvinApp::~QuorvinApp() = default;

InstallerModel& QuorvinApp::model() {
    if (!m_model) {
        // The process environment gets a file-dialog folder panel before the model takes ownership
        // of it.
        InstallerEnvironment environment = InstallerEnvironment::forProcess();
        environment.folderPanel = std::make_unique<FileDialogFolderPanel>();
        m_model = std::make_unique<InstallerModel>(std::move(environment));
    }
    return *m_model;
}

WizardView* QuorvinApp::makeWindow() {
    auto* window = new WizardView(model());
    window->setAttribute(Qt::WA_DeleteOnClose);
    // Closing any window ends the whole application.
    connect(window, &WizardView::closeRequested, qApp, &QApplication::quit);
    return window;
}

void QuorvinApp::bringToFront(QWidget& window) {
    // Clearing the minimised bit while adding active restores a minimised window before it is
    // raised.
    window.setWindowState((window.windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    window.show();
    window.raise();
    window.activateWindow();
}
