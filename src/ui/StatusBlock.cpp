#include "StatusBlock.h"

#include "Theme.h"
#include "WizardPage.h"
#include "core/InstallerModel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

QString installedText(const std::optional<QString>& version) {
    return version ? u"Installed v"_s + *version : u"Not installed"_s;
}

} // namespace

std::array<ComponentStatusRow, 3> componentStatusRows(const InstallerModel& model) {
    const std::optional<QString> piVersion =
        model.piPresent()
            ? std::optional<QString>(model.installedPI_Version().value_or(u"\u2014"_s))
            : std::nullopt;
    return {{
        {u"X\u2011Plane Plugin \u2013 XPPython3"_s,
         installedText(model.installedXPPythonVersion())},
        {u"X\u2011Plane Plugin \u2013 Vantelo (PI)"_s, installedText(piVersion)},
        {u"Touch Portal Plugin \u2013 Vantelo"_s, installedText(model.installedTP_Version())},
    }};
}

StatusBlock::StatusBlock(const QString& prefix, QWidget* parent)
    : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    for (std::size_t i = 0; i < m_values.size(); ++i) {
        auto* row = new QHBoxLayout;
        m_titles[i] = makeLabel(QString(), VNTextStyle::caption, VNTheme::primary(),
                                u"%1Title%2"_s.arg(prefix, QString::number(i)), this);
        m_values[i] = makeLabel(QString(), VNTextStyle::caption, VNTheme::secondary(),
                                u"%1Value%2"_s.arg(prefix, QString::number(i)), this);
        m_values[i]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        row->addWidget(m_titles[i]);
        row->addStretch(1);
        row->addWidget(m_values[i]);
        column->addLayout(row);
    }
}

void StatusBlock::showModel(const InstallerModel& model) {
    const auto rows = componentStatusRows(model);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        m_titles[i]->setText(rows[i].title);
        m_values[i]->setText(rows[i].value);
        m_values[i]->setAccessibleName(rows[i].title + u": "_s + rows[i].value);
    }
}
