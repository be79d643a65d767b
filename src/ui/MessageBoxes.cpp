#include "MessageBoxes.h"

#include "Accessibility.h"
#include "Theme.h"

#include <QMessageBox>

using namespace Qt::StringLiterals;

void styleMessageBox(QMessageBox* box) {
    // A window of its own takes the application's palette, not its parent's.
    box->setPalette(VNTheme::palette());
    if (QWidget* icon = box->findChild<QWidget*>(u"qt_msgboxex_icon_label"_s))
        hideFromAssistiveTechnology(icon);
    // Qt makes the informative text after the buttons: read in the order
    // raised, the last one raised read last.
    for (const QString& name :
         {u"qt_msgbox_label"_s, u"qt_msgbox_informativelabel"_s, u"qt_msgbox_buttonbox"_s}) {
        if (QWidget* part = box->findChild<QWidget*>(name, Qt::FindDirectChildrenOnly))
            part->raise();
    }
}
