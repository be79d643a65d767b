#pragma once

#include <QObject>

#include <memory>

class InstallerModel;
class QWidget;
class WizardView;

// The application entry: one model for the whole process, created when the
// first window is built, and shown by every window.
class QuorvinApp : public QObject {
    Q_OBJECT

public:
    explicit QuorvinApp(QObject* parent = nullptr);
    ~QuorvinApp() override;

    // The shared model; created on first use from the running process.
    InstallerModel& model();
    // A new window over the shared model. "Close" in it ends the application.
    // The window deletes itself when closed.
    WizardView* makeWindow();

    // Shows the window, restored if minimised, raised above the others and active.
    static void bringToFront(QWidget& window);

private:
    std::unique_ptr<InstallerModel> m_model;
};
