#include "WizardPage.h"

#include "Accessibility.h"

#include <QLabel>
#include <QPainter>

WizardPage::WizardPage(InstallerModel& model, QWidget* parent)
    : QWidget(parent)
    , m_model(model) {}

QLabel* makeLabel(const QString& text, VNTextStyle style, const QColor& color,
                  const QString& objectName, QWidget* parent, bool wrap) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(objectName);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(wrap);
    VNTheme::styleText(label, style, color);
    return label;
}

VNDivider::VNDivider(QWidget* parent)
    : QWidget(parent) {
    setFixedHeight(1);
    setAccessibleRole(this, QAccessible::Separator);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void VNDivider::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), VNTheme::divider());
}
