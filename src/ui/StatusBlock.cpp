#include "StatusBlock.h"

#include "Theme.h"
#include "WizardPage.h"
#include "core/InstalledStatus.h"
#include "core/InstallerModel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::StringLiterals;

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
    const QList<StatusRow> rows = installedStatusRows(model);
    const std::size_t count = std::min(m_values.size(), static_cast<std::size_t>(rows.size()));
    for (std::size_t i = 0; i < count; ++i) {
        const StatusRow& row = rows.at(static_cast<qsizetype>(i));
        const QString value = installedStatusText(row.version);
        m_titles[i]->setText(row.title);
        m_values[i]->setText(value);
        m_values[i]->setAccessibleName(row.title + u": "_s + value);
    }
}

void StatusBlock::refresh(const InstallerModel& model, InstallerModel::Field field) {
    using Field = InstallerModel::Field;
    switch (field) {
    case Field::piPresent:
    case Field::installedXPPythonVersion:
    case Field::installedPI_Version:
    case Field::installedTP_Version:
        showModel(model);
        break;
    default:
        break;
    }
}
