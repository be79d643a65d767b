#pragma once

#include "core/InstallerModel.h"

#include <QDialog>
#include <QPointer>

#include <array>
#include <functional>

class Announcer;
class LogView;
class QLabel;
class VNButton;
class VNToggle;

// Checks, repairs and removes installed components. It finds the folders
// itself, as the headless commands do: the folders chosen in the wizard, and
// where one is not chosen yet, the remembered one, without changing what the
// wizard's pages show. Each component shows its installed state, and after
// "Verify" its verdict; "Repair" installs again exactly the components found
// damaged, through the wizard's own install steps, and verifies them again;
// "Remove…" removes the ticked ones (the two Vantelo plugins unless the user
// ticks XPPython3, on which other Python plugins depend). The work runs on
// the background queue with the model busy, so the window stays responsive
// and the wizard cannot start an install meanwhile. Results are written into
// the dialog and the log, and read out by screen readers.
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
    static QString removalQuestion(const ComponentFolders& folders, const QList<Step>& components);

    // The folders the dialog works on.
    const ComponentFolders& folders() const { return m_folders; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    enum class Operation { verify, repair, remove };
    static constexpr std::size_t componentCount = 3;

    // What an operation found, handed from the background queue.
    struct Outcome {
        // The components the operation acted on, and their new verdicts:
        // none for one that was removed.
        std::array<bool, componentCount> touched{};
        std::array<std::optional<ComponentCheck>, componentCount> checks;
        InstalledVersions versions;
        QStringList announcement;
    };

    bool folderKnown(Step component) const;
    QList<Step> tickedComponents() const;
    QList<Step> damagedComponents() const;
    void start(Operation operation, VNButton* from);
    // Runs on the background queue.
    static Outcome perform(InstallerModel& model, Operation operation, const QList<Step>& chosen,
                           const ComponentFolders& folders);
    void finish(const Outcome& outcome);
    void modelChanged(InstallerModel::Field field);
    void showStates();
    void showButtons();

    InstallerModel& m_model;
    const ComponentFolders m_folders;
    InstalledVersions m_versions;
    std::array<std::optional<ComponentCheck>, componentCount> m_checks;
    std::array<VNToggle*, componentCount> m_toggles{};
    std::array<QLabel*, componentCount> m_states{};
    VNButton* m_verify = nullptr;
    VNButton* m_repair = nullptr;
    VNButton* m_remove = nullptr;
    VNButton* m_close = nullptr;
    LogView* m_results = nullptr;
    Announcer* m_announcer = nullptr;
    // Where the running operation's lines begin in the model's log; -1 for none yet.
    qsizetype m_firstResultLine = -1;
    bool m_running = false;
    // The button that started the running operation: the keyboard returns to it.
    QPointer<VNButton> m_startedFrom;
    Confirmation m_confirm;
};
