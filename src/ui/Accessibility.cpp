#include "Accessibility.h"

#include <QAccessibleWidget>
#include <QLayout>
#include <QWidget>

namespace {

constexpr char roleProperty[] = "vnAccessibleRole";

// Answers for the widgets that carry a role of their own; every other widget
// is left to Qt's interfaces.
QAccessibleInterface* roleFactory(const QString&, QObject* object) {
    auto* widget = qobject_cast<QWidget*>(object);
    if (!widget)
        return nullptr;
    const QVariant role = widget->property(roleProperty);
    if (!role.isValid())
        return nullptr;
    return new QAccessibleWidget(widget, static_cast<QAccessible::Role>(role.toInt()));
}

} // namespace

void setAccessibleRole(QWidget* widget, QAccessible::Role role, const QString& name) {
    static const bool installed = [] {
        QAccessible::installFactory(roleFactory);
        return true;
    }();
    Q_UNUSED(installed);
    widget->setProperty(roleProperty, static_cast<int>(role));
    if (!name.isEmpty())
        widget->setAccessibleName(name);
}

void followLayoutOrder(QLayout* layout) {
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem* item = layout->itemAt(i);
        if (QWidget* widget = item->widget())
            widget->raise();
        else if (QLayout* inner = item->layout())
            followLayoutOrder(inner);
    }
}
