#include "OneWindow.h"

#include "SingleWindow.h"

#include "ui/QuorvinApp.h"
#include "ui/WizardView.h"

#include <QPointer>

void serveAsTheOneWindow(SingleWindow& claim, WizardView& window) {
    QObject::connect(&claim, &SingleWindow::activationRequested, &window,
                     [&window] { QuorvinApp::bringToFront(window); });
    // A later launch's choice of components goes to this window while it
    // can still take it.
    const QPointer<WizardView> shown(&window);
    claim.setModeHandler([shown](Mode chosen) { return shown && shown->takeMode(chosen); });
    QObject::connect(&window, &WizardView::leaving, &claim, &SingleWindow::release);
}
