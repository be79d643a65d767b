#pragma once

#include "Theme.h"
#include "core/InstallerModel.h"

#include <QWidget>

class QLabel;

// A page of the wizard. It keeps no state of its own: it shows the model's
// published fields, redrawing only what a change touches, and calls the
// model's operations.
class WizardPage : public QWidget {
    Q_OBJECT

public:
    explicit WizardPage(InstallerModel& model, QWidget* parent = nullptr);

    // Shows the model as it is now (the page has just been put on screen).
    virtual void refreshAll() = 0;
    // Shows the change of one published field.
    virtual void refresh(InstallerModel::Field field) = 0;

    // The page's title as it reads now; assistive technology reads it as
    // the page's heading.
    QString heading() const;

protected:
    // Makes the label the page's heading.
    void setHeading(QLabel* label);
    // Shows a new text in the heading.
    void setHeadingText(const QString& text);

    InstallerModel& m_model;

private:
    QLabel* m_heading = nullptr;
};

// A label in one of the theme's text styles and colours, with an object name
// for tests and a word-wrapping option for running text.
QLabel* makeLabel(const QString& text, VNTextStyle style, const QColor& color,
                  const QString& objectName, QWidget* parent, bool wrap = false);

// Disable or hide a control without letting the keyboard focus it holds jump
// to whatever control comes next in the window (a "Browse…", "Open Logs
// Folder"), where the next Space would open a window the user never aimed
// at. The focus waits on the control's page (or the window) instead, and the
// window then puts it where it belongs.
void setEnabledKeepingFocus(QWidget* control, bool enabled);
void setVisibleKeepingFocus(QWidget* control, bool visible);

// The platform's thin separator line, drawn in white at 0.06.
class VNDivider : public QWidget {
    Q_OBJECT

public:
    explicit VNDivider(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};
