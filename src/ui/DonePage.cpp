#include "DonePage.h"

#include "StatusBlock.h"

#include <QLabel>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

DonePage::DonePage(InstallerModel& model, QWidget* parent)
    : WizardPage(model, parent)
    , m_status(new StatusBlock(u"doneStatus"_s, this)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    column->addWidget(makeLabel(u"\u2705 Installation complete!"_s, VNTextStyle::title3,
                                VNTheme::primary(), u"doneTitle"_s, this));
    column->addWidget(m_status);
    column->addWidget(
        makeLabel(u"You can now launch X\u2011Plane and Touch Portal to start using the plugin."_s,
                  VNTextStyle::body, VNTheme::secondary(), u"doneHint"_s, this, true));
    column->addStretch(1);
    refreshAll();
}

void DonePage::refreshAll() {
    m_status->showModel(m_model);
}

void DonePage::refresh(InstallerModel::Field field) {
    m_status->refresh(m_model, field);
}
