#include "Accessibility.h"

#include <QAccessibleWidget>
#include <QLabel>
#include <QLayout>
#include <QWidget>

namespace {

constexpr char roleProperty[] = "vnAccessibleRole";
constexpr char hiddenProperty[] = "vnAccessibleHidden";

// A decoration: there for the eye only.
class HiddenWidget : public QAccessibleWidget {
public:
    explicit HiddenWidget(QWidget* widget)
        : QAccessibleWidget(widget, QAccessible::NoRole) {}

    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.invisible = true;
        state.focusable = false;
        return state;
    }
    QString text(QAccessible::Text) const override { return {}; }
};

// Answers for the widgets that carry a role of their own or are hidden;
// every other widget is left to Qt's interfaces.
QAccessibleInterface* roleFactory(const QString&, QObject* object) {
    auto* widget = qobject_cast<QWidget*>(object);
    if (!widget)
        return nullptr;
    if (widget->property(hiddenProperty).toBool())
        return new HiddenWidget(widget);
    const QVariant role = widget->property(roleProperty);
    if (!role.isValid())
        return nullptr;
    return new QAccessibleWidget(widget, static_cast<QAccessible::Role>(role.toInt()));
}

void installRoleFactory() {
    static const bool installed = [] {
        QAccessible::installFactory(roleFactory);
        return true;
    }();
    Q_UNUSED(installed);
}

// An interface that Qt made before the widget had a role of its own (a label
// makes one as soon as its text is set) goes, so that the next one made
// carries the role.
void forgetInterface(QWidget* widget) {
    if (QAccessibleInterface* made = QAccessible::queryAccessibleInterface(widget))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
}

} // namespace

void setAccessibleRole(QWidget* widget, QAccessible::Role role, const QString& name) {
    installRoleFactory();
    widget->setProperty(roleProperty, static_cast<int>(role));
    forgetInterface(widget);
    if (!name.isEmpty())
        widget->setAccessibleName(name);
}

void hideFromAssistiveTechnology(QWidget* widget) {
    installRoleFactory();
    widget->setProperty(hiddenProperty, true);
    forgetInterface(widget);
}

void showAsHeading(QLabel* label) {
    if (!label->property(roleProperty).isValid())
        setAccessibleRole(label, QAccessible::Heading);
    label->setAccessibleName(label->text());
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

Announcer::Announcer(QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("announcer"));
    setAccessibleRole(this, QAccessible::Notification);
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFixedSize(0, 0);
    hide(); // nothing to read before the first announcement
}

void Announcer::announce(const QString& text) {
    m_text = text;
    setAccessibleName(text);
    // Appearing is what a screen reader reads a notification on.
    hide();
    show();
}
