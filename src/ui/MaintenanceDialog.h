#pragma once

#include "core/InstallerModel.h"

#include <QDialog>

#include <functional>

class LogView;
class QLabel;
class VNButton;
class VNToggle;

// Checks and removes installed components: the three components with their
// installed state and a tick each, "Verify" and "Remove…" for the ticked
// ones, and the lines that the last operation logged. The work runs on the
// background queue with the model busy, so the window stays responsive and
// the wizard cannot start an install meanwhile.
class MaintenanceDialog : public QDialog {
    Q_OBJECT

public:
    explicit MaintenanceDialog(InstallerModel& model, QWidget* parent = nullptr);

    // Whether the dialog may be opened: not while an install or anything else runs.
    static bool available(const InstallerModel& model);

    // Asks the user to confirm a removal, the question naming what goes.
    // A message box by default; tests give their own answer.
    using Confirmation = std::function<bool(const QString& question)>;
    void setConfirmation(Confirmation confirm) { m_confirm = std::move(confirm); }

    // The question "Remove…" asks before removing those components.
    static QString removalQuestion(const InstallerModel& model, const QList<Step>& components);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    enum class Operation { verify, remove };

    QList<Step> tickedComponents() const;
    void start(Operation operation);
    void modelChanged(InstallerModel::Field field);
    void showStates();
    void showButtons();

    InstallerModel& m_model;
    std::array<VNToggle*, 3> m_toggles{};
    std::array<QLabel*, 3> m_states{};
    VNButton* m_verify = nullptr;
    VNButton* m_remove = nullptr;
    VNButton* m_close = nullptr;
    LogView* m_results = nullptr;
    // Where the running operation's lines begin in the model's log; -1 for none yet.
    qsizetype m_firstResultLine = -1;
    bool m_running = false;
    Confirmation m_confirm;
};
