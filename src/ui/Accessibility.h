#pragma once

#include <QAccessible>
#include <QString>
#include <QWidget>

class QLabel;
class QLayout;

// Gives a widget that paints itself (a spinner, an icon, a separator) the
// role and name that assistive technology announces, instead of the generic
// "client" role of a plain widget. Call before the widget is first queried.
void setAccessibleRole(QWidget* widget, QAccessible::Role role, const QString& name = {});

// Keeps a widget that only decorates (a shadow, a separator line, an icon
// beside a text that says the same) out of what assistive technology reads:
// it is reported as never shown. Call before the widget is first queried.
void hideFromAssistiveTechnology(QWidget* widget);

// Makes a label the heading of what it stands above: read as a heading, by
// its text. Call again after the text changes.
void showAsHeading(QLabel* label);

// Puts the widgets that layout places, in nested layouts too, into the order
// the layout shows them: assistive technology reads a window's widgets in the
// order of their creation, which need not be the order on screen.
void followLayoutOrder(QLayout* layout);

// News that appears away from the keyboard focus (a page put on screen, the
// result of an operation) for assistive technology to read out. It is a
// notification that shows itself again with each announcement; a screen
// reader reads a notification as it appears. It takes no room on screen.
class Announcer : public QWidget {
    Q_OBJECT

public:
    explicit Announcer(QWidget* parent);

    // Read out now, also when it repeats the last announcement.
    void announce(const QString& text);
    const QString& lastAnnouncement() const { return m_text; }

private:
    QString m_text;
};
