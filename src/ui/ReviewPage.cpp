/*
 * The review page: three toggles that write straight into the model's install choices, the
 * detected installed state, and a note on a doubtful X-Plane folder. Model changes come back
 * through refresh; showFlag sets a toggle with its signals blocked, so showing a value never calls
 * the setter again.
 */
#include "ReviewPage.h"

#include "Buttons.h"
#include "StatusBlock.h"

#include <QLabel>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

VNToggle* makeToggle(const QString& text, const QString& objectName, QWidget* parent) {
    auto* toggle = new VNToggle(text, parent);
    toggle->setObjectName(objectName);
    return toggle;
}

// Shows a model flag without echoing the change back into the model.
void showFlag(QAbstractButton* toggle, bool on) {
    // Only a changed state is set, and the blocker keeps toggled from firing, so the model's
    // setter is not called by its own change.
    if (toggle->isChecked() != on) {
        const QSignalBlocker blocker(toggle);
        toggle->setChecked(on);
    }
}

} // namespace

// The non-breaking hyphen keeps "X-Plane" on one line when a title wraps.
ReviewPage::ReviewPage(InstallerModel& model, QWidget* parent)
    : WizardPage(model, parent)
    , m_xppython(makeToggle(u"Install X\u2011Plane \u2013 XPPython3"_s, u"toggleXPPython"_s, this))
    , m_plugin(makeToggle(u"Install X\u2011Plane \u2013 Vantelo (PI)"_s, u"togglePI"_s, this))
    , m_touchPortal(makeToggle(u"Install Touch Portal Vantelo plugin"_s, u"toggleTP"_s, this))
    , m_status(new StatusBlock(u"reviewStatus"_s, this))
    , m_xplaneNote(makeLabel(QString(), VNTextStyle::caption, VNTheme::primary(),
                             u"reviewXPlaneNote"_s, this, true)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    QLabel* title =
        makeLabel(u"Review"_s, VNTextStyle::headline, VNTheme::primary(), u"reviewTitle"_s, this);
    setHeading(title);
    column->addWidget(title);
    column->addWidget(m_xppython);
    column->addWidget(m_plugin);
    column->addWidget(m_touchPortal);
    column->addWidget(m_xplaneNote);
    column->addWidget(new VNDivider(this));
    column->addWidget(makeLabel(u"Detected status"_s, VNTextStyle::subheadline, VNTheme::primary(),
                                u"reviewStatusTitle"_s, this));
    column->addWidget(m_status);
    column->addStretch(1);

    // A click writes the model; the model's change comes back through refresh, where showFlag
    // finds the toggle already matching.
    connect(m_xppython, &QAbstractButton::toggled, &m_model, &InstallerModel::setDoInstallXPPython);
    connect(m_plugin, &QAbstractButton::toggled, &m_model, &InstallerModel::setDoInstallPI);
    connect(m_touchPortal, &QAbstractButton::toggled, &m_model, &InstallerModel::setDoInstallTP);
    refreshAll();
}

void ReviewPage::refreshAll() {
    showFlag(m_xppython, m_model.doInstallXPPython());
    showFlag(m_plugin, m_model.doInstallPI());
    showFlag(m_touchPortal, m_model.doInstallTP());
    m_status->showModel(m_model);
    showXPlaneNote();
}

// Shown only when there is a note and an X-Plane folder is set; the accessible name turns line
// breaks into spaces so it is read as one run of text, and a hidden note has no text at all.
void ReviewPage::showXPlaneNote() {
    const std::optional<QString>& note = m_model.xplaneFolderNote();
    const bool shown = note && m_model.xplanePath();
    m_xplaneNote->setText(shown ? *note : QString());
    m_xplaneNote->setAccessibleName(shown ? QString(*note).replace(u'\n', u' ') : QString());
    m_xplaneNote->setVisible(shown);
}

void ReviewPage::refresh(InstallerModel::Field field) {
    using Field = InstallerModel::Field;
    // The folder note and path feed both the note and the status block; every other field goes to
    // the status block, which ignores what it does not show.
    switch (field) {
    case Field::doInstallXPPython:
        showFlag(m_xppython, m_model.doInstallXPPython());
        break;
    case Field::doInstallPI:
        showFlag(m_plugin, m_model.doInstallPI());
        break;
    case Field::doInstallTP:
        showFlag(m_touchPortal, m_model.doInstallTP());
        break;
    case Field::xplaneFolderNote:
    case Field::xplanePath:
        showXPlaneNote();
        m_status->refresh(m_model, field);
        break;
    default:
        m_status->refresh(m_model, field);
        break;
    }
}
