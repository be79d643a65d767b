#pragma once

#include <QAccessible>
#include <QString>

class QWidget;

// Gives a widget that paints itself (a spinner, an icon, a separator) the
// role and name that assistive technology announces, instead of the generic
// "client" role of a plain widget. Call before the widget is first queried.
void setAccessibleRole(QWidget* widget, QAccessible::Role role, const QString& name = {});
