/*
 * A dialog that verifies, repairs or removes the three installable components. It reads the
 * folders and installed versions once on creation and shows one toggle and one state label per
 * component in a card. start picks the components, asks before removing, marks the model busy and
 * runs perform on the model's background queue. The outcome comes back on the main queue to
 * finish, which stores the new checks and versions and announces a summary. Log and busy changes
 * arrive through modelChanged, which feeds the results view and the buttons; m_toggles, m_states
 * and m_checks are indexed in the order of components.
 */
#include "MaintenanceDialog.h"

#include "Accessibility.h"
#include "Buttons.h"
#include "GlassCard.h"
#include "MessageBoxes.h"
#include "ProgressPage.h"
#include "Theme.h"
#include "WizardPage.h"

#include "core/FileOps.h"
#include "core/InstalledStatus.h"
#include "core/InstallerError.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QTextEdit>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// This order is fixed: indexOf, the row arrays and Outcome's arrays all rely on it.
const std::array<Step, 3> components{Step::installXPPython, Step::installPI, Step::installTP};

std::size_t indexOf(Step component) {
    // Any step other than the first two maps to 2, the index of installTP.
    return component == Step::installXPPython ? 0 : component == Step::installPI ? 1 : 2;
}

QString componentKey(Step component) {
    switch (component) {
    case Step::installXPPython:
        return u"xppython3"_s;
    case Step::installPI:
        return u"pi"_s;
    default:
        return u"tp"_s;
    }
}

const std::optional<QString>& folderOf(const ComponentFolders& folders, Step component) {
    // installTP lives in the Touch Portal folder; XPPython3 and PI both live in the X-Plane
    // folder.
    return component == Step::installTP ? folders.touchPortal : folders.xplane;
}

QString unknownFolderText(Step component) {
    return component == Step::installTP ? u"Touch Portal folder not known"_s
                                        : u"X\u2011Plane folder not known"_s;
}

// The folder a component is installed in, as the question names it.
QString componentLocation(const ComponentFolders& folders, Step component) {
    const std::optional<QString>& folder = folderOf(folders, component);
    if (!folder)
        return unknownFolderText(component);
    if (component == Step::installTP)
        return shownPath(*folder);
    // For example, an X-Plane folder /X gives /X/Resources/plugins/XPPython3 for XPPython3 and
    // /X/Resources/plugins/PythonPlugins for PI, each passed through shownPath.
    return shownPath(*folder + (component == Step::installXPPython
                                    ? u"/Resources/plugins/XPPython3"_s
                                    : u"/Resources/plugins/PythonPlugins"_s));
}

} // namespace

MaintenanceDialog::MaintenanceDialog(InstallerModel& model, QWidget* parent)
    : QDialog(parent)
    , m_model(model)
    , m_folders(model.findFolders())
    , m_versions(model.readInstalledVersions(m_folders)) {
    setObjectName(u"maintenanceDialog"_s);
    setWindowTitle(u"Maintenance"_s);
    setAccessibleName(u"Maintenance"_s);
    setPalette(VNTheme::palette());
    setMinimumSize(560, 460);
    // Cancel is both the default and the Escape button, so only a click on Remove returns true;
    // closing the box any other way declines.
    m_confirm = [this](const QString& question) {
        QMessageBox box(QMessageBox::Warning, u"Remove"_s, question, QMessageBox::NoButton, this);
        box.setObjectName(u"removeQuestion"_s);
        QPushButton* remove = box.addButton(u"Remove"_s, QMessageBox::DestructiveRole);
        remove->setObjectName(u"removeButton"_s);
        QPushButton* cancel = box.addButton(QMessageBox::Cancel);
        box.setDefaultButton(cancel);
        box.setEscapeButton(cancel);
        styleMessageBox(&box);
        box.exec();
        return box.clickedButton() == remove;
    };

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(12);
    QLabel* title = makeLabel(u"Maintenance"_s, VNTextStyle::windowTitle, VNTheme::primary(),
                              u"maintenanceTitle"_s, this);
    showAsHeading(title);
    column->addWidget(title);
    column->addWidget(makeLabel(u"Verify compares the installed components with this installer's "
                                u"files, and Repair installs again what differs. Remove\u2026 "
                                u"removes the ticked components."_s,
                                VNTextStyle::caption, VNTheme::secondary(),
                                u"maintenanceSubtitle"_s, this, true));

    auto* rows = new QWidget;
    auto* rowsLayout = new QVBoxLayout(rows);
    rowsLayout->setContentsMargins(0, 0, 0, 0);
    rowsLayout->setSpacing(10);
    for (std::size_t i = 0; i < components.size(); ++i) {
        const Step component = components[i];
        auto* row = new QHBoxLayout;
        auto* toggle = new VNToggle(componentTitle(component), rows);
        toggle->setObjectName(u"maintenanceToggle_"_s + componentKey(component));
        toggle->setAccessibleName(componentTitle(component));
        // XPPython3 stays unless asked for: other Python plugins rely on it.
        toggle->setChecked(component != Step::installXPPython && folderKnown(component));
        // Ticking or unticking changes whether Remove… is enabled.
        connect(toggle, &QAbstractButton::toggled, this, [this] { showButtons(); });
        row->addWidget(toggle, 1);
        QLabel* state = makeLabel(QString(), VNTextStyle::caption, VNTheme::secondary(),
                                  u"maintenanceState_"_s + componentKey(component), rows);
        // Read as part of its check box.
        hideFromAssistiveTechnology(state);
        row->addWidget(state);
        rowsLayout->addLayout(row);
        m_toggles[i] = toggle;
        m_states[i] = state;
    }
    auto* card = new GlassCard(rows, u"Components"_s, this);
    card->setObjectName(u"maintenanceCard"_s);
    column->addWidget(card);

    m_results = new LogView(this);
    m_results->setObjectName(u"maintenanceResults"_s);
    m_results->textView()->setAccessibleName(u"Maintenance results"_s);
    column->addWidget(m_results, 1);

    auto* buttons = new QHBoxLayout;
    m_verify = new VNButton(u"Verify"_s, VNPrimaryButtonStyle(), this);
    m_verify->setObjectName(u"maintenanceVerify"_s);
    m_verify->setAccessibleName(u"Verify"_s);
    m_verify->setAccessibleDescription(u"Compare the installed components with this installer's "
                                       u"files"_s);
    m_verify->setDefault(true);
    m_repair = new VNButton(u"Repair"_s, VNSecondaryButtonStyle(), this);
    m_repair->setObjectName(u"maintenanceRepair"_s);
    m_repair->setAccessibleName(u"Repair"_s);
    m_repair->setAccessibleDescription(u"Install again the components that differ"_s);
    m_remove = new VNButton(u"Remove\u2026"_s, VNSecondaryButtonStyle(), this);
    m_remove->setObjectName(u"maintenanceRemove"_s);
    m_remove->setAccessibleName(u"Remove\u2026"_s);
    m_remove->setAccessibleDescription(u"Remove the ticked components"_s);
    m_close = new VNButton(u"Close"_s, VNSecondaryButtonStyle(), this);
    m_close->setObjectName(u"maintenanceClose"_s);
    m_close->setAccessibleName(u"Close"_s);
    buttons->addWidget(m_verify);
    buttons->addWidget(m_repair);
    buttons->addWidget(m_remove);
    buttons->addStretch(1);
    buttons->addWidget(m_close);
    column->addLayout(buttons);
    m_announcer = new Announcer(this);

    connect(m_verify, &QPushButton::clicked, this, [this] { start(Operation::verify, m_verify); });
    connect(m_repair, &QPushButton::clicked, this, [this] { start(Operation::repair, m_repair); });
    connect(m_remove, &QPushButton::clicked, this, [this] { start(Operation::remove, m_remove); });
    connect(m_close, &QPushButton::clicked, this, &QDialog::reject);
    connect(&m_model, &InstallerModel::changed, this, &MaintenanceDialog::modelChanged);
    showStates();
    showButtons();
}

bool MaintenanceDialog::available(const InstallerModel& model) {
    const Step step = model.currentStep();
    // Maintenance is offered only while the model is idle and not on one of the three install
    // steps.
    const bool installing =
        step == Step::installXPPython || step == Step::installPI || step == Step::installTP;
    return !model.isBusy() && !installing;
}

QString MaintenanceDialog::removalQuestion(const ComponentFolders& folders,
                                           const QList<Step>& chosen) {
    QString question = u"These will be removed:\n"_s;
    // Adds one bullet per chosen component, naming its title and its location as componentLocation
    // builds it.
    for (const Step component : chosen)
        question += u"\n\u2022 %1 from %2"_s.arg(componentTitle(component),
                                                 componentLocation(folders, component));
    if (chosen.contains(Step::installXPPython))
        question += u"\n\nOther Python plugins that rely on XPPython3 stop loading too."_s;
    return question;
}

bool MaintenanceDialog::folderKnown(Step component) const {
    return folderOf(m_folders, component).has_value();
}

QList<Step> MaintenanceDialog::tickedComponents() const {
    QList<Step> ticked;
    for (std::size_t i = 0; i < components.size(); ++i) {
        // Only ticked rows with a known folder count.
        if (m_toggles[i]->isChecked() && folderKnown(components[i]))
            ticked.append(components[i]);
    }
    return ticked;
}

QList<Step> MaintenanceDialog::damagedComponents() const {
    QList<Step> damaged;
    for (std::size_t i = 0; i < components.size(); ++i) {
        // A component with no stored check is not counted as damaged.
        if (m_checks[i] && isDamaged(*m_checks[i]))
            damaged.append(components[i]);
    }
    return damaged;
}

void MaintenanceDialog::start(Operation operation, VNButton* from) {
    // Ignores presses while this dialog's own run, or any other busy work of the model, is going
    // on.
    if (m_running || m_model.isBusy())
        return;
    QList<Step> chosen;
    switch (operation) {
    case Operation::verify:
        // Verify takes every component whose folder is known, ticked or not.
        for (const Step component : components) {
            if (folderKnown(component))
                chosen.append(component);
        }
        break;
    case Operation::repair:
        chosen = damagedComponents();
        break;
    case Operation::remove:
        chosen = tickedComponents();
        break;
    }
    // With nothing to do, no busy flag is set and the results view is left as it was.
    if (chosen.isEmpty())
        return;
    // The question comes before anything changes; declining leaves the dialog as it was.
    if (operation == Operation::remove && !m_confirm(removalQuestion(m_folders, chosen)))
        return;

    m_running = true;
    m_startedFrom = from;
    // Log lines from this index onward belong to this run, and modelChanged shows only those.
    m_firstResultLine = m_model.log().size();
    m_results->rebuild({});
    // With the model busy and m_running set, the showButtons call below disables every action.
    m_model.setIsBusy(true);
    InstallerModel* model = &m_model;
    const QPointer<MaintenanceDialog> dialog(this);
    // The model outlives its queues' background work: it waits for it when it
    // goes. The dialog may be closed meanwhile; the model is told all the same.
    model->queues().postBackground([model, dialog, operation, chosen, folders = m_folders] {
        const Outcome outcome = perform(*model, operation, chosen, folders);
        model->queues().postMain([model, dialog, outcome] {
            if (dialog)
                dialog->finish(outcome);
            // Busy is cleared whether or not the dialog still exists.
            model->setIsBusy(false);
        });
    });
    showButtons();
}

MaintenanceDialog::Outcome MaintenanceDialog::perform(InstallerModel& model, Operation operation,
                                                      const QList<Step>& chosen,
                                                      const ComponentFolders& folders) {
    Outcome outcome;
    for (const Step component : chosen) {
        const std::size_t index = indexOf(component);
        const QString title = componentTitle(component);
        // Marked as touched up front; the branches below clear it where the earlier verdict should
        // stay.
        outcome.touched[index] = true;
        try {
            if (operation == Operation::remove) {
                const bool removed = model.removeComponent(component, folders);
                outcome.announcement.append(removed ? u"%1 removed"_s.arg(title)
                                                    : u"%1 was not installed"_s.arg(title));
                // A removal records no check for this index, and touched stays true, so finish
                // copies that empty entry over the earlier one.
                continue;
            }
            if (operation == Operation::repair) {
                if (const std::optional<QString> failure =
                        model.repairComponent(component, folders)) {
                    outcome.touched[index] = false; // the verdict found before still holds
                    outcome.announcement.append(
                        u"%1 could not be repaired: %2"_s.arg(title, *failure));
                    break; // as an install run, the first failure ends it
                }
            }
            // Verify and a successful repair both end with a fresh check, so a repair reports its
            // new verdict.
            const ComponentCheck check = model.verifyComponent(component, folders);
            outcome.checks[index] = check;
            outcome.announcement.append(checkSummary(component, check));
        } catch (const InstallerError& error) {
            // Logged by the removal itself; the check names the component here.
            if (operation != Operation::remove)
                model.logLine(u"\u274C %1: %2"_s.arg(title, error.message()));
            // After a failed check or repair the earlier verdict stays; after a failed removal the
            // stored check is replaced.
            outcome.touched[index] = operation == Operation::remove;
            outcome.announcement.append(u"%1: %2"_s.arg(title, error.message()));
            if (operation == Operation::remove)
                break; // the rest waits for another try
        }
    }
    // Versions are read again after every run, whatever succeeded, so the state labels show what
    // the run left behind.
    outcome.versions = model.readInstalledVersions(folders);
    return outcome;
}

void MaintenanceDialog::finish(const Outcome& outcome) {
    for (std::size_t i = 0; i < components.size(); ++i) {
        // Only touched indexes take the new check; the others keep theirs.
        if (outcome.touched[i])
            m_checks[i] = outcome.checks[i];
    }
    m_versions = outcome.versions;
    // finish runs in the same queued call just before the model's busy flag is cleared.
    m_running = false;
    showStates();
    // Once the keyboard is back on its button, so that what a screen reader
    // says on its arrival does not cut the result short.
    QMetaObject::invokeMethod(
        m_announcer,
        [announcer = m_announcer, text = outcome.announcement.join(u'\n')] {
            announcer->announce(text);
        },
        Qt::QueuedConnection);
}

void MaintenanceDialog::modelChanged(InstallerModel::Field field) {
    using Field = InstallerModel::Field;
    switch (field) {
    case Field::log:
        // Lines are shown only once a run has set a non-negative start index, and then only from
        // that index on.
        if (m_firstResultLine >= 0)
            m_results->showLines(m_model.log().mid(m_firstResultLine));
        break;
    case Field::isBusy:
        // An idle model also clears m_running, so the buttons follow the model's flag.
        if (!m_model.isBusy())
            m_running = false;
        showButtons();
        break;
    default:
        break;
    }
}

void MaintenanceDialog::showStates() {
    const QList<StatusRow> rows = installedStatusRows(m_versions);
    for (std::size_t i = 0; i < components.size(); ++i) {
        const Step component = components[i];
        QString state;
        // Priority: an unknown folder first, then the last check's verdict, then the installed
        // version. Row i of rows is read for component i.
        if (!folderKnown(component))
            state = unknownFolderText(component);
        else if (m_checks[i])
            state = checkVerdict(*m_checks[i]);
        else
            state = installedStatusText(rows.at(static_cast<qsizetype>(i)).version);
        m_states[i]->setText(state);
        m_toggles[i]->setAccessibleDescription(state);
    }
}

void MaintenanceDialog::showButtons() {
    const bool idle = !m_running && !m_model.isBusy();
    bool anyFolder = false;
    for (std::size_t i = 0; i < components.size(); ++i) {
        const bool known = folderKnown(components[i]);
        anyFolder = anyFolder || known;
        // Toggles of rows with an unknown folder stay disabled.
        setEnabledKeepingFocus(m_toggles[i], idle && known);
    }
    setEnabledKeepingFocus(m_verify, idle && anyFolder);
    setEnabledKeepingFocus(m_repair, idle && !damagedComponents().isEmpty());
    setEnabledKeepingFocus(m_remove, idle && !tickedComponents().isEmpty());

    // The keyboard waited on the dialog while the operation ran: back to
    // the button that started it, ready for another press.
    QWidget* focus = focusWidget();
    // Only when the focus is nowhere or on the dialog itself; focus the user placed elsewhere is
    // kept.
    if (idle && (!focus || focus == this)) {
        // The order of preference is the button that started the run, then Verify, then Close;
        // null or disabled buttons are skipped.
        for (VNButton* next : {m_startedFrom.data(), m_verify, m_close}) {
            if (next && next->isEnabled()) {
                next->setFocus(Qt::OtherFocusReason);
                break;
            }
        }
    }
}

void MaintenanceDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // The keyboard starts on Verify, with its focus ring shown.
    setAttribute(Qt::WA_KeyboardFocusChange);
    // If no folder is known, Verify is disabled, so the keyboard starts on Close instead.
    if (m_verify->isEnabled())
        m_verify->setFocus(Qt::OtherFocusReason);
    else
        m_close->setFocus(Qt::OtherFocusReason);
}

void MaintenanceDialog::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // Fills the whole dialog with the theme's background gradient, sized to its rectangle.
    painter.fillRect(rect(), VNTheme::bgGradient(QRectF(rect())));
}
