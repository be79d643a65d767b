#pragma once

#include <QAccessible>
#include <QString>

class QLayout;
class QWidget;

// Gives a widget that paints itself (a spinner, an icon, a separator) the
// role and name that assistive technology announces, instead of the generic
// "client" role of a plain widget. Call before the widget is first queried.
void setAccessibleRole(QWidget* widget, QAccessible::Role role, const QString& name = {});

// Puts the widgets that layout places, in nested layouts too, into the order
// the layout shows them: assistive technology reads a window's widgets in the
// order of their creation, which need not be the order on screen.
void followLayoutOrder(QLayout* layout);
