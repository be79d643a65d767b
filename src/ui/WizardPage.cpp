/*
 * Holds the page base class's model reference and heading label. It also provides free helpers for
 * themed labels and for moving focus out of a control before it is disabled or hidden, and a
 * one-pixel divider.
 */
#include "WizardPage.h"

#include "Accessibility.h"

#include <QLabel>
#include <QPainter>

WizardPage::WizardPage(InstallerModel& model, QWidget* parent)
    : QWidget(parent)
    , m_model(model) {}

QString WizardPage::heading() const {
    return m_heading ? m_heading->text() : QString();
}

void WizardPage::setHeading(QLabel* label) {
    m_heading = label;
    showAsHeading(label);
}

void WizardPage::setHeadingText(const QString& text) {
    // Expects setHeading to have been called, since it reads m_heading directly. An unchanged text
    // returns early, so showAsHeading does not run again.
    if (m_heading->text() == text)
        return;
    m_heading->setText(text);
    showAsHeading(m_heading);
}

QLabel* makeLabel(const QString& text, VNTextStyle style, const QColor& color,
                  const QString& objectName, QWidget* parent, bool wrap) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(objectName);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(wrap);
    VNTheme::styleText(label, style, color);
    return label;
}

namespace {

void parkFocusBeforeLeaving(QWidget* control) {
    QWidget* focus = control->window()->focusWidget();
    // Acts only when the focus is on the control or inside it; otherwise the focus is left alone.
    if (!focus || (focus != control && !control->isAncestorOf(focus)))
        return;
    QWidget* park = control->parentWidget();
    // Walks up to the nearest WizardPage or top-level window; if the chain ends first, park is
    // null and the focus stays where it is.
    while (park && !qobject_cast<WizardPage*>(park) && !park->isWindow())
        park = park->parentWidget();
    if (park)
        park->setFocus(Qt::OtherFocusReason);
}

} // namespace

void setEnabledKeepingFocus(QWidget* control, bool enabled) {
    // Parks only on a change from enabled to disabled. Enabling a control, or disabling one that
    // is already disabled, goes straight to setEnabled.
    if (!enabled && control->isEnabled())
        parkFocusBeforeLeaving(control);
    control->setEnabled(enabled);
}

void setVisibleKeepingFocus(QWidget* control, bool visible) {
    if (!visible && !control->isHidden())
        parkFocusBeforeLeaving(control);
    control->setVisible(visible);
}

VNDivider::VNDivider(QWidget* parent)
    : QWidget(parent) {
    setFixedHeight(1);
    hideFromAssistiveTechnology(this);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void VNDivider::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), VNTheme::divider());
}
