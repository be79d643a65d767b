#include "OneWindow.h"

#include "SingleWindow.h"

#include "ui/QuorvinApp.h"
#include "ui/WizardView.h"

void serveAsTheOneWindow(SingleWindow& claim, WizardView& window) {
    QObject::connect(&claim, &SingleWindow::activationRequested, &window,
                     [&window] { QuorvinApp::bringToFront(window); });
    QObject::connect(&window, &WizardView::leaving, &claim, &SingleWindow::release);
}
