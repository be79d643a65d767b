#include "QuorvinApp.h"

#include "WizardView.h"
#include "core/InstallerModel.h"

#include <QApplication>

QuorvinApp::QuorvinApp(QObject* parent)
    : QObject(parent) {}

QuorvinApp::~QuorvinApp() = default;

InstallerModel& QuorvinApp::model() {
    if (!m_model)
        m_model = std::make_unique<InstallerModel>(InstallerEnvironment::forProcess());
    return *m_model;
}

WizardView* QuorvinApp::makeWindow() {
    auto* window = new WizardView(model());
    window->setAttribute(Qt::WA_DeleteOnClose);
    connect(window, &WizardView::closeRequested, qApp, &QApplication::quit);
    return window;
}
