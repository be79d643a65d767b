/*
 * Builds a fixed page whose content does not depend on the model: a heading, an introduction and a
 * numbered list of four prerequisites. Each list row is one accessible list item, named with its
 * position and its text. The row's two labels are hidden from assistive technology, so nothing is
 * read twice.
 */
#include "WelcomePage.h"

#include "Accessibility.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

WelcomePage::WelcomePage(InstallerModel& model, QWidget* parent)
    : WizardPage(model, parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);

    QLabel* title = makeLabel(u"Welcome aboard"_s, VNTextStyle::title3, VNTheme::primary(),
                              u"welcomeTitle"_s, this);
    // Registered as the page's heading, so heading() returns its text and the window can announce
    // it when the page appears.
    setHeading(title);
    column->addWidget(title);
    column->addWidget(makeLabel(
        u"This installer will set up all you need to have a touch control of your planes in "
        u"XPlane 12 via the app Touch Portal.  Below, what you need to do first before this "
        u"installation."_s,
        VNTextStyle::body, VNTheme::secondary(), u"welcomeIntro"_s, this, true));

    struct Item {
        QString number;
        QString text;
    };
    const Item items[] = {
        {u"1>"_s, u"Install Xplane 12"_s},
        {u"2>"_s, u"Install Touch Portal on your tablet (Android or iOS)"_s},
        {u"3>"_s, u"Install Touch Portal on your computer (Mac or Windows)"_s},
        {u"4>"_s, u"Then, Install VANTELO Plugin for Touch Portal and XPlane 12  via this "
                  u"specific installer you are on! "_s},
    };
    auto* list = new QWidget(this);
    list->setObjectName(u"welcomeList"_s);
    setAccessibleRole(list, QAccessible::List);
    auto* rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 8, 0, 0);
    rows->setSpacing(6);
    // Counts from 1 for both the object names and the spoken number: the second item becomes
    // welcomeRow2 and is read as "2. " followed by its text. trimmed() drops the fourth item's
    // trailing space from what is read.
    int index = 1;
    for (const Item& item : items) {
        // One item to assistive technology: the number and the text read
        // together, the number as a screen reader says a list's numbers.
        auto* rowWidget = new QWidget(list);
        rowWidget->setObjectName(u"welcomeRow%1"_s.arg(index));
        setAccessibleRole(rowWidget, QAccessible::ListItem,
                          u"%1. %2"_s.arg(index).arg(item.text.trimmed()));
        auto* row = new QHBoxLayout(rowWidget);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(8);
        QLabel* number = makeLabel(item.number, VNTextStyle::body, VNTheme::accent(),
                                   u"welcomeNumber%1"_s.arg(index), rowWidget);
        // Top-aligned, so the number stays level with the first line when the item's text wraps.
        number->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        QLabel* text = makeLabel(item.text, VNTextStyle::body, VNTheme::primary(),
                                 u"welcomeItem%1"_s.arg(index), rowWidget, true);
        for (QWidget* part : {static_cast<QWidget*>(number), static_cast<QWidget*>(text)})
            hideFromAssistiveTechnology(part);
        row->addWidget(number, 0, Qt::AlignTop);
        // Stretch 1 gives the text all the width the number leaves.
        row->addWidget(text, 1, Qt::AlignTop);
        rows->addWidget(rowWidget);
        ++index;
    }
    column->addWidget(list);
    // Keeps the list at the top when the page is taller than its content.
    column->addStretch(1);
}
