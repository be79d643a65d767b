#pragma once

#include "core/InstallerModel.h"

#include <QPointer>
#include <QWidget>

#include <array>

class Announcer;
class DonePage;
class LocationsPage;
class QMessageBox;
class ProgressPage;
class QLabel;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;
class ReviewPage;
class VNSpinner;
class WelcomePage;
class WizardPage;

// The wizard window's root: the gradient, the header, the sidebar of steps,
// the card with the current step's page and the footer with the navigation.
// It keeps no state of its own: every change of the model is shown as it is
// reported, updating only the widgets the changed field feeds.
class WizardView : public QWidget {
    Q_OBJECT

public:
    explicit WizardView(InstallerModel& model, QWidget* parent = nullptr);

    static constexpr int minimumWidth = 760;
    static constexpr int minimumHeight = 560;
    // Around the sidebar and the content card.
    static constexpr int mainRowPadding = 16;
    // Above and below the header's icon where the window has room for it,
    // and the least it shrinks to where it has not.
    static constexpr int headerPadding = 44;
    static constexpr int leastHeaderPadding = 8;
    // The least height of the window's content before the window scrolls:
    // the minimum height, less the header padding it can give up.
    static constexpr int leastContentHeight =
        minimumHeight - 2 * (headerPadding - leastHeaderPadding);

    // The small framed status label ("Detected").
    static QWidget* tag(const QString& text, QWidget* parent = nullptr);

    // Whether the forward button (Next / Install) accepts a press: never while
    // busy; on the locations step only once every folder the chosen
    // components need is set.
    static bool forwardEnabled(const InstallerModel& model);
    static bool backEnabled(const InstallerModel& model);

    InstallerModel& model() const { return m_model; }

    // Takes the components that a later launch asked for (a mode option or a
    // program name picking one), unless an install has started in this
    // window; true when taken.
    bool takeMode(Mode mode);

    // The least window size on a screen with this available area: 760 × 560
    // wherever the screen has room for it; where it has not, the screen's
    // area less room for the window frame, and the content scrolls.
    static QSize minimumSizeFor(const QSize& available);
    // The first window size: the preferred one, made to fit the screen's
    // available area (less room for the window frame) but never below the
    // minimum size.
    static QSize initialSize(const QSize& available);

Q_SIGNALS:
    // "Close" on the last step: the application should end. Also sent once
    // the running step has ended after the user chose to quit during an install.
    void closeRequested();
    // The user chose to quit during an install: the window has hidden and
    // waits for the running step to end (closeRequested follows).
    void leaving();

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    // Closing during an install asks first; see quitAfterCurrentStep().
    void closeEvent(QCloseEvent* event) override;

private:
    enum class PageKind { welcome, locations, review, progress, done };
    static PageKind pageFor(Step step);

    QWidget* makeHeader();
    // Gives the header the padding the window has room for: what the rows
    // below it need comes first, so that the sidebar shows all of its rows
    // and buttons wherever the window can.
    void fitHeader();
    QWidget* makeSidebar();
    QWidget* makeContent();
    QWidget* makeFooter();

    void modelChanged(InstallerModel::Field field);
    void showStep();
    void showSidebarRows();
    void markSidebar();
    void showFooter();
    void showPage(PageKind kind);
    WizardPage* page(PageKind kind) const;
    void forwardPressed();
    void install();
    void openLogsFolder();
    // The footer button that moves on: Close on the last step, otherwise the
    // forward button.
    QPushButton* activeForward() const;
    // Reads out the heading of the page on screen when it has changed since
    // it was last read, once the change that brought it has been shown.
    void announceHeadingLater();
    void announceHeading();
    // After a folder was chosen in the folder panel: on to the forward button
    // when it has become available.
    void folderChosen();
    // Puts the keyboard focus where the next key press is expected when the
    // control that held it has been disabled or hidden: on the forward
    // button, else on the page's first control, else on the page itself
    // until one of them becomes available.
    void restoreFocus(QWidget* previous);
    QWidget* firstControl(QWidget* page) const;
    // Stops the install after its running step, hides the window and asks
    // the application to end once that step has ended.
    void quitAfterCurrentStep();

    InstallerModel& m_model;

    VNSpinner* m_headerSpinner = nullptr;
    QWidget* m_frame = nullptr;
    QWidget* m_header = nullptr;
    QWidget* m_sidebarContent = nullptr;
    // What the sidebar still scrolled by after the header last fitted: its
    // rows measured short (fonts differ), given to the header at the next fit.
    int m_sidebarShortfall = 0;
    QWidget* m_footer = nullptr;
    QVBoxLayout* m_stepRows = nullptr;
    QList<Step> m_shownSidebarSteps;
    QStackedWidget* m_pages = nullptr;
    WelcomePage* m_welcome = nullptr;
    LocationsPage* m_locations = nullptr;
    ReviewPage* m_review = nullptr;
    ProgressPage* m_progress = nullptr;
    DonePage* m_done = nullptr;
    std::optional<PageKind> m_shownPage;
    // Counts the times a page was put on screen, so that a deferred appear
    // action of a page that has been left meanwhile does nothing.
    quint64 m_pageEntries = 0;
    QPushButton* m_back = nullptr;
    QPushButton* m_forward = nullptr;
    QPushButton* m_close = nullptr;
    QLabel* m_logsProblem = nullptr;
    bool m_shownOnce = false;
    QPointer<QMessageBox> m_quitQuestion;
    bool m_quitting = false;
    Announcer* m_announcer = nullptr;
    QString m_announcedHeading;
    bool m_headingAnnouncementQueued = false;
};

// Stable identifiers of the steps, for object names.
QString stepKey(Step step);
