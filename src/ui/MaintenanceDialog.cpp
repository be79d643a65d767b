#include "MaintenanceDialog.h"

#include "Buttons.h"
#include "GlassCard.h"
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
#include <QTextEdit>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

const std::array<Step, 3> components{Step::installXPPython, Step::installPI, Step::installTP};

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

// The folder a component is installed in, as the question names it.
QString componentLocation(const InstallerModel& model, Step component) {
    const QString unknown = u"its folder is not set"_s;
    if (component == Step::installTP)
        return model.touchPortalPlugins() ? shownPath(*model.touchPortalPlugins()) : unknown;
    const std::optional<QString> xplane = model.xplanePath();
    if (!xplane)
        return unknown;
    return shownPath(*xplane + (component == Step::installXPPython
                                    ? u"/Resources/plugins/XPPython3"_s
                                    : u"/Resources/plugins/PythonPlugins"_s));
}

} // namespace

MaintenanceDialog::MaintenanceDialog(InstallerModel& model, QWidget* parent)
    : QDialog(parent)
    , m_model(model) {
    setObjectName(u"maintenanceDialog"_s);
    setWindowTitle(u"Maintenance"_s);
    setAccessibleName(u"Maintenance"_s);
    setPalette(VNTheme::palette());
    setMinimumSize(560, 460);
    m_confirm = [this](const QString& question) {
        return QMessageBox::question(this, u"Remove"_s, question,
                                     QMessageBox::Yes | QMessageBox::Cancel,
                                     QMessageBox::Cancel) == QMessageBox::Yes;
    };

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(12);
    column->addWidget(makeLabel(u"Maintenance"_s, VNTextStyle::windowTitle, VNTheme::primary(),
                                u"maintenanceTitle"_s, this));
    column->addWidget(makeLabel(u"Check the installed components against this installer's "
                                u"files, or remove them."_s,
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
        toggle->setChecked(true);
        connect(toggle, &QAbstractButton::toggled, this, [this] { showButtons(); });
        row->addWidget(toggle, 1);
        QLabel* state = makeLabel(QString(), VNTextStyle::caption, VNTheme::secondary(),
                                  u"maintenanceState_"_s + componentKey(component), rows);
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
    m_verify->setAccessibleName(u"Verify the ticked components"_s);
    m_remove = new VNButton(u"Remove\u2026"_s, VNSecondaryButtonStyle(), this);
    m_remove->setObjectName(u"maintenanceRemove"_s);
    m_remove->setAccessibleName(u"Remove the ticked components"_s);
    m_close = new VNButton(u"Close"_s, VNSecondaryButtonStyle(), this);
    m_close->setObjectName(u"maintenanceClose"_s);
    m_close->setAccessibleName(u"Close"_s);
    buttons->addWidget(m_verify);
    buttons->addWidget(m_remove);
    buttons->addStretch(1);
    buttons->addWidget(m_close);
    column->addLayout(buttons);

    connect(m_verify, &QPushButton::clicked, this, [this] { start(Operation::verify); });
    connect(m_remove, &QPushButton::clicked, this, [this] { start(Operation::remove); });
    connect(m_close, &QPushButton::clicked, this, &QDialog::reject);
    connect(&m_model, &InstallerModel::changed, this, &MaintenanceDialog::modelChanged);
    showStates();
    showButtons();
}

bool MaintenanceDialog::available(const InstallerModel& model) {
    const Step step = model.currentStep();
    const bool installing =
        step == Step::installXPPython || step == Step::installPI || step == Step::installTP;
    return !model.isBusy() && !installing;
}

QString MaintenanceDialog::removalQuestion(const InstallerModel& model, const QList<Step>& chosen) {
    QString question = u"These will be removed:\n"_s;
    for (const Step component : chosen)
        question += u"\n\u2022 %1 from %2"_s.arg(componentTitle(component),
                                                 componentLocation(model, component));
    if (chosen.contains(Step::installXPPython))
        question += u"\n\nOther Python plugins that rely on XPPython3 stop loading too."_s;
    return question;
}

QList<Step> MaintenanceDialog::tickedComponents() const {
    QList<Step> ticked;
    for (std::size_t i = 0; i < components.size(); ++i) {
        if (m_toggles[i]->isChecked())
            ticked.append(components[i]);
    }
    return ticked;
}

void MaintenanceDialog::start(Operation operation) {
    const QList<Step> chosen = tickedComponents();
    if (chosen.isEmpty() || m_running || m_model.isBusy())
        return;
    if (operation == Operation::remove && !m_confirm(removalQuestion(m_model, chosen)))
        return;

    m_running = true;
    m_firstResultLine = m_model.log().size();
    m_results->rebuild({});
    m_model.setIsBusy(true);
    InstallerModel* model = &m_model;
    // The model outlives its queues' background work: it waits for it when it goes.
    model->queues().postBackground([model, chosen, operation] {
        for (const Step component : chosen) {
            try {
                if (operation == Operation::verify)
                    model->verifyComponent(component);
                else
                    model->removeComponent(component);
            } catch (const InstallerError& error) {
                if (operation == Operation::verify)
                    model->logLine(u"\u274C "_s + error.message());
                else
                    break; // logged by the removal; the rest waits for another try
            }
        }
        model->queues().postMain([model] { model->setIsBusy(false); });
    });
    showButtons();
}

void MaintenanceDialog::modelChanged(InstallerModel::Field field) {
    using Field = InstallerModel::Field;
    switch (field) {
    case Field::log:
        if (m_firstResultLine >= 0)
            m_results->showLines(m_model.log().mid(m_firstResultLine));
        break;
    case Field::isBusy:
        if (!m_model.isBusy())
            m_running = false;
        showButtons();
        break;
    case Field::installedXPPythonVersion:
    case Field::installedPI_Version:
    case Field::installedTP_Version:
    case Field::piPresent:
        showStates();
        break;
    default:
        break;
    }
}

void MaintenanceDialog::showStates() {
    const QList<StatusRow> rows = installedStatusRows(m_model);
    for (std::size_t i = 0; i < m_states.size() && i < static_cast<std::size_t>(rows.size()); ++i)
        m_states[i]->setText(installedStatusText(rows.at(static_cast<qsizetype>(i)).version));
}

void MaintenanceDialog::showButtons() {
    const bool idle = !m_running && !m_model.isBusy();
    const bool anyTicked = !tickedComponents().isEmpty();
    for (VNToggle* toggle : m_toggles)
        toggle->setEnabled(idle);
    m_verify->setEnabled(idle && anyTicked);
    m_remove->setEnabled(idle && anyTicked);
}

void MaintenanceDialog::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), VNTheme::bgGradient(QRectF(rect())));
}
