/*
 * Shows the end of the run: a heading, a StatusBlock of installed versions, and a hint to start
 * using the plugin. headingFor derives the heading from which chosen steps the model reports as
 * installed. showResult applies that heading together with the hint's visibility. refreshAll
 * pushes the whole model into the status block and then the result. refresh(field) passes each
 * change to the status block and recomputes the result only for the fields that bear on it.
 */
#include "DonePage.h"

#include "StatusBlock.h"

#include <QLabel>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// Steps other than these three count as installed, so they never show up as missing.
bool isInstalled(const InstallerModel& model, Step component) {
    switch (component) {
    case Step::installXPPython:
        return model.installedXPPythonVersion().has_value();
    case Step::installPI:
        return model.piPresent();
    case Step::installTP:
        return model.installedTP_Version().has_value();
    default:
        return true;
    }
}

// The chosen components that are not installed now.
QStringList missingComponents(const InstallerModel& model) {
    QStringList missing;
    // Walks the chosen steps in the model's order, so the missing titles keep that order.
    for (const Step component : model.installSteps()) {
        if (!isInstalled(model, component))
            missing.append(componentTitle(component));
    }
    return missing;
}

} // namespace

DonePage::DonePage(InstallerModel& model, QWidget* parent)
    : WizardPage(model, parent)
    , m_status(new StatusBlock(u"doneStatus"_s, this))
    , m_hint(makeLabel(
          u"You can now launch X\u2011Plane and Touch Portal to start using the plugin."_s,
          VNTextStyle::body, VNTheme::secondary(), u"doneHint"_s, this, true)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    QLabel* title = makeLabel(headingFor(model), VNTextStyle::title3, VNTheme::primary(),
                              u"doneTitle"_s, this, true);
    setHeading(title);
    column->addWidget(title);
    column->addWidget(m_status);
    column->addWidget(m_hint);
    column->addStretch(1);
    // Fills the status, heading and hint at once, before any change arrives.
    refreshAll();
}

// Static, so the result depends on the model alone. For example, two chosen components with one
// since removed give the third form, naming only the removed one's title.
QString DonePage::headingFor(const InstallerModel& model) {
    // Done without a component chosen means nothing was installed: calling
    // that complete would be untrue.
    if (model.installSteps().isEmpty())
        return u"Nothing was installed."_s;
    const QStringList missing = missingComponents(model);
    if (missing.isEmpty())
        return u"\u2705 Installation complete!"_s;
    return u"No longer installed: %1."_s.arg(missing.join(u", "_s));
}

void DonePage::showResult() {
    setHeadingText(headingFor(m_model));
    // The invitation to start using the plugin holds only when all of it is there.
    m_hint->setVisible(!m_model.installSteps().isEmpty() && missingComponents(m_model).isEmpty());
}

void DonePage::refreshAll() {
    m_status->showModel(m_model);
    showResult();
}

void DonePage::refresh(InstallerModel::Field field) {
    using Field = InstallerModel::Field;
    m_status->refresh(m_model, field);
    // Fields outside this list leave the heading and hint as they were; only the status block
    // takes them.
    switch (field) {
    case Field::doInstallXPPython:
    case Field::doInstallPI:
    case Field::doInstallTP:
    case Field::installedXPPythonVersion:
    case Field::piPresent:
    case Field::installedTP_Version:
        showResult();
        break;
    default:
        break;
    }
}
