// The wizard window driven through its widgets on the offscreen platform,
// with the model on the real event loop.

#include "InstallFixture.h"
#include "ModalAnswer.h"
#include "TestSupport.h"

#include "app/OneWindow.h"
#include "app/SingleWindow.h"
#include "ui/Buttons.h"
#include "ui/FileDialogFolderPanel.h"
#include "ui/GlassCard.h"
#include "ui/Indicators.h"
#include "ui/MaintenanceDialog.h"
#include "ui/ProgressPage.h"
#include "ui/QuitQuestion.h"
#include "ui/QuorvinApp.h"
#include "ui/StatusBlock.h"
#include "ui/Theme.h"
#include "ui/WizardPage.h"
#include "ui/WizardView.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>

#include <chrono>
#include <condition_variable>
#include <mutex>

using namespace Qt::StringLiterals;

namespace {

// Answers the folder pickers from a list, as a user choosing in the dialog
// would; an empty answer, or none left, is a cancel.
class AnsweringFolderPanel final : public FolderPanel {
public:
    explicit AnsweringFolderPanel(QStringList answers)
        : m_answers(std::move(answers)) {}

    std::optional<QString> chooseFolder(const QString&, const std::optional<QString>&) override {
        const QString answer = m_answers.isEmpty() ? QString() : m_answers.takeFirst();
        if (answer.isEmpty())
            return std::nullopt;
        return answer;
    }

private:
    QStringList m_answers;
};

// The program's queues with a gate at the start of every background task:
// while the gate is shut, a step that has started waits there, so the test
// acts on a running step at a known point.
class GatedTaskQueues final : public TaskQueues {
public:
    // Opened first, so that the queues can wait for the tasks held there.
    ~GatedTaskQueues() override { open(); }

    void postMain(Task task) override { m_queues.postMain(std::move(task)); }
    void postBackground(Task task) override {
        m_queues.postBackground([this, task = std::move(task)] {
            {
                std::unique_lock lock(m_mutex);
                m_changed.wait(lock, [this] { return m_open; });
            }
            task();
        });
    }
    void waitForBackground() override { m_queues.waitForBackground(); }

    void shut() {
        std::lock_guard lock(m_mutex);
        m_open = false;
    }
    void open() {
        {
            std::lock_guard lock(m_mutex);
            m_open = true;
        }
        m_changed.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_open = true;
    QtTaskQueues m_queues; // last: it waits for its tasks while the gate still exists
};

// The program's queues, with the background work held back on request: an
// install step or a maintenance operation waits at its start until the test
// lets it go, so that a test acts at a known point instead of racing it.
// Background work is posted from the main thread only.
class HeldQueues final : public TaskQueues {
public:
    void postMain(Task task) override { m_queues.postMain(std::move(task)); }
    void postBackground(Task task) override {
        if (m_holding)
            m_held.push_back(std::move(task));
        else
            m_queues.postBackground(std::move(task));
    }
    void waitForBackground() override { m_queues.waitForBackground(); }

    void hold() { m_holding = true; }
    // Lets the held work go and holds nothing more.
    void release() {
        m_holding = false;
        for (Task& task : m_held)
            m_queues.postBackground(std::move(task));
        m_held.clear();
    }
    std::size_t held() const { return m_held.size(); }

private:
    QtTaskQueues m_queues;
    bool m_holding = false;
    std::vector<Task> m_held;
};

std::unique_ptr<InstallerModel> makeWindowModel(const AppBundle& bundle,
                                                const QStringList& folderAnswers = {},
                                                std::unique_ptr<TaskQueues> queues = nullptr) {
    InstallerEnvironment environment;
    environment.arguments = {u"/opt/quorvin/quorvin"_s};
    environment.bundle = bundle;
    environment.queues = queues ? std::move(queues) : std::make_unique<QtTaskQueues>();
    environment.signingTool = std::nullopt;
    environment.folderPanel = std::make_unique<AnsweringFolderPanel>(folderAnswers);
    return std::make_unique<InstallerModel>(std::move(environment));
}

// A shown window over a fresh model and a fixture bundle; the folder panel
// gives the answers in order.
struct Window {
    BundleFixture bundle;
    HeldQueues* queues = nullptr; // owned by the model
    std::unique_ptr<InstallerModel> model;
    std::unique_ptr<WizardView> view;

    explicit Window(const QStringList& folderAnswers = {}) {
        bundle.writeVersionJson();
        auto held = std::make_unique<HeldQueues>();
        queues = held.get();
        model = makeWindowModel(bundle.bundle(), folderAnswers, std::move(held));
        view = std::make_unique<WizardView>(*model);
        view->show();
        if (!QTest::qWaitForWindowExposed(view.get()))
            qWarning("window not exposed");
    }
    ~Window() {
        view.reset();
        model.reset();
    }

    template <typename T = QWidget> T* find(const QString& name) const {
        T* widget = view->findChild<T*>(name);
        if (!widget)
            qWarning("no widget named %s", qPrintable(name));
        return widget;
    }
    QString text(const QString& labelName) const { return find<QLabel>(labelName)->text(); }
    QString status(const QString& rowName) const { return find<StatusRowLabel>(rowName)->value(); }
    bool shown(const QString& name) const { return find(name)->isVisibleTo(view.get()); }
    QWidget* currentPage() const { return find<QStackedWidget>(u"pages"_s)->currentWidget(); }
    void click(const QString& buttonName) const {
        QTest::mouseClick(find<QPushButton>(buttonName), Qt::LeftButton);
    }
};

QString screenshotFolder() {
    QString folder = QCoreApplication::applicationDirPath() + u"/screenshots"_s;
    QDir().mkpath(folder);
    return folder;
}

// Geometry of every widget of the window, to see when layout has settled.
QList<QRect> geometries(QWidget& window) {
    QList<QRect> result{window.geometry()};
    for (QWidget* widget : window.findChildren<QWidget*>())
        result.append(widget->isVisible() ? widget->geometry() : QRect());
    return result;
}

// Runs pending events and layout requests until no geometry changes any
// more, as the event loop has done before a person sees the window. False
// when it never settles.
bool settle(QWidget& window) {
    QList<QRect> before = geometries(window);
    for (int round = 0; round < 20; ++round) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QApplication::processEvents();
        const QList<QRect> after = geometries(window);
        if (after == before)
            return true;
        before = after;
    }
    return false;
}

// Checks what a broken page would get wrong, then saves the window's picture:
// the layout has settled; every shown widget of the page lies inside the
// content card's area (nothing clipped), with room below each inner card for
// its shadow; the sidebar and the footer lie inside the window; the page
// shows text.
void checkAndSaveScreenshot(QWidget& window, const QString& name) {
    QVERIFY2(settle(window), qPrintable(name + u": layout never settled"_s));
    auto* scroll = window.findChild<QScrollArea*>(u"pageScroll"_s);
    auto* pages = window.findChild<QStackedWidget*>(u"pages"_s);
    QWidget* page = pages->currentWidget();
    // The card's content area: what the card shows, or scrolls to when the
    // page is taller than the card (with a themed scroll bar).
    const QRect content = pages->rect();
    if (scroll->verticalScrollBar()->maximum() > 0)
        QVERIFY(!scroll->verticalScrollBar()->styleSheet().isEmpty());
    for (QWidget* widget : page->findChildren<QWidget*>()) {
        if (!widget->isVisibleTo(page) || qobject_cast<CardShadow*>(widget))
            continue;
        // What an inner scrolling area holds may be larger than the area.
        bool scrolled = false;
        for (QWidget* up = widget->parentWidget(); up && up != page; up = up->parentWidget())
            scrolled = scrolled || qobject_cast<QAbstractScrollArea*>(up);
        if (scrolled)
            continue;
        QRect area(widget->mapTo(pages, QPoint(0, 0)), widget->size());
        if (qobject_cast<GlassCard*>(widget))
            area.setBottom(area.bottom() + CardShadow::reach().bottom());
        QVERIFY2(content.contains(area),
                 qPrintable(u"%1: %2 (%3) at %4,%5 %6x%7 is outside the card's %8x%9"_s
                                .arg(name, widget->objectName(),
                                     QString::fromLatin1(widget->metaObject()->className()))
                                .arg(area.x())
                                .arg(area.y())
                                .arg(area.width())
                                .arg(area.height())
                                .arg(content.width())
                                .arg(content.height())));
    }
    for (const QString& part : {u"sidebarCard"_s, u"footer"_s, u"forwardButton"_s, u"closeButton"_s,
                                u"backButton"_s, u"openLogsButton"_s}) {
        QWidget* widget = window.findChild<QWidget*>(part);
        if (!widget->isVisibleTo(&window))
            continue;
        const QRect area(widget->mapTo(&window, QPoint(0, 0)), widget->size());
        QVERIFY2(window.rect().contains(area), qPrintable(name + u": "_s + part));
    }
    // Not blank: light text on the dark card.
    QWidget* card = window.findChild<QWidget*>(u"contentCard"_s);
    const QImage picture =
        window.grab(QRect(card->mapTo(&window, QPoint(0, 0)), card->size())).toImage();
    int bright = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            bright += QColor(picture.pixel(x, y)).lightness() > 160 ? 1 : 0;
    QVERIFY2(bright > 50, qPrintable(name + u": the page is blank"_s));

    const QString suffix = qEnvironmentVariable("QUORVIN_SCREENSHOT_SUFFIX");
    const QString path = screenshotFolder() + u'/' + name + suffix + u".png"_s;
    QVERIFY2(window.grab().save(path), qPrintable(path));
}

// A dialog's picture, saved once its layout has settled; the dialog's own
// test checks what it shows.
void saveDialogScreenshot(QWidget& dialog, const QString& name) {
    QVERIFY2(settle(dialog), qPrintable(name + u": layout never settled"_s));
    const QString suffix = qEnvironmentVariable("QUORVIN_SCREENSHOT_SUFFIX");
    const QString path = screenshotFolder() + u'/' + name + suffix + u".png"_s;
    QVERIFY2(dialog.grab().save(path), qPrintable(path));
}

QString accessibleName(QWidget* widget) {
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(widget);
    return face ? face->text(QAccessible::Name) : QString();
}

// What assistive technology is told to read out while it lives: the text of
// every notification that appears, in order. A notification appearing is what
// Qt reports to the platform's accessibility bridge (on Linux an AT-SPI
// "showing" change of a notification), and what a screen reader reads out.
class Announcements : public QObject {
public:
    Announcements() { qApp->installEventFilter(this); }

    const QStringList& heard() const { return m_heard; }
    QString last() const { return m_heard.isEmpty() ? QString() : m_heard.constLast(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show && watched->isWidgetType()) {
            QAccessibleInterface* face = QAccessible::queryAccessibleInterface(watched);
            if (face && face->role() == QAccessible::Notification && !face->state().invisible)
                m_heard.append(face->text(QAccessible::Name));
        }
        return false;
    }

private:
    QStringList m_heard;
};

// The shown children of an accessible node, in reading order, as "role:name".
QStringList readingOrder(QAccessibleInterface* node) {
    QStringList order;
    for (int i = 0; i < node->childCount(); ++i) {
        QAccessibleInterface* child = node->child(i);
        if (child && !child->state().invisible)
            order.append(u"%1:%2"_s.arg(child->role()).arg(child->text(QAccessible::Name)));
    }
    return order;
}

// The user defaults of the test's home, emptied: no folder is remembered.
void forgetRememberedFolders() {
    QSettings settings(u"Quorvin"_s, u"Quorvin"_s);
    settings.clear();
    settings.sync();
}

const QString xplane = u"X\u2011Plane"_s;

// A failure message far longer than the page has room for.
QString longError() {
    QString message = u"Could not copy /home/pilot/X-Plane 12/Resources/plugins/XPPython3 to "
                      u"/home/pilot/X-Plane 12/Resources/plugins: No space left on device."_s;
    for (int i = 0; i < 12; ++i)
        message += u" The file system holding this folder is full; free some space and retry."_s;
    return message;
}

// The program's own bundle, with the real resources the build lays out.
AppBundle builtBundle() {
    return AppBundle{qEnvironmentVariable("QUORVIN_BUNDLE_DIR"), u"quorvin"_s};
}

// A shown window over the built bundle, with target folders of its own.
struct InstallingWindow {
    QTemporaryDir xplaneFolder;
    QTemporaryDir pluginsFolder;
    std::unique_ptr<InstallerModel> model =
        makeWindowModel(builtBundle(), {xplaneFolder.path(), pluginsFolder.path()});
    std::unique_ptr<WizardView> view = std::make_unique<WizardView>(*model);
    QStackedWidget* pages = view->findChild<QStackedWidget*>(u"pages"_s);
    // Counts the times the progress page was put on screen.
    int progressEntries = 0;

    InstallingWindow() {
        QObject::connect(pages, &QStackedWidget::currentChanged, pages, [this] {
            if (pages->currentWidget()->objectName() == u"progressPage"_s)
                ++progressEntries;
        });
        view->show();
        if (!QTest::qWaitForWindowExposed(view.get()))
            qWarning("window not exposed");
    }
    ~InstallingWindow() {
        view.reset();
        model.reset();
    }
    void click(const QString& name) const {
        QTest::mouseClick(view->findChild<QPushButton*>(name), Qt::LeftButton);
    }
    QString text(const QString& name) const { return view->findChild<QLabel*>(name)->text(); }
    QString status(const QString& rowName) const {
        return view->findChild<StatusRowLabel*>(rowName)->value();
    }
    bool shown(const QString& name) const {
        return view->findChild<QWidget*>(name)->isVisibleTo(view.get());
    }
    qsizetype runsStarted() const { return model->log().count(u"Starting installation\u2026"_s); }
};

} // namespace

class WindowTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void navigationRules_data();
    void navigationRules();
    void buttonsActOnTheModel();
    void installWithNothingChosenGoesStraightToDone();
    void wholeInstallThroughTheWindow();
    void failureOffersRetryAndBack();
    void closingDuringAnInstallAsksFirst();
    void bringToFrontRestoresTheWindow();
    void sidebarFollowsStepAndChoice();
    void welcomeTexts();
    void locationCards_data();
    void locationCards();
    void busyLocationsPage();
    void reviewTogglesAreBoundToTheModel();
    void statusRows_data();
    void statusRows();
    void progressPageTexts();
    void logAreaKeepsHeightAndScrollPosition();
    void logAreaStaysResponsive();
    void minimumSizeAndSidebarWidth();
    void everyControlHasAnAccessibleName();
    void pressedButtonDims();
    void themeColoursFromTheBundle();
    void failedStepNeverReachesDone();
    void reviewShowsTheFoldersChosenNow();
    void openLogsFolderSaysWhereTheLogIs();
    void focusAfterTransitions_data();
    void focusAfterTransitions();
    void focusStartsVisiblyOnNext();
    void keysDoWhatUsersExpect_data();
    void keysDoWhatUsersExpect();
    void escapeLeavesAsTheCloseBoxDoes();
    void browseMovesOnToNext();
    void aDoubtfulXPlaneFolderIsNamed();
    void laterLaunchChoosesBeforeTheInstall();
    void donePageSaysWhatIsTrue_data();
    void donePageSaysWhatIsTrue();
    void accessibleTree();
    void screenReaderHearsEachPage();
    void messageBoxesReadTheirTextFirst();
    void accessibleOrderFollowsTheScreen();
    void failureIsAnnounced();
    void initialSizeFitsTheScreen_data();
    void initialSizeFitsTheScreen();
    void smallScreenScrollsTheWindow();
    void smallWindowsKeepEverythingInView_data();
    void smallWindowsKeepEverythingInView();
    void pathsWrapAndStaySelectable();
    void longErrorKeepsRetryAndBackInView();
    void screenshots();
    void maintenanceFindsRememberedFolders();
    void maintenanceNamesAFolderItCannotFind();
    void removingFromTheDonePage();
    void emojiInColour();
};

void WindowTest::navigationRules_data() {
    QTest::addColumn<Step>("step");
    QTest::addColumn<bool>("busy");
    QTest::addColumn<QString>("choice");  // x = XPPython3, p = plugin, t = Touch Portal
    QTest::addColumn<QString>("folders"); // x = X-Plane folder set, t = plugins folder set
    QTest::addColumn<bool>("backEnabled");
    QTest::addColumn<bool>("forwardEnabled");
    QTest::addColumn<QString>("forwardText"); // empty: Close instead
    QTest::addColumn<bool>("failed");         // error set, as after a failed step

    QTest::newRow("welcome") << Step::welcome << false << u"xpt"_s << u""_s << false << true
                             << u"Next"_s << false;
    QTest::newRow("welcome busy") << Step::welcome << true << u"xpt"_s << u""_s << false << false
                                  << u"Next"_s << false;
    QTest::newRow("paths, none set")
        << Step::choosePaths << false << u"xpt"_s << u""_s << true << false << u"Next"_s << false;
    QTest::newRow("paths, X-Plane only set")
        << Step::choosePaths << false << u"xpt"_s << u"x"_s << true << false << u"Next"_s << false;
    QTest::newRow("paths, plugins only set")
        << Step::choosePaths << false << u"xpt"_s << u"t"_s << true << false << u"Next"_s << false;
    QTest::newRow("paths, both set")
        << Step::choosePaths << false << u"xpt"_s << u"xt"_s << true << true << u"Next"_s << false;
    QTest::newRow("paths, both set, busy")
        << Step::choosePaths << true << u"xpt"_s << u"xt"_s << false << false << u"Next"_s << false;
    QTest::newRow("paths, TP only chosen")
        << Step::choosePaths << false << u"t"_s << u"t"_s << true << true << u"Next"_s << false;
    QTest::newRow("paths, TP only chosen, unset")
        << Step::choosePaths << false << u"t"_s << u"x"_s << true << false << u"Next"_s << false;
    QTest::newRow("paths, plugin only chosen")
        << Step::choosePaths << false << u"p"_s << u"x"_s << true << true << u"Next"_s << false;
    QTest::newRow("paths, XPPython3 only, unset")
        << Step::choosePaths << false << u"x"_s << u"t"_s << true << false << u"Next"_s << false;
    QTest::newRow("paths, nothing chosen")
        << Step::choosePaths << false << u""_s << u""_s << true << true << u"Next"_s << false;
    QTest::newRow("paths, plugin only chosen, X-Plane unset")
        << Step::choosePaths << false << u"p"_s << u"t"_s << true << false << u"Next"_s << false;
    QTest::newRow("install step, failed")
        << Step::installTP << false << u"xpt"_s << u"xt"_s << true << false << u"Next"_s << true;
    QTest::newRow("review, after a failure")
        << Step::review << false << u"xpt"_s << u"xt"_s << true << true << u"Install"_s << true;
    QTest::newRow("review") << Step::review << false << u"xpt"_s << u""_s << true << true
                            << u"Install"_s << false;
    QTest::newRow("review busy") << Step::review << true << u"xpt"_s << u"xt"_s << false << false
                                 << u"Install"_s << false;
    QTest::newRow("install step, idle")
        << Step::installPI << false << u"xpt"_s << u""_s << true << true << u"Next"_s << false;
    QTest::newRow("install step, busy")
        << Step::installPI << true << u"xpt"_s << u"xt"_s << false << false << u"Next"_s << false;
    QTest::newRow("done") << Step::done << false << u"xpt"_s << u""_s << true << true << u""_s
                          << false;
    QTest::newRow("done busy") << Step::done << true << u"xpt"_s << u""_s << false << true << u""_s
                               << false;
}

void WindowTest::navigationRules() {
    QFETCH(Step, step);
    QFETCH(bool, busy);
    QFETCH(QString, choice);
    QFETCH(QString, folders);
    QFETCH(bool, backEnabled);
    QFETCH(bool, forwardEnabled);
    QFETCH(QString, forwardText);
    QFETCH(bool, failed);

    Window w;
    // A non-empty label keeps the progress page from starting a run.
    w.model->setStageLabel(u"held"_s);
    w.model->setDoInstallXPPython(choice.contains(u'x'));
    w.model->setDoInstallPI(choice.contains(u'p'));
    w.model->setDoInstallTP(choice.contains(u't'));
    w.model->setXplanePath(folders.contains(u'x') ? std::optional(w.bundle.bundlePath())
                                                  : std::nullopt);
    w.model->setTouchPortalPlugins(folders.contains(u't') ? std::optional(w.bundle.bundlePath())
                                                          : std::nullopt);
    w.model->setCurrentStep(step);
    w.model->setIsBusy(busy);
    if (failed)
        w.model->setError(u"Touch Portal plugins folder not set"_s);

    auto* back = w.find<QPushButton>(u"backButton"_s);
    auto* forward = w.find<QPushButton>(u"forwardButton"_s);
    auto* close = w.find<QPushButton>(u"closeButton"_s);
    QVERIFY(back->isVisible());
    QCOMPARE(back->isEnabled(), backEnabled);
    if (forwardText.isEmpty()) {
        QVERIFY(close->isVisible());
        QVERIFY(!forward->isVisible());
        QVERIFY(close->isEnabled());
    } else {
        QVERIFY(!close->isVisible());
        QVERIFY(forward->isVisible());
        QCOMPARE(forward->text(), forwardText);
        QCOMPARE(forward->isEnabled(), forwardEnabled);
    }
    QCOMPARE(w.shown(u"headerSpinner"_s), busy);
    QVERIFY(w.find(u"openLogsButton"_s)->isEnabled());
}

void WindowTest::buttonsActOnTheModel() {
    Window w;
    w.click(u"forwardButton"_s);
    QCOMPARE(w.model->currentStep(), Step::choosePaths);
    QCOMPARE(w.currentPage()->objectName(), u"locationsPage"_s);
    w.click(u"backButton"_s);
    QCOMPARE(w.model->currentStep(), Step::welcome);

    // Keyboard: focus the forward button and press space.
    auto* forward = w.find<QPushButton>(u"forwardButton"_s);
    forward->setFocus(Qt::TabFocusReason);
    QTest::keyClick(forward, Qt::Key_Space);
    QCOMPARE(w.model->currentStep(), Step::choosePaths);
    // Disabled until both folders are set: a click does nothing.
    w.click(u"forwardButton"_s);
    QCOMPARE(w.model->currentStep(), Step::choosePaths);
    w.model->setXplanePath(w.bundle.bundlePath());
    w.model->setTouchPortalPlugins(w.bundle.bundlePath());
    w.click(u"forwardButton"_s);
    QCOMPARE(w.model->currentStep(), Step::review);

    // Next on an install step that is not busy (after a failure) moves on.
    w.model->setStageLabel(u"held"_s);
    w.model->setCurrentStep(Step::installPI);
    w.click(u"forwardButton"_s);
    QCOMPARE(w.model->currentStep(), Step::installTP);

    // Close asks the application to end.
    w.model->setCurrentStep(Step::done);
    QSignalSpy closing(w.view.get(), &WizardView::closeRequested);
    w.click(u"closeButton"_s);
    QCOMPARE(closing.count(), 1);
}

void WindowTest::installWithNothingChosenGoesStraightToDone() {
    Window w;
    w.model->setCurrentStep(Step::review);
    w.model->logLine(u"• an earlier line"_s);
    QTRY_COMPARE(w.model->log().size(), 1);
    w.model->setError(u"an earlier failure"_s);
    w.model->setStageLabel(u"an earlier stage"_s);
    for (const QString& toggle : {u"toggleXPPython"_s, u"togglePI"_s, u"toggleTP"_s})
        QTest::mouseClick(w.find<QAbstractButton>(toggle), Qt::LeftButton, {}, QPoint(8, 8));
    QVERIFY(w.model->installSteps().isEmpty());

    w.click(u"forwardButton"_s);
    QCOMPARE(w.model->currentStep(), Step::done);
    QCOMPARE(w.currentPage()->objectName(), u"donePage"_s);
    // Nothing was installed, and the page does not claim otherwise.
    QCOMPARE(w.text(u"doneTitle"_s), u"Nothing was installed."_s);
    QVERIFY(!w.shown(u"doneHint"_s));
    QVERIFY(w.model->log().isEmpty());
    QCOMPARE(w.model->error(), std::nullopt);
    QCOMPARE(w.model->stageLabel(), QString());
    // No run starts: nothing gets logged afterwards.
    QTest::qWait(100);
    QVERIFY(w.model->log().isEmpty());
}

void WindowTest::wholeInstallThroughTheWindow() {
    InstallingWindow w;
    const std::optional<BundleVersion> shipped = w.model->bundleVersion();
    QVERIFY(shipped);

    w.click(u"forwardButton"_s);
    QCOMPARE(w.model->currentStep(), Step::choosePaths);
    // The folders come through "Browse…" and the folder panel.
    w.click(u"xplaneBrowseButton"_s);
    QCOMPARE(w.text(u"xplanePath"_s), shown(w.xplaneFolder.path()));
    QVERIFY(w.shown(u"xplaneDetectedTag"_s));
    QVERIFY(!w.view->findChild<QPushButton*>(u"forwardButton"_s)->isEnabled());
    w.click(u"tpBrowseButton"_s);
    QCOMPARE(w.text(u"tpPath"_s), shown(w.pluginsFolder.path()));
    w.click(u"forwardButton"_s);
    QCOMPARE(w.model->currentStep(), Step::review);
    QCOMPARE(w.status(u"reviewStatus0"_s), u"Not installed"_s);
    // Let the lines logged so far arrive, as they do before a person's next press.
    QCoreApplication::processEvents();

    w.click(u"forwardButton"_s); // Install
    // Before the first step starts: the placeholder label and an empty log.
    QCOMPARE(w.model->currentStep(), Step::installXPPython);
    QCOMPARE(w.pages->currentWidget()->objectName(), u"progressPage"_s);
    QCOMPARE(w.text(u"stageLabel"_s), u"Installing\u2026"_s);
    QVERIFY(w.view->findChild<LogView*>(u"logView"_s)->shownLines().isEmpty());

    QTRY_COMPARE_WITH_TIMEOUT(w.model->currentStep(), Step::done, 60000);
    QCOMPARE(w.model->error(), std::nullopt);
    QCOMPARE(w.runsStarted(), 1);
    // One page through all three install steps.
    QCOMPARE(w.progressEntries, 1);
    QCOMPARE(w.pages->currentWidget()->objectName(), u"donePage"_s);
    QCOMPARE(w.model->log().constFirst(), u"Starting installation\u2026"_s);
    for (const Step step : {Step::installXPPython, Step::installPI, Step::installTP})
        QVERIFY2(w.model->log().contains(u"\u2022 "_s + stepTitle(step) + u" completed"_s),
                 qPrintable(stepTitle(step)));

    QVERIFY(QFileInfo(w.xplaneFolder.path() + u"/Resources/plugins/XPPython3"_s).isDir());
    QVERIFY(QFileInfo::exists(w.xplaneFolder.path() +
                              u"/Resources/plugins/PythonPlugins/PI_C172TouchPortal.py"_s));
    QVERIFY(QFileInfo(w.pluginsFolder.path() + u"/xplane-touchportal-vantelo-plugin"_s).isDir());
    // The completion page shows the versions refreshed at the end of the run.
    QTRY_COMPARE(w.status(u"doneStatus0"_s), u"Installed v"_s + shipped->xplane_plugin);
    QCOMPARE(w.status(u"doneStatus1"_s), u"Installed v"_s + shipped->pi_plugin);
    QCOMPARE(w.status(u"doneStatus2"_s), u"Installed v"_s + shipped->touchportal_plugin);
    QVERIFY(w.shown(u"closeButton"_s));

    // Back to the progress page: the run has a stage label, nothing starts again.
    w.click(u"backButton"_s);
    QCOMPARE(w.model->currentStep(), Step::installTP);
    QCOMPARE(w.progressEntries, 2);
    QTest::qWait(200);
    QCOMPARE(w.runsStarted(), 1);
    QVERIFY(!w.model->isBusy());
}

void WindowTest::failureOffersRetryAndBack() {
    InstallingWindow w;
    // The X-Plane components succeed; the Touch Portal plugin has no folder.
    w.model->setXplanePath(w.xplaneFolder.path());
    w.model->setCurrentStep(Step::review);
    w.click(u"forwardButton"_s);
    QTRY_VERIFY_WITH_TIMEOUT(w.model->error().has_value(), 60000);
    QCOMPARE(w.model->currentStep(), Step::installTP);
    QVERIFY(!w.model->isBusy());
    QCOMPARE(w.text(u"errorLabel"_s), u"Touch Portal plugins folder not set"_s);
    QVERIFY(w.shown(u"errorLabel"_s));
    QVERIFY(w.shown(u"retryButton"_s));
    QVERIFY(w.shown(u"errorBackButton"_s));
    QCOMPARE(w.progressEntries, 1);
    QCOMPARE(w.runsStarted(), 1);

    // Retry runs again from the first component, keeping the log.
    const qsizetype linesBefore = w.model->log().size();
    w.click(u"retryButton"_s);
    QVERIFY(!w.shown(u"errorLabel"_s));
    QVERIFY(!w.shown(u"retryButton"_s));
    QTRY_VERIFY_WITH_TIMEOUT(w.model->error().has_value() && !w.model->isBusy(), 60000);
    QCOMPARE(w.runsStarted(), 2);
    QVERIFY(w.model->log().size() > linesBefore);
    QCOMPARE(w.model->currentStep(), Step::installTP);
    QCOMPARE(w.progressEntries, 1);

    // Back moves to the previous install step: the same page, the message still there.
    w.click(u"errorBackButton"_s);
    QCOMPARE(w.model->currentStep(), Step::installPI);
    QCOMPARE(w.progressEntries, 1);
    QVERIFY(w.shown(u"errorLabel"_s));
    w.click(u"errorBackButton"_s);
    QCOMPARE(w.model->currentStep(), Step::installXPPython);
    w.click(u"errorBackButton"_s);
    QCOMPARE(w.model->currentStep(), Step::review);
    QCOMPARE(w.pages->currentWidget()->objectName(), u"reviewPage"_s);
    QTest::qWait(100);
    QCOMPARE(w.runsStarted(), 2);
}

// Closing while installing asks first. "Keep Installing" changes nothing;
// "Quit After This Step" hides the window, lets the running step finish,
// logs what was not installed, and only then asks the application to end.
void WindowTest::closingDuringAnInstallAsksFirst() {
#ifndef _WIN32
    // The window's claim in a runtime folder of the test's own.
    const QTemporaryDir runtime;
    const QByteArray oldRuntime = qgetenv("XDG_RUNTIME_DIR");
    const auto restore = qScopeGuard([&] { qputenv("XDG_RUNTIME_DIR", oldRuntime); });
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
#endif
    InstallFixture fixture;
    auto queues = std::make_unique<GatedTaskQueues>();
    GatedTaskQueues& gate = *queues;
    const std::unique_ptr<InstallerModel> model = makeWindowModel(
        fixture.bundle.bundle(), {fixture.xplane(), fixture.touchPortal()}, std::move(queues));
    model->pickXPlane();
    model->pickTP();
    WizardView view(*model);
    SingleWindow claim;
    QCOMPARE(claim.claim(), SingleWindow::Claim::mine);
    serveAsTheOneWindow(claim, view);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QSignalSpy closeRequested(&view, &WizardView::closeRequested);
    QSignalSpy leaving(&view, &WizardView::leaving);
    QSignalSpy lastWindowClosed(qApp, &QGuiApplication::lastWindowClosed);

    // The first step starts and waits at the gate until the window has closed.
    gate.shut();
    const auto release = qScopeGuard([&gate] { gate.open(); });
    model->setCurrentStep(Step::review);
    QTest::mouseClick(view.findChild<QPushButton*>(u"forwardButton"_s), Qt::LeftButton);
    QTRY_VERIFY(model->isBusy());
    QCOMPARE(model->currentStep(), Step::installXPPython);

    const auto closeAndAnswer = [&view](const QString& buttonName) {
        QVERIFY(!view.close());
        QMessageBox* question = nullptr;
        for (QMessageBox* box : view.findChildren<QMessageBox*>(u"quitQuestion"_s)) {
            if (box->isVisible())
                question = box;
        }
        QVERIFY(question);
        QCOMPARE(question->text(), u"An installation is in progress."_s);
        QTest::mouseClick(question->findChild<QPushButton*>(buttonName), Qt::LeftButton);
    };
    closeAndAnswer(u"keepInstallingButton"_s);
    QVERIFY(view.isVisible());
    QVERIFY(model->isInstalling());
    QCOMPARE(leaving.count(), 0);

    closeAndAnswer(u"quitAfterStepButton"_s);
    QVERIFY(!view.isVisible());
    QCOMPARE(leaving.count(), 1);
    // The hidden window is no longer the one to bring forward: the next
    // launch opens its own (a claim still held would wait for an answer
    // that this blocked thread never gives).
    {
        SingleWindow nextLaunch;
        QCOMPARE(nextLaunch.claim(std::nullopt, std::chrono::seconds(1)),
                 SingleWindow::Claim::mine);
    }
    QVERIFY(!view.isVisible());

    QCOMPARE(closeRequested.count(), 0); // the step is still running
    gate.open();
    QTRY_COMPARE_WITH_TIMEOUT(closeRequested.count(), 1, 60000);
    QCOMPARE(lastWindowClosed.count(), 0);
    QVERIFY(!model->isInstalling());
    const QStringList logged = logMessagesIn(LoggerService::logFilePath());
    QCOMPARE(logged.mid(logged.size() - 2),
             (QStringList{u"\u2022 "_s + stepTitle(Step::installXPPython) + u" completed"_s,
                          u"\u26A0\uFE0F Installation stopped; not installed: "_s +
                              stepTitle(Step::installPI) + u", "_s + stepTitle(Step::installTP)}));
    QVERIFY(QFileInfo::exists(fixture.xppython3() + u"/version.json"_s));
    QVERIFY(!QFileInfo::exists(fixture.pythonPlugins()));

    // Without an install running, the window closes without a question.
    view.show();
    QVERIFY(view.close());
}

void WindowTest::bringToFrontRestoresTheWindow() {
    Window w;
    w.view->showMinimized();
    QuorvinApp::bringToFront(*w.view);
    QVERIFY(!w.view->isMinimized());
    QVERIFY(w.view->isVisible());
    w.view->hide();
    QuorvinApp::bringToFront(*w.view);
    QVERIFY(w.view->isVisible());
}

void WindowTest::sidebarFollowsStepAndChoice() {
    Window w;
    w.model->setCurrentStep(Step::review);
    const QList<Step> all = allSteps();
    for (const Step step : all) {
        auto* label = w.find<QLabel>(u"sidebarRow_"_s + stepKey(step));
        QCOMPARE(label->property("reached").toBool(), rawValue(step) <= rawValue(Step::review));
        QCOMPARE(label->text(), stepTitle(step));
        QCOMPARE(label->palette().color(QPalette::WindowText),
                 step == Step::review ? VNTheme::primary() : VNTheme::secondary());
    }

    // Unticking a component removes its row at once; the order stays.
    QTest::mouseClick(w.find<QAbstractButton>(u"toggleTP"_s), Qt::LeftButton, {}, QPoint(8, 8));
    QVERIFY(!w.model->doInstallTP());
    QVERIFY(!w.view->findChild<QWidget*>(u"sidebarRow_installTP"_s));
    QStringList rows;
    for (QWidget* row : w.find(u"sidebarCard"_s)->findChildren<QWidget*>())
        if (row->objectName().startsWith(u"sidebarRow_"_s))
            rows.append(row->objectName().mid(11));
    QCOMPARE(rows, (QStringList{u"welcome"_s, u"choosePaths"_s, u"review"_s, u"installXPPython"_s,
                                u"installPI"_s, u"done"_s}));
}

void WindowTest::welcomeTexts() {
    Window w;
    QCOMPARE(w.currentPage()->objectName(), u"welcomePage"_s);
    QCOMPARE(w.text(u"welcomeTitle"_s), u"Welcome aboard"_s);
    QVERIFY(w.find<QLabel>(u"welcomeTitle"_s)->font().bold());
    QCOMPARE(w.text(u"welcomeIntro"_s),
             u"This installer will set up all you need to have a touch control of your planes in "
             u"XPlane 12 via the app Touch Portal.  Below, what you need to do first before this "
             u"installation."_s);
    const QStringList items{
        u"Install Xplane 12"_s,
        u"Install Touch Portal on your tablet (Android or iOS)"_s,
        u"Install Touch Portal on your computer (Mac or Windows)"_s,
        u"Then, Install VANTELO Plugin for Touch Portal and XPlane 12  via this specific "
        u"installer you are on! "_s,
    };
    for (int i = 1; i <= 4; ++i) {
        QCOMPARE(w.text(u"welcomeNumber%1"_s.arg(i)), u"%1>"_s.arg(i));
        QCOMPARE(w.text(u"welcomeItem%1"_s.arg(i)), items.at(i - 1));
    }
    QCOMPARE(w.text(u"headerTitle"_s), u"Touch Portal Plugin (vantelo) for Xplane 12"_s);
    QCOMPARE(w.text(u"headerSubtitle"_s),
             u"Touch Portal plugin for planes (for now Cessna 172) & " + xplane +
                 u" plugins installation assistant"_s);
}

void WindowTest::locationCards_data() {
    QTest::addColumn<bool>("set");
    QTest::addColumn<bool>("detected");

    QTest::newRow("unset") << false << false;
    QTest::newRow("set and detected") << true << true;
    QTest::newRow("set, not detected") << true << false;
    QTest::newRow("detected without a path") << false << true;
}

void WindowTest::locationCards() {
    QFETCH(bool, set);
    QFETCH(bool, detected);

    Window w;
    w.model->setCurrentStep(Step::choosePaths);
    // A path with "%1" in it is shown as it is.
    const QString xpFolder = w.bundle.bundlePath() + u"/X-Plane 12 %1"_s;
    const QString tpFolder = w.bundle.bundlePath() + u"/TouchPortal/plugins"_s;
    w.model->setXplanePath(set ? std::optional(xpFolder) : std::nullopt);
    w.model->setTouchPortalPlugins(set ? std::optional(tpFolder) : std::nullopt);
    w.model->setXplaneDetected(detected);
    w.model->setTpDetected(detected);

    QCOMPARE(w.text(u"locationsTitle"_s), u"Locations"_s);
    QCOMPARE(w.find<GlassCard>(u"xplaneCard"_s)->titleLabel()->text(), xplane);
    QCOMPARE(w.find<GlassCard>(u"tpCard"_s)->titleLabel()->text(),
             u"Touch Portal \u2013 Plugins folder"_s);
    QCOMPARE(w.text(u"xplaneFolderLabel"_s), u"Folder"_s);
    QCOMPARE(w.text(u"tpFolderLabel"_s), u"Folder"_s);
    QCOMPARE(w.text(u"xplanePath"_s), set ? shown(xpFolder) : u"Not set"_s);
    QCOMPARE(w.text(u"tpPath"_s), set ? shown(tpFolder) : u"Not set"_s);
    QCOMPARE(w.shown(u"xplaneExample"_s), !set);
    QCOMPARE(w.shown(u"tpExample"_s), !set);
    // Examples in the system's own terms.
#ifdef _WIN32
    QCOMPARE(w.text(u"xplaneExample"_s), u"Example: C:\\X-Plane 12"_s);
    QCOMPARE(w.text(u"tpExample"_s), u"Example: %APPDATA%\\TouchPortal\\plugins"_s);
#else
    QCOMPARE(w.text(u"xplaneExample"_s), u"Example: ~/X-Plane 12"_s);
    QCOMPARE(w.text(u"tpExample"_s), u"Example: ~/Documents/TouchPortal/plugins"_s);
#endif
    QVERIFY(w.find<QLabel>(u"xplaneExample"_s)->font().italic());
    QCOMPARE(w.shown(u"xplaneDetectedTag"_s), detected);
    QCOMPARE(w.shown(u"tpDetectedTag"_s), detected);
    QCOMPARE(w.find<QLabel>(u"xplaneDetectedTag"_s)->text(), u"Detected"_s);
    QCOMPARE(w.find<QPushButton>(u"xplaneBrowseButton"_s)->text(), u"Browse\u2026"_s);
    QCOMPARE(w.find<QPushButton>(u"tpBrowseButton"_s)->text(), u"Browse\u2026"_s);
}

void WindowTest::busyLocationsPage() {
    Window w;
    w.model->setCurrentStep(Step::choosePaths);
    QVERIFY(!w.shown(u"locationsSpinner"_s));
    QVERIFY(w.find(u"rescanButton"_s)->isEnabled());
    w.model->setIsBusy(true);
    QVERIFY(w.shown(u"locationsSpinner"_s));
    QVERIFY(!w.find(u"rescanButton"_s)->isEnabled());
    QVERIFY(w.find(u"xplaneBrowseButton"_s)->isEnabled());
    QVERIFY(w.find(u"tpBrowseButton"_s)->isEnabled());
    // A press that still reaches the page while busy starts no detection.
    const qsizetype lines = w.model->log().size();
    QMetaObject::invokeMethod(w.find<QPushButton>(u"rescanButton"_s), "clicked");
    QTest::qWait(50);
    QCOMPARE(w.model->log().size(), lines);
    w.model->setIsBusy(false);
    QVERIFY(!w.shown(u"locationsSpinner"_s));
    QVERIFY(w.find(u"rescanButton"_s)->isEnabled());
}

void WindowTest::reviewTogglesAreBoundToTheModel() {
    Window w;
    w.model->setCurrentStep(Step::review);
    QCOMPARE(w.text(u"reviewTitle"_s), u"Review"_s);
    QCOMPARE(w.text(u"reviewStatusTitle"_s), u"Detected status"_s);
    struct Toggle {
        QString name;
        QString text;
        bool (InstallerModel::*flag)() const;
    };
    const Toggle toggles[] = {
        {u"toggleXPPython"_s, u"Install "_s + xplane + u" \u2013 XPPython3"_s,
         &InstallerModel::doInstallXPPython},
        {u"togglePI"_s, u"Install "_s + xplane + u" \u2013 Vantelo (PI)"_s,
         &InstallerModel::doInstallPI},
        {u"toggleTP"_s, u"Install Touch Portal Vantelo plugin"_s, &InstallerModel::doInstallTP},
    };
    for (const Toggle& toggle : toggles) {
        auto* box = w.find<QAbstractButton>(toggle.name);
        QCOMPARE(box->text(), toggle.text);
        QVERIFY(box->isEnabled());
        QVERIFY(box->isChecked());
        // The keyboard reaches it: focus and space untick it, and the model follows.
        box->setFocus(Qt::TabFocusReason);
        QTest::keyClick(box, Qt::Key_Space);
        QVERIFY(!((*w.model).*toggle.flag)());
        QVERIFY(!box->isChecked());
    }
    // The model's flags drive the boxes too.
    w.model->setDoInstallPI(true);
    QVERIFY(w.find<QAbstractButton>(u"togglePI"_s)->isChecked());
    QVERIFY(!w.find<QAbstractButton>(u"toggleTP"_s)->isChecked());
}

void WindowTest::statusRows_data() {
    QTest::addColumn<std::optional<QString>>("xppython");
    QTest::addColumn<bool>("piPresent");
    QTest::addColumn<std::optional<QString>>("pi");
    QTest::addColumn<std::optional<QString>>("tp");
    QTest::addColumn<QStringList>("values");

    const std::optional<QString> none;
    QTest::newRow("nothing installed")
        << none << false << none << none
        << QStringList{u"Not installed"_s, u"Not installed"_s, u"Not installed"_s};
    QTest::newRow("plugin present without version")
        << none << true << none << none
        << QStringList{u"Not installed"_s, u"Installed v\u2014"_s, u"Not installed"_s};
    QTest::newRow("plugin version without the file")
        << none << false << std::optional(u"1.2.0"_s) << none
        << QStringList{u"Not installed"_s, u"Not installed"_s, u"Not installed"_s};
    QTest::newRow("all installed, versions verbatim")
        << std::optional(u"4.3.0"_s) << true << std::optional(u"1.2.0-beta 2"_s)
        << std::optional(u"?"_s)
        << QStringList{u"Installed v4.3.0"_s, u"Installed v1.2.0-beta 2"_s, u"Installed v?"_s};
}

void WindowTest::statusRows() {
    QFETCH(std::optional<QString>, xppython);
    QFETCH(bool, piPresent);
    QFETCH(std::optional<QString>, pi);
    QFETCH(std::optional<QString>, tp);
    QFETCH(QStringList, values);

    Window w;
    w.model->setCurrentStep(Step::review);
    w.model->setInstalledXPPythonVersion(xppython);
    w.model->setPiPresent(piPresent);
    w.model->setInstalledPI_Version(pi);
    w.model->setInstalledTP_Version(tp);
    const QStringList titles{u"X\u2011Plane Plugin \u2013 XPPython3"_s,
                             u"X\u2011Plane Plugin \u2013 Vantelo (PI)"_s,
                             u"Touch Portal Plugin \u2013 Vantelo"_s};
    for (const QString& prefix : {u"reviewStatus"_s, u"doneStatus"_s}) {
        if (prefix == u"doneStatus"_s)
            w.model->setCurrentStep(Step::done);
        for (int i = 0; i < 3; ++i) {
            auto* row = w.find<StatusRowLabel>(prefix + QString::number(i));
            QCOMPARE(row->title(), titles.at(i));
            QCOMPARE(row->value(), values.at(i));
            // One text for a screen reader, the title with its state.
            QAccessibleInterface* face = QAccessible::queryAccessibleInterface(row);
            QCOMPARE(face->role(), QAccessible::StaticText);
            QCOMPARE(face->text(QAccessible::Name), titles.at(i) + u": "_s + values.at(i));
        }
    }
}

void WindowTest::progressPageTexts() {
    Window w;
    w.model->setStageLabel(u"held"_s);
    w.model->setCurrentStep(Step::installXPPython);
    QCOMPARE(w.currentPage()->objectName(), u"progressPage"_s);
    // Once a step has started, the label names the step the sidebar marks.
    QCOMPARE(w.text(u"stageLabel"_s), stepTitle(Step::installXPPython));
    w.model->setCurrentStep(Step::installPI);
    QCOMPARE(w.text(u"stageLabel"_s), stepTitle(Step::installPI));
    w.model->setStageLabel(QString());
    QCOMPARE(w.text(u"stageLabel"_s), u"Installing\u2026"_s);
    w.model->setOverallProgress(1.0 / 3.0);
    QCOMPARE(w.find<VNProgressBar>(u"progressBar"_s)->value(), 333);

    QVERIFY(!w.shown(u"errorLabel"_s));
    QVERIFY(!w.shown(u"retryButton"_s));
    QVERIFY(!w.shown(u"errorBackButton"_s));
    w.model->setError(u"Could not copy A to B: No space left on device"_s);
    QVERIFY(w.shown(u"errorLabel"_s));
    QCOMPARE(w.text(u"errorLabel"_s), u"Could not copy A to B: No space left on device"_s);
    QCOMPARE(w.find<QLabel>(u"errorLabel"_s)->palette().color(QPalette::WindowText),
             VNTheme::failure());
    QVERIFY(w.shown(u"retryButton"_s));
    QVERIFY(w.shown(u"errorBackButton"_s));
    QCOMPARE(w.find<QPushButton>(u"retryButton"_s)->text(), u"Retry"_s);
    QCOMPARE(w.find<QPushButton>(u"errorBackButton"_s)->text(), u"Back"_s);
    w.model->setError(std::nullopt);
    QVERIFY(!w.shown(u"errorLabel"_s));
    QVERIFY(!w.shown(u"retryButton"_s));
}

void WindowTest::logAreaKeepsHeightAndScrollPosition() {
    Window w;
    w.view->resize(900, 900);
    w.model->setStageLabel(u"held"_s);
    w.model->setCurrentStep(Step::installXPPython);
    auto* area = w.find<LogView>(u"logView"_s);
    auto* text = w.find<QTextEdit>(u"logText"_s);
    QStringList lines;
    for (int i = 0; i < 120; ++i)
        lines.append(u"• line %1 of the log, long enough to wrap when the window is narrow, "
                     u"which it may well be"_s.arg(i));
    w.model->setLog(lines);
    QApplication::processEvents();
    QVERIFY(area->height() <= LogView::maximumAreaHeight);
    QCOMPARE(area->shownLines(), lines);
    QScrollBar* bar = text->verticalScrollBar();
    QVERIFY(bar->maximum() > 0);
    // It did not scroll by itself.
    QCOMPARE(bar->value(), 0);

    // The reader scrolls to the middle; new lines leave the view there.
    bar->setValue(bar->maximum() / 2);
    const int position = bar->value();
    for (int i = 0; i < 20; ++i) {
        lines.append(u"• appended %1"_s.arg(i));
        w.model->setLog(lines);
    }
    QApplication::processEvents();
    QCOMPARE(bar->value(), position);
    QCOMPARE(area->shownLines(), lines);
    // At the bottom it stays where it was too, rather than following.
    bar->setValue(bar->maximum());
    const int bottom = bar->value();
    lines.append(u"• one more"_s);
    w.model->setLog(lines);
    QApplication::processEvents();
    QCOMPARE(bar->value(), bottom);
    QVERIFY(area->height() <= LogView::maximumAreaHeight);

    // Emptied (the Install action) and refilled: only the new lines show.
    w.model->setLog({});
    QCOMPARE(area->shownLines(), QStringList());
    w.model->setLog({u"Starting installation\u2026"_s});
    QCOMPARE(area->shownLines(), QStringList{u"Starting installation\u2026"_s});
}

void WindowTest::logAreaStaysResponsive() {
    Window w;
    w.model->setStageLabel(u"held"_s);
    w.model->setCurrentStep(Step::installXPPython);
    // Lines arrive one by one through the main queue, as during an install.
    // Each line is its own task: the gap between two consecutive changes of
    // the log is what the window spent showing one line.
    constexpr int count = 4000;
    QElapsedTimer clock;
    qint64 last = -1;
    qint64 longest = 0;
    connect(w.model.get(), &InstallerModel::changed, this, [&](InstallerModel::Field field) {
        if (field != InstallerModel::Field::log)
            return;
        const qint64 now = clock.nsecsElapsed();
        if (last >= 0)
            longest = std::max(longest, now - last);
        last = now;
    });
    for (int i = 0; i < count; ++i)
        w.model->logLine(
            u"\u2022 Removing quarantine mark from Resources/plugins/XPPython3/file-%1"_s.arg(i));
    clock.start();
    QTRY_COMPARE_WITH_TIMEOUT(w.model->log().size(), count, 60000);
    QCOMPARE(w.find<LogView>(u"logView"_s)->shownLines().size(), count);
    QVERIFY2(longest < 50'000'000,
             qPrintable(u"longest gap between two lines: %1 ms"_s.arg(longest / 1'000'000)));
}

void WindowTest::minimumSizeAndSidebarWidth() {
    Window w;
    QCOMPARE(w.view->minimumSize(), QSize(760, 560));
    QVERIFY(w.view->minimumSizeHint().width() <= 760);
    QVERIFY(w.view->minimumSizeHint().height() <= 560);
    for (const QSize size : {QSize(760, 560), QSize(1400, 900)}) {
        for (const Step step : allSteps()) {
            w.model->setStageLabel(u"held"_s);
            w.model->setCurrentStep(step);
            w.view->resize(size);
            QApplication::processEvents();
            QCOMPARE(w.view->size(), size);
            const QWidget* sidebar = w.find(u"sidebarCard"_s);
            const QWidget* content = w.find(u"contentCard"_s);
            QVERIFY(sidebar->width() >= 240 && sidebar->width() <= 260);
            // The content card takes the rest of the row (16 of padding and gap).
            QCOMPARE(content->width(), size.width() - 16 * 3 - sidebar->width());
        }
    }
    w.view->resize(600, 400);
    QApplication::processEvents();
    QVERIFY(w.view->width() >= 760 && w.view->height() >= 560);
}

void WindowTest::everyControlHasAnAccessibleName() {
    Window w;
    w.model->setError(u"failed"_s);
    w.model->setStageLabel(u"held"_s);
    w.model->setIsBusy(true);
    for (const Step step : allSteps()) {
        w.model->setCurrentStep(step);
        QApplication::processEvents();
        for (QWidget* widget : w.view->findChildren<QWidget*>()) {
            if (!widget->isVisible() || !(widget->focusPolicy() & Qt::TabFocus))
                continue;
            QVERIFY2(!accessibleName(widget).isEmpty(),
                     qPrintable(stepKey(step) + u": "_s + widget->objectName() + u" "_s +
                                QString::fromLatin1(widget->metaObject()->className())));
        }
    }
    QVERIFY(!accessibleName(w.find(u"headerSpinner"_s)).isEmpty());

    // Tab walks from Back to the forward button and on into the page.
    w.model->setIsBusy(false);
    w.model->setCurrentStep(Step::review);
    w.view->activateWindow();
    auto* back = w.find<QPushButton>(u"backButton"_s);
    back->setFocus(Qt::TabFocusReason);
    QSet<QString> reached;
    for (int i = 0; i < 12; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        if (QWidget* focus = QApplication::focusWidget())
            reached.insert(focus->objectName());
    }
    for (const QString& name : {u"forwardButton"_s, u"toggleXPPython"_s, u"togglePI"_s,
                                u"toggleTP"_s, u"openLogsButton"_s, u"backButton"_s})
        QVERIFY2(reached.contains(name), qPrintable(name));
}

void WindowTest::pressedButtonDims() {
    for (const QString& name : {u"forwardButton"_s, u"backButton"_s}) {
        Window w;
        w.model->setCurrentStep(Step::review);
        auto* button = w.find<VNButton>(name);
        QCOMPARE(button->currentOpacity(), 1.0);
        QTest::mousePress(button, Qt::LeftButton);
        QCOMPARE(button->currentOpacity(), VNButtonStyle::pressedOpacity);
        QTest::mouseRelease(button, Qt::LeftButton, {}, QPoint(-5, -5)); // released outside
        QCOMPARE(button->currentOpacity(), 1.0);
    }
    // Painted: a pressed button's fill is dimmed, border included.
    VNButton button(u"Next"_s, VNPrimaryButtonStyle());
    button.resize(button.sizeHint());
    const QImage up = button.grab().toImage();
    button.setDown(true);
    const QImage down = button.grab().toImage();
    const QPoint middle(button.width() / 2, VNButton::focusMargin + 2);
    QCOMPARE(up.pixelColor(middle), VNTheme::accent());
    QVERIFY(down.pixelColor(middle) != up.pixelColor(middle));
}

void WindowTest::themeColoursFromTheBundle() {
    BundleFixture bundle;
    bundle.writeResource(
        u"colors.json"_s,
        "{\"VN.Ink\": \"#010203\", \"VN.Blue\": \"#102030\", \"VN.Slate\": \"nonsense\"}");
    const VNColorSet read = VNColorSet::fromFile(bundle.resourcesPath() + u"/colors.json"_s);
    const VNColorSet builtIn = VNColorSet::builtIn();
    QCOMPARE(read.ink, QColor(1, 2, 3));
    QCOMPARE(read.blue, QColor(0x10, 0x20, 0x30));
    QCOMPARE(read.navy, builtIn.navy);   // missing
    QCOMPARE(read.slate, builtIn.slate); // not a colour
    const VNColorSet missing = VNColorSet::fromFile(bundle.resourcesPath() + u"/none.json"_s);
    QCOMPARE(missing.ink, builtIn.ink);

    // The gradient runs Ink, Navy, Slate from the top-left to the bottom-right corner.
    const QLinearGradient gradient = VNTheme::bgGradient(QRectF(0, 0, 100, 50));
    QCOMPARE(gradient.start(), QPointF(0, 0));
    QCOMPARE(gradient.finalStop(), QPointF(100, 50));
    const QGradientStops stops = gradient.stops();
    QCOMPARE(stops.size(), 3);
    QCOMPARE(stops.at(0), QGradientStop(0.0, VNTheme::colors().ink));
    QCOMPARE(stops.at(1), QGradientStop(0.5, VNTheme::colors().navy));
    QCOMPARE(stops.at(2), QGradientStop(1.0, VNTheme::colors().slate));

    // A card without content still draws its padded background.
    QWidget host;
    host.resize(100, 100);
    auto* card = new GlassCard(nullptr, std::nullopt, &host);
    QCOMPARE(card->minimumSizeHint(), QSize(28, 28));
    QVERIFY(!card->titleLabel());
}

void WindowTest::failedStepNeverReachesDone() {
    InstallingWindow w;
    // The X-Plane components succeed; the Touch Portal plugin has no folder.
    w.model->setXplanePath(w.xplaneFolder.path());
    w.model->setCurrentStep(Step::review);
    w.click(u"forwardButton"_s);
    QTRY_VERIFY_WITH_TIMEOUT(w.model->error().has_value() && !w.model->isBusy(), 60000);
    QCOMPARE(w.model->currentStep(), Step::installTP);
    auto* forward = w.view->findChild<QPushButton*>(u"forwardButton"_s);
    QVERIFY(!forward->isEnabled());
    // Neither clicks nor the keyboard walk past the failed step to "complete".
    for (int i = 0; i < 3; ++i) {
        w.click(u"forwardButton"_s);
        QTest::keyClick(w.view.get(), Qt::Key_Return);
    }
    QCOMPARE(w.model->currentStep(), Step::installTP);
    QCOMPARE(w.pages->currentWidget()->objectName(), u"progressPage"_s);

    // Back from the failed step: the label and the sidebar name the same step.
    w.click(u"errorBackButton"_s);
    QCOMPARE(w.model->currentStep(), Step::installPI);
    QCOMPARE(w.text(u"stageLabel"_s), stepTitle(Step::installPI));
    QCOMPARE(w.view->findChild<QLabel*>(u"sidebarRow_installPI"_s)
                 ->palette()
                 .color(QPalette::WindowText),
             VNTheme::primary());
    QVERIFY(!forward->isEnabled());
}

void WindowTest::reviewShowsTheFoldersChosenNow() {
    // The folder found first holds XPPython3 4.3.0; the one picked later holds nothing.
    QTemporaryDir first;
    QTemporaryDir second;
    const QString xppython = first.path() + u"/Resources/plugins/XPPython3"_s;
    QVERIFY(QDir().mkpath(xppython));
    QFile record(xppython + u"/version.json"_s);
    QVERIFY(record.open(QIODevice::WriteOnly));
    record.write(R"({"xplane_plugin": "4.3.0"})");
    record.close();

    BundleFixture bundle;
    bundle.writeVersionJson();
    auto model = makeWindowModel(bundle.bundle(), {second.path()});
    WizardView view(*model);
    view.show();
    const auto status = [&] {
        return view.findChild<StatusRowLabel*>(u"reviewStatus0"_s)->value();
    };

    model->setXplanePath(first.path());
    model->refreshInstalledStates(); // as a Rescan reads it
    model->setCurrentStep(Step::review);
    QTRY_COMPARE(status(), u"Installed v4.3.0"_s);

    // Another folder through "Browse…", no Rescan: the review page reads it.
    model->back();
    QTest::mouseClick(view.findChild<QPushButton*>(u"xplaneBrowseButton"_s), Qt::LeftButton);
    QCOMPARE(model->xplanePath(), second.path());
    model->next();
    QTRY_COMPARE(status(), u"Not installed"_s);
}

void WindowTest::openLogsFolderSaysWhereTheLogIs() {
#ifdef _WIN32
    QSKIP("Explorer is part of Windows and is found without PATH: the log is always shown");
#endif
    // No session bus, no file manager and no desktop launcher on the path.
    QTemporaryDir emptyPath;
    const QByteArray path = qgetenv("PATH");
    const QByteArray bus = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    qputenv("PATH", emptyPath.path().toLocal8Bit());
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    const auto restore = qScopeGuard([&] {
        qputenv("PATH", path);
        if (!bus.isEmpty())
            qputenv("DBUS_SESSION_BUS_ADDRESS", bus);
    });

    Window w;
    QVERIFY(!w.shown(u"logsProblem"_s));
    w.click(u"openLogsButton"_s);
    const QString logFile = LoggerService::logFilePath();
    QTRY_VERIFY(w.shown(u"logsProblem"_s));
    QVERIFY2(w.text(u"logsProblem"_s).contains(logFile), qPrintable(w.text(u"logsProblem"_s)));
    QTRY_VERIFY(!w.model->log().isEmpty());
    QVERIFY(w.model->log().constLast().startsWith(u"\u26A0\uFE0F"_s));
    QVERIFY(w.model->log().constLast().contains(logFile));
}

void WindowTest::focusAfterTransitions_data() {
    QTest::addColumn<Step>("step");
    QTest::addColumn<bool>("foldersSet");
    QTest::addColumn<QString>("pressed"); // focused, then pressed with Space
    QTest::addColumn<QString>("expected");

    QTest::newRow("Next into Locations, a folder unset")
        << Step::welcome << false << u"forwardButton"_s << u"rescanButton"_s;
    QTest::newRow("Next into Locations, both set")
        << Step::welcome << true << u"forwardButton"_s << u"forwardButton"_s;
    QTest::newRow("Install") << Step::review << false << u"forwardButton"_s << u"logText"_s;
    QTest::newRow("Rescan") << Step::choosePaths << false << u"rescanButton"_s << u"rescanButton"_s;
    QTest::newRow("Back to the first page")
        << Step::choosePaths << false << u"backButton"_s << u"forwardButton"_s;
}

void WindowTest::focusAfterTransitions() {
    QFETCH(Step, step);
    QFETCH(bool, foldersSet);
    QFETCH(QString, pressed);
    QFETCH(QString, expected);

    Window w;
    if (foldersSet) {
        w.model->setXplanePath(w.bundle.bundlePath());
        w.model->setTouchPortalPlugins(w.bundle.bundlePath());
    }
    w.model->setCurrentStep(step);
    w.view->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w.view.get()));
    QStringList focused;
    QObject listening; // ends the connection with this test
    connect(qApp, &QApplication::focusChanged, &listening, [&](QWidget*, QWidget* now) {
        if (now)
            focused.append(now->objectName());
    });
    QWidget* start = w.find(pressed);
    start->setFocus(Qt::TabFocusReason);
    QTest::keyClick(start, Qt::Key_Space);
    QTRY_VERIFY(!w.model->isBusy());
    QTest::qWait(50);
    QTRY_COMPARE(QApplication::focusWidget()->objectName(), expected);
    // Never on a control whose next Space would open a window the user did not ask for.
    for (const QString& risky : {u"openLogsButton"_s, u"xplaneBrowseButton"_s, u"tpBrowseButton"_s})
        QVERIFY2(!focused.contains(risky), qPrintable(focused.join(u", "_s)));
}

void WindowTest::focusStartsVisiblyOnNext() {
    Window w;
    w.view->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w.view.get()));
    auto* forward = w.find<QPushButton>(u"forwardButton"_s);
    QCOMPARE(QApplication::focusWidget(), forward);
    // The focus ring is drawn around it.
    const QImage ringed = forward->grab().toImage();
    forward->clearFocus();
    const QImage plain = forward->grab().toImage();
    const QPoint edge(1, forward->height() / 2);
    QVERIFY(ringed.pixelColor(edge) != plain.pixelColor(edge));
}

void WindowTest::keysDoWhatUsersExpect_data() {
    QTest::addColumn<Step>("step");
    QTest::addColumn<QString>("focus"); // empty: no control of the page has focus
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("pressed"); // the button the key presses; empty: none
    QTest::addColumn<Step>("after");
    QTest::addColumn<bool>("tpChosen");

    const int enter = Qt::Key_Enter;
    const int ret = Qt::Key_Return;
    const int space = Qt::Key_Space;
    const QString forward = u"forwardButton"_s;
    QTest::newRow("Return on Next")
        << Step::welcome << forward << ret << forward << Step::choosePaths << true;
    QTest::newRow("Enter on Next")
        << Step::welcome << forward << enter << forward << Step::choosePaths << true;
    QTest::newRow("Return on Back")
        << Step::choosePaths << u"backButton"_s << ret << u"backButton"_s << Step::welcome << true;
    QTest::newRow("Return on another button presses that one")
        << Step::choosePaths << u"rescanButton"_s << ret << u"rescanButton"_s << Step::choosePaths
        << true;
    // A check box takes Space; Return is the default button's, here Install.
    QTest::newRow("Return on a check box presses Install")
        << Step::review << u"toggleTP"_s << ret << forward << Step::installXPPython << true;
    QTest::newRow("Enter on a check box presses Install")
        << Step::review << u"toggleTP"_s << enter << forward << Step::installXPPython << true;
    QTest::newRow("Space on a check box ticks it")
        << Step::review << u"toggleTP"_s << space << QString() << Step::review << false;
    QTest::newRow("Return on Close")
        << Step::done << u"closeButton"_s << ret << u"closeButton"_s << Step::done << true;
    QTest::newRow("Return, nothing focused: the default button")
        << Step::welcome << QString() << ret << forward << Step::choosePaths << true;
}

void WindowTest::keysDoWhatUsersExpect() {
    QFETCH(Step, step);
    QFETCH(QString, focus);
    QFETCH(int, key);
    QFETCH(QString, pressed);
    QFETCH(Step, after);
    QFETCH(bool, tpChosen);

    Window w;
    w.queues->hold(); // an install or a Rescan that a key starts stays at its start
    w.model->setCurrentStep(step);
    w.view->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w.view.get()));
    QWidget* target = focus.isEmpty() ? w.currentPage() : w.find(focus);
    target->setFocus(Qt::TabFocusReason);
    QCOMPARE(QApplication::focusWidget(), target);
    QStringList clicked;
    for (QPushButton* button : w.view->findChildren<QPushButton*>())
        connect(button, &QPushButton::clicked, button,
                [&clicked, button] { clicked.append(button->objectName()); });
    const Qt::KeyboardModifiers modifiers =
        key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier;
    QTest::keyClick(target, static_cast<Qt::Key>(key), modifiers);
    QCOMPARE(clicked, pressed.isEmpty() ? QStringList() : QStringList{pressed});
    QCOMPARE(w.model->currentStep(), after);
    QCOMPARE(w.model->doInstallTP(), tpChosen);
}

void WindowTest::escapeLeavesAsTheCloseBoxDoes() {
    // Outside an install the window closes, from any page and wherever the
    // keyboard is.
    for (const Step step : allSteps()) {
        Window w;
        w.model->setStageLabel(u"held"_s); // the progress page starts no run
        w.model->setCurrentStep(step);
        w.view->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w.view.get()));
        QWidget* focus = QApplication::focusWidget();
        QVERIFY2(focus, qPrintable(stepKey(step)));
        QTest::keyClick(focus, Qt::Key_Escape);
        QVERIFY2(!w.view->isVisible(), qPrintable(stepKey(step)));
    }

    // During an install it asks first; the question goes away by itself
    // once the step it waits for has ended the run.
    QTemporaryDir plugins;
    Window w({plugins.path()});
    w.model->setDoInstallXPPython(false);
    w.model->setDoInstallPI(false);
    w.model->pickTP();
    w.model->setCurrentStep(Step::review);
    w.view->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w.view.get()));
    w.queues->hold();
    w.click(u"forwardButton"_s);                    // Install
    QTRY_COMPARE(w.queues->held(), std::size_t(1)); // the step waits at its start
    QVERIFY(w.model->isInstalling());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QPointer<QMessageBox> question = w.find<QMessageBox>(u"quitQuestion"_s);
    QVERIFY(question && question->isVisible());
    QVERIFY(w.view->isVisible());
    w.queues->release();
    QTRY_VERIFY(!w.model->isInstalling());
    QTRY_VERIFY(!question || !question->isVisible());
    QVERIFY(w.view->isVisible()); // nobody answered: the window stays
}

void WindowTest::browseMovesOnToNext() {
    QTemporaryDir xplaneFolder;
    QTemporaryDir pluginsFolder;
    // X-Plane chosen, then a cancel, then the plugins folder.
    Window w({xplaneFolder.path(), QString(), pluginsFolder.path()});
    w.model->setCurrentStep(Step::choosePaths);
    w.view->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w.view.get()));
    const auto press = [&](const QString& name) {
        QWidget* button = w.find(name);
        button->setFocus(Qt::TabFocusReason);
        QTest::keyClick(button, Qt::Key_Space);
    };
    // Next still waits for the other folder: the keyboard stays where it was.
    press(u"xplaneBrowseButton"_s);
    QCOMPARE(w.model->xplanePath(), xplaneFolder.path());
    QCOMPARE(QApplication::focusWidget()->objectName(), u"xplaneBrowseButton"_s);
    press(u"tpBrowseButton"_s); // cancelled
    QCOMPARE(QApplication::focusWidget()->objectName(), u"tpBrowseButton"_s);
    // With both folders set, on to Next: Return moves on.
    press(u"tpBrowseButton"_s);
    QCOMPARE(w.model->touchPortalPlugins(), pluginsFolder.path());
    QCOMPARE(QApplication::focusWidget()->objectName(), u"forwardButton"_s);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QCOMPARE(w.model->currentStep(), Step::review);
}

// A folder chosen as X-Plane's that does not look like an installation is
// kept, and the locations card and the review page say what is doubtful; a
// real one shows X-Plane's version instead.
void WindowTest::aDoubtfulXPlaneFolderIsNamed() {
    QTemporaryDir emptyFolder;
    QTemporaryDir xplane;
    QDir().mkpath(xplane.path() + u"/Resources/plugins"_s);
    writeFile(xplane.path() + u"/Log.txt"_s, "Log.txt for X-Plane 12.1.4 (build 121409)\n");
    Window w({emptyFolder.path(), xplane.path()});
    w.model->setCurrentStep(Step::choosePaths);
    QVERIFY(!w.shown(u"xplaneNote"_s));

    const QString doubt = u"\u26A0\uFE0F This folder does not look like an X\u2011Plane 12 "
                          u"installation (no %1)."_s.arg(shown(u"Resources/plugins"_s));
    w.find<QPushButton>(u"xplaneBrowseButton"_s)->click();
    QCOMPARE(w.model->xplanePath(), emptyFolder.path());
    QVERIFY(w.shown(u"xplaneNote"_s));
    QCOMPARE(w.text(u"xplaneNote"_s), doubt);
    QTRY_VERIFY(w.model->log().contains(doubt));
    w.model->setCurrentStep(Step::review);
    QVERIFY(w.shown(u"reviewXPlaneNote"_s));
    QCOMPARE(w.text(u"reviewXPlaneNote"_s), doubt);
    checkAndSaveScreenshot(*w.view, u"review-doubtful-xplane"_s);

    w.model->setCurrentStep(Step::choosePaths);
    w.find<QPushButton>(u"xplaneBrowseButton"_s)->click();
    QCOMPARE(w.text(u"xplaneNote"_s), u"X\u2011Plane 12.1.4"_s);
    w.model->setCurrentStep(Step::review);
    QVERIFY(!w.shown(u"reviewXPlaneNote"_s));
}

void WindowTest::laterLaunchChoosesBeforeTheInstall() {
    Window w;
    QVERIFY(w.view->takeMode(Mode::tpOnly));
    QCOMPARE(w.model->installSteps(), QList<Step>{Step::installTP});
    w.model->setCurrentStep(Step::review);
    QVERIFY(w.view->takeMode(Mode::xppython3Only));
    QCOMPARE(w.model->installSteps(), QList<Step>{Step::installXPPython});
    // Once installing has started, or has ended, the window keeps its choice.
    for (const Step step : {Step::installXPPython, Step::done}) {
        w.model->setStageLabel(u"held"_s);
        w.model->setCurrentStep(step);
        QVERIFY(!w.view->takeMode(Mode::piOnly));
        QCOMPARE(w.model->installSteps(), QList<Step>{Step::installXPPython});
    }
}

void WindowTest::donePageSaysWhatIsTrue_data() {
    QTest::addColumn<QList<Step>>("chosen");
    QTest::addColumn<QList<Step>>("installed");
    QTest::addColumn<QString>("heading");
    QTest::addColumn<bool>("hint");

    const QList<Step> all{Step::installXPPython, Step::installPI, Step::installTP};
    QTest::newRow("nothing chosen, something installed before")
        << QList<Step>() << all << u"Nothing was installed."_s << false;
    QTest::newRow("everything chosen is installed")
        << all << all << u"\u2705 Installation complete!"_s << true;
    QTest::newRow("the one chosen is installed")
        << QList<Step>{Step::installTP} << QList<Step>{Step::installTP}
        << u"\u2705 Installation complete!"_s << true;
    QTest::newRow("removed since")
        << all << QList<Step>{Step::installXPPython}
        << u"No longer installed: Vantelo "_s + xplane + u" plugin, Vantelo Touch Portal plugin."_s
        << false;
}

void WindowTest::donePageSaysWhatIsTrue() {
    QFETCH(QList<Step>, chosen);
    QFETCH(QList<Step>, installed);
    QFETCH(QString, heading);
    QFETCH(bool, hint);

    Window w;
    w.model->setDoInstallXPPython(chosen.contains(Step::installXPPython));
    w.model->setDoInstallPI(chosen.contains(Step::installPI));
    w.model->setDoInstallTP(chosen.contains(Step::installTP));
    const auto show = [&w](const QList<Step>& present) {
        w.model->setInstalledXPPythonVersion(
            present.contains(Step::installXPPython) ? std::optional(u"4.3.0"_s) : std::nullopt);
        w.model->setPiPresent(present.contains(Step::installPI));
        w.model->setInstalledTP_Version(
            present.contains(Step::installTP) ? std::optional(u"1.1.0"_s) : std::nullopt);
    };
    // Everything there when the page is put on screen, then what is there now.
    show({Step::installXPPython, Step::installPI, Step::installTP});
    w.model->setCurrentStep(Step::done);
    show(installed);
    QCOMPARE(w.text(u"doneTitle"_s), heading);
    QCOMPARE(w.shown(u"doneHint"_s), hint);
    QCOMPARE(w.text(u"doneHint"_s),
             u"You can now launch "_s + xplane + u" and Touch Portal to start using the plugin."_s);
    QCOMPARE(accessibleName(w.find(u"doneTitle"_s)), heading);
}

namespace {

// Every node of the window's accessibility tree that is shown, depth first.
void shownNodes(QAccessibleInterface* node, QList<QAccessibleInterface*>& out) {
    if (!node || node->state().invisible)
        return;
    out.append(node);
    // The insides of text areas and scroll bars are Qt's own.
    if (node->role() == QAccessible::EditableText || node->role() == QAccessible::ScrollBar)
        return;
    for (int i = 0; i < node->childCount(); ++i)
        shownNodes(node->child(i), out);
}

} // namespace

void WindowTest::accessibleTree() {
    Window w;
    w.model->setError(u"Touch Portal plugins folder not set"_s);
    w.model->setStageLabel(u"held"_s);
    w.model->setInstalledXPPythonVersion(u"4.3.0"_s);
    const QSet<QAccessible::Role> leafRoles{
        QAccessible::Button,       QAccessible::CheckBox,  QAccessible::StaticText,
        QAccessible::ProgressBar,  QAccessible::Animation, QAccessible::EditableText,
        QAccessible::ScrollBar,    QAccessible::Graphic,   QAccessible::Separator,
        QAccessible::Notification, QAccessible::Heading};
    // Decoration and scroll bars need no name; everything else does.
    const QSet<QAccessible::Role> unnamed{QAccessible::Graphic, QAccessible::Separator,
                                          QAccessible::ScrollBar};
    for (const bool busy : {false, true}) {
        w.model->setIsBusy(busy);
        for (const Step step : allSteps()) {
            w.model->setCurrentStep(step);
            QApplication::processEvents();
            QList<QAccessibleInterface*> nodes;
            shownNodes(QAccessible::queryAccessibleInterface(w.view.get()), nodes);
            for (QAccessibleInterface* node : std::as_const(nodes)) {
                const QObject* object = node->object();
                const QString where =
                    stepKey(step) + u": "_s +
                    (object ? object->objectName() + u" "_s +
                                  QString::fromLatin1(object->metaObject()->className())
                            : QString());
                if (node->childCount() > 0)
                    continue;
                QVERIFY2(leafRoles.contains(node->role()),
                         qPrintable(where + u" role %1"_s.arg(node->role())));
                if (!unnamed.contains(node->role()))
                    QVERIFY2(!node->text(QAccessible::Name).trimmed().isEmpty(), qPrintable(where));
            }
        }
    }
    w.model->setIsBusy(false);

    const auto face = [&](const QString& name) {
        return QAccessible::queryAccessibleInterface(w.find(name));
    };
    w.model->setCurrentStep(Step::review);
    QTest::qWait(20); // the page reads the (unset) folders again
    w.model->setInstalledXPPythonVersion(u"4.3.0"_s);
    QCOMPARE(face(u"reviewStatus0"_s)->text(QAccessible::Name),
             xplane + u" Plugin \u2013 XPPython3: Installed v4.3.0"_s);
    QCOMPARE(face(u"toggleTP"_s)->role(), QAccessible::CheckBox);
    QVERIFY(face(u"toggleTP"_s)->state().checked);
    QCOMPARE(face(u"forwardButton"_s)->role(), QAccessible::Button);
    QVERIFY(face(u"forwardButton"_s)->state().defaultButton);
    QCOMPARE(face(u"headerSpinner"_s)->role(), QAccessible::Animation);
    // Decoration is not read: the icon beside the product's title, the
    // cards' shadows, the separator lines.
    QVERIFY(face(u"appIcon"_s)->state().invisible);
    for (QWidget* decoration : w.view->findChildren<QWidget*>()) {
        if (qobject_cast<CardShadow*>(decoration) || qobject_cast<VNDivider*>(decoration))
            QVERIFY(QAccessible::queryAccessibleInterface(decoration)->state().invisible);
    }
    // Each page's title is its heading.
    const QList<std::pair<Step, QString>> headings{{Step::welcome, u"welcomeTitle"_s},
                                                   {Step::choosePaths, u"locationsTitle"_s},
                                                   {Step::review, u"reviewTitle"_s},
                                                   {Step::installPI, u"stageLabel"_s},
                                                   {Step::done, u"doneTitle"_s}};
    for (const auto& [step, name] : headings) {
        w.model->setCurrentStep(step);
        QCOMPARE(face(name)->role(), QAccessible::Heading);
        QCOMPARE(face(name)->text(QAccessible::Name), w.text(name));
    }
    // The welcome page's numbered items are read as one item each.
    w.model->setCurrentStep(Step::welcome);
    QCOMPARE(face(u"welcomeList"_s)->role(), QAccessible::List);
    QCOMPARE(
        readingOrder(face(u"welcomeList"_s)),
        (QStringList{u"%1:1. Install Xplane 12"_s.arg(QAccessible::ListItem),
                     u"%1:2. Install Touch Portal on your tablet (Android or iOS)"_s.arg(
                         QAccessible::ListItem),
                     u"%1:3. Install Touch Portal on your computer (Mac or Windows)"_s.arg(
                         QAccessible::ListItem),
                     u"%1:4. Then, Install VANTELO Plugin for Touch Portal and XPlane 12  "
                     u"via this specific installer you are on!"_s.arg(QAccessible::ListItem)}));

    w.model->setCurrentStep(Step::choosePaths);
    w.model->setXplaneDetected(true);
    QCOMPARE(face(u"xplanePath"_s)->text(QAccessible::Name), xplane + u": Not set"_s);
    QCOMPARE(face(u"xplaneDetectedTag"_s)->text(QAccessible::Name), xplane + u": Detected"_s);
    QCOMPARE(face(u"xplaneBrowseButton"_s)->text(QAccessible::Name), u"Browse\u2026 "_s + xplane);

    w.model->setCurrentStep(Step::installPI);
    QCOMPARE(face(u"progressBar"_s)->role(), QAccessible::ProgressBar);
    QCOMPARE(face(u"progressBar"_s)->text(QAccessible::Name), stepTitle(Step::installPI));
    QCOMPARE(face(u"sidebarRow_installPI"_s)->text(QAccessible::Name), stepTitle(Step::installPI));
    QCOMPARE(face(u"sidebarRow_installPI"_s)->text(QAccessible::Description), u"Current step"_s);
}

namespace {

// Where a screen reader's reading order, which is the order of a node's
// children, goes against the order on screen: a node read after one that
// stands below it in the same column, or to its right on the same line.
QStringList readingOrderFaults(QAccessibleInterface* node) {
    QStringList faults;
    if (!node || node->state().invisible || node->role() == QAccessible::EditableText ||
        node->role() == QAccessible::ScrollBar)
        return faults;
    QList<QAccessibleInterface*> children;
    for (int i = 0; i < node->childCount(); ++i) {
        QAccessibleInterface* child = node->child(i);
        if (!child || child->state().invisible)
            continue;
        // Unnamed decoration (the cards' shadows) is not read.
        if (child->role() == QAccessible::Graphic && child->text(QAccessible::Name).isEmpty())
            continue;
        children.append(child);
        faults += readingOrderFaults(child);
    }
    const auto describe = [](QAccessibleInterface* face) {
        return u"%1 (%2)"_s.arg(face->text(QAccessible::Name),
                                face->object() ? face->object()->objectName() : QString());
    };
    for (qsizetype i = 1; i < children.size(); ++i) {
        const QRect before = children.at(i - 1)->rect();
        const QRect after = children.at(i)->rect();
        const bool sameColumn = after.left() <= before.right() && before.left() <= after.right();
        const bool sameLine = after.top() <= before.bottom() && before.top() <= after.bottom();
        if ((sameColumn && after.bottom() < before.top()) ||
            (sameLine && after.right() < before.left()))
            faults.append(describe(children.at(i)) + u" is read after "_s +
                          describe(children.at(i - 1)));
    }
    return faults;
}

} // namespace

void WindowTest::accessibleOrderFollowsTheScreen() {
    Window w;
    w.model->setStageLabel(u"held"_s);
    w.model->setError(u"Touch Portal plugins folder not set"_s);
    w.model->setInstalledXPPythonVersion(u"4.3.0"_s);
    for (const bool foldersSet : {false, true}) {
        w.model->setXplanePath(foldersSet ? std::optional(w.bundle.bundlePath()) : std::nullopt);
        w.model->setXplaneDetected(foldersSet);
        for (const Step step : allSteps()) {
            w.model->setCurrentStep(step);
            QVERIFY(settle(*w.view));
            const QStringList faults =
                readingOrderFaults(QAccessible::queryAccessibleInterface(w.view.get()));
            QVERIFY2(faults.isEmpty(), qPrintable(stepKey(step) + u": "_s + faults.join(u"; "_s)));
        }
    }
    // Rows rebuilt after a change of the chosen components are still read first.
    w.model->setCurrentStep(Step::review);
    w.model->setDoInstallPI(false);
    QVERIFY(settle(*w.view));
    const QStringList faults =
        readingOrderFaults(QAccessible::queryAccessibleInterface(w.view.get()));
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u"; "_s)));

    // The window is a window to assistive technology, named by its title.
    QAccessibleInterface* window = QAccessible::queryAccessibleInterface(w.view.get());
    QCOMPARE(window->role(), QAccessible::Window);
    QCOMPARE(window->text(QAccessible::Name), w.view->windowTitle());
}

void WindowTest::screenReaderHearsEachPage() {
    QTemporaryDir folder;
    Window w({folder.path(), folder.path()});
    w.view->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w.view.get()));
    Announcements announcements;
    // The heading is read once the keyboard has arrived on the new page.
    QTest::keyClick(w.find(u"forwardButton"_s), Qt::Key_Return);
    QTRY_COMPARE(announcements.heard(), QStringList{u"Locations"_s});
    w.click(u"xplaneBrowseButton"_s);
    w.click(u"tpBrowseButton"_s);
    QTest::keyClick(w.find(u"forwardButton"_s), Qt::Key_Return);
    QTRY_COMPARE(announcements.heard(), (QStringList{u"Locations"_s, u"Review"_s}));
    for (const QString& toggle : {u"toggleXPPython"_s, u"togglePI"_s, u"toggleTP"_s})
        QTest::keyClick(w.find(toggle), Qt::Key_Space);
    // On the last page the heading is read, not only the Close button.
    QTest::keyClick(w.find(u"forwardButton"_s), Qt::Key_Return);
    QTRY_COMPARE(announcements.heard(),
                 (QStringList{u"Locations"_s, u"Review"_s, u"Nothing was installed."_s}));
    QCOMPARE(QApplication::focusWidget()->objectName(), u"closeButton"_s);
    // A heading that changes while its page is shown is read again.
    w.model->setDoInstallTP(true);
    QTRY_COMPARE(announcements.last(), u"No longer installed: Vantelo Touch Portal plugin."_s);
}

void WindowTest::messageBoxesReadTheirTextFirst() {
    Window w;
    QMessageBox* question = makeQuitWhileInstallingQuestion(w.view.get());
    question->open();
    QVERIFY(QTest::qWaitForWindowExposed(question));
    const QStringList order = readingOrder(QAccessible::queryAccessibleInterface(question));
    const auto at = [&order](const QString& entry) {
        for (qsizetype i = 0; i < order.size(); ++i) {
            if (order.at(i).endsWith(u':' + entry))
                return i;
        }
        return qsizetype(-1);
    };
    const qsizetype text = at(question->text());
    const qsizetype more = at(question->informativeText());
    QVERIFY2(text >= 0 && more > text, qPrintable(order.join(u" | "_s)));
    // Then the buttons; the icon is decoration. The box is dark like the window.
    QCOMPARE(order.size(), more + 2);
    QVERIFY(question->palette().color(QPalette::Window).lightness() < 80);
    question->close();
}

void WindowTest::failureIsAnnounced() {
    Window w;
    w.model->setStageLabel(u"held"_s);
    w.model->setCurrentStep(Step::installTP);
    QApplication::processEvents();
    const auto face = [&](const QString& name) {
        return QAccessible::queryAccessibleInterface(w.find(name));
    };
    // The keyboard is on the log when a run fails. The message is a
    // notification, which a screen reader announces as it appears (a static
    // text appearing is not announced), and Retry says what failed.
    for (const QString& error : {u"Touch Portal plugins folder not set"_s, longError()}) {
        w.model->setError(std::nullopt);
        QVERIFY(face(u"errorLabel"_s)->state().invisible);
        w.model->setError(error);
        QVERIFY(!face(u"errorLabel"_s)->state().invisible);
        QCOMPARE(face(u"errorLabel"_s)->role(), QAccessible::Notification);
        QCOMPARE(face(u"errorLabel"_s)->text(QAccessible::Name), error);
        QCOMPARE(face(u"retryButton"_s)->text(QAccessible::Name), u"Retry"_s);
        QCOMPARE(face(u"retryButton"_s)->text(QAccessible::Description), error);
    }
}

void WindowTest::initialSizeFitsTheScreen_data() {
    QTest::addColumn<QSize>("available");
    QTest::addColumn<QSize>("expected");
    QTest::addColumn<QSize>("minimum");
    QTest::newRow("large screen") << QSize(1920, 1040) << QSize(900, 660) << QSize(760, 560);
    QTest::newRow("800 by 600") << QSize(800, 600) << QSize(784, 560) << QSize(760, 560);
    // 1920 by 1080 at twice the scale, less a panel.
    QTest::newRow("too low for the minimum")
        << QSize(960, 508) << QSize(900, 460) << QSize(760, 460);
    QTest::newRow("smaller than the minimum")
        << QSize(640, 480) << QSize(624, 432) << QSize(624, 432);
}

void WindowTest::initialSizeFitsTheScreen() {
    QFETCH(QSize, available);
    QFETCH(QSize, expected);
    QFETCH(QSize, minimum);
    QCOMPARE(WizardView::initialSize(available), expected);
    QCOMPARE(WizardView::minimumSizeFor(available), minimum);

    // A new window on this screen fits its available area, footer included.
    Window w;
    const QRect area = w.view->screen()->availableGeometry();
    if (area.width() >= WizardView::minimumWidth && area.height() >= WizardView::minimumHeight) {
        QVERIFY(w.view->width() <= area.width());
        QVERIFY(w.view->height() <= area.height());
    }
}

void WindowTest::smallScreenScrollsTheWindow() {
    // A window as small as a screen of 800 by 600 at twice the scale allows.
    Window w;
    const QSize small = WizardView::minimumSizeFor(QSize(400, 300));
    w.view->setMinimumSize(small);
    w.view->resize(small);
    QVERIFY(settle(*w.view));
    QCOMPARE(w.view->size(), small);
    auto* scroll = w.find<QScrollArea>(u"windowScroll"_s);
    QVERIFY(scroll);
    QVERIFY(scroll->verticalScrollBar()->maximum() > 0);
    for (const QScrollBar* bar : {scroll->verticalScrollBar(), scroll->horizontalScrollBar()})
        QVERIFY(!bar->styleSheet().isEmpty()); // in the theme's look
    // Tab reaches the footer's buttons and brings each into view.
    w.view->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w.view.get()));
    w.model->setCurrentStep(Step::review);
    QVERIFY(settle(*w.view));
    for (const QString& name : {u"backButton"_s, u"forwardButton"_s}) {
        QWidget* button = w.find(name);
        scroll->verticalScrollBar()->setValue(0);
        scroll->horizontalScrollBar()->setValue(0);
        for (int i = 0; i < 12 && QApplication::focusWidget() != button; ++i)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), button);
        const QRect area(button->mapTo(scroll->viewport(), QPoint(0, 0)), button->size());
        QVERIFY2(scroll->viewport()->rect().contains(area), qPrintable(name));
    }
    // With room for the minimum size nothing of the window scrolls.
    w.view->setMinimumSize(WizardView::minimumWidth, WizardView::minimumHeight);
    w.view->resize(WizardView::minimumWidth, WizardView::minimumHeight);
    QVERIFY(settle(*w.view));
    QCOMPARE(scroll->verticalScrollBar()->maximum(), 0);
    QCOMPARE(scroll->horizontalScrollBar()->maximum(), 0);
}

void WindowTest::smallWindowsKeepEverythingInView_data() {
    QTest::addColumn<QSize>("size");
    QTest::newRow("roomy") << QSize(900, 660);
    QTest::newRow("800 by 600 screen") << WizardView::initialSize(QSize(800, 600));
    // 1280 by 1024 at twice the scale, less a panel.
    QTest::newRow("1280 by 1024 at 2x") << WizardView::initialSize(QSize(640, 490));
}

void WindowTest::smallWindowsKeepEverythingInView() {
    QFETCH(QSize, size);
    Window w;
    w.view->setMinimumSize(WizardView::minimumSizeFor(size + QSize(16, 40)));
    w.view->resize(size);
    w.model->setCurrentStep(Step::choosePaths);
    QVERIFY(settle(*w.view));
    QCOMPARE(w.view->size(), size);
    const auto area = [&w](const QString& name) {
        QWidget* widget = w.find(name);
        return QRect(widget->mapTo(w.view.get(), QPoint(0, 0)), widget->size());
    };
    // Nothing scrolls sideways: the cards fit the window's width.
    auto* scroll = w.find<QScrollArea>(u"windowScroll"_s);
    QCOMPARE(scroll->horizontalScrollBar()->maximum(), 0);
    QVERIFY(area(u"contentCard"_s).right() < size.width());
    // The header gives up padding before the sidebar scrolls its rows away.
    // Wine has none of Windows' own fonts: its fallback is wide enough that
    // at 2x on the smallest screen even the least header leaves rows out.
    auto* sidebar = w.find<QScrollArea>(u"sidebarScroll"_s);
#ifdef _WIN32
    const bool fallbackFontTooWide = size.height() < 500;
#else
    const bool fallbackFontTooWide = false;
#endif
    if (!fallbackFontTooWide)
        QCOMPARE(sidebar->verticalScrollBar()->maximum(), 0);
    QVERIFY(w.find(u"header"_s)->height() <= (size.height() >= 660 ? 160 : 110));
    // The footer's buttons line up with the cards' edges.
    const int ring = VNButton::focusMargin;
    QCOMPARE(area(u"backButton"_s).left() + ring, area(u"sidebarCard"_s).left());
    QCOMPARE(area(u"forwardButton"_s).right() - ring, area(u"contentCard"_s).right());

    // A long message about the logs folder goes below "Maintenance…", which stays in view.
    w.find<QLabel>(u"logsProblem"_s)
        ->setText(u"No file manager could show the logs folder. The log file is "_s + longError());
    w.find(u"logsProblem"_s)->show();
    QVERIFY(settle(*w.view));
    QWidget* maintenance = w.find(u"maintenanceButton"_s);
    const QRect shown(maintenance->mapTo(sidebar->viewport(), QPoint(0, 0)), maintenance->size());
    QVERIFY(sidebar->viewport()->rect().contains(shown));
}

void WindowTest::pathsWrapAndStaySelectable() {
    Window w;
    w.view->resize(900, 660);
    w.model->setCurrentStep(Step::choosePaths);
    const QString usual = u"/home/pilot/Documents/TouchPortal/plugins"_s;
    const QString deep = u"/home/pilot/Simulators/Flight/X-Plane 12 (Steam edition)/"
                         u"a long folder name kept for this test/and another level/plugins"_s;
    for (const QString& path : {usual, deep}) {
        w.model->setTouchPortalPlugins(path);
        QVERIFY(settle(*w.view));
        auto* label = w.find<QLabel>(u"tpPath"_s);
        QCOMPARE(label->text(), shown(path));
        QVERIFY(label->wordWrap());
        // Tall enough for every line at its width: nothing is cut.
        QVERIFY2(label->height() >= label->heightForWidth(label->width()), qPrintable(path));
        QVERIFY(label->textInteractionFlags() & Qt::TextSelectableByMouse);
        // Read once: the name holds the path, nothing repeats it.
        QCOMPARE(accessibleName(label), u"Touch Portal \u2013 Plugins folder: "_s + shown(path));
        QCOMPARE(QAccessible::queryAccessibleInterface(label)->text(QAccessible::Description),
                 QString());
    }
    QVERIFY(w.find<QLabel>(u"tpPath"_s)->height() > w.find<QLabel>(u"tpFolderLabel"_s)->height());
    // Only a path beyond any reasonable length is shortened; all of it stays reachable.
    const QString absurd = u"/"_s + QString(2000, u'x');
    w.model->setTouchPortalPlugins(absurd);
    auto* label = w.find<QLabel>(u"tpPath"_s);
    QVERIFY(label->text().size() < absurd.size());
    QVERIFY(label->text().contains(u'\u2026'));
    QCOMPARE(label->toolTip(), shown(absurd));
}

void WindowTest::longErrorKeepsRetryAndBackInView() {
    Window w;
    w.view->resize(WizardView::minimumWidth, WizardView::minimumHeight);
    w.model->setStageLabel(u"held"_s);
    w.model->setCurrentStep(Step::installTP);
    w.model->setLog(QStringList(40, u"\u2022 a line of the log"_s));
    w.model->setError(longError());
    QVERIFY(settle(*w.view));
    auto* scroll = w.find<QScrollArea>(u"pageScroll"_s);
    // The card itself does not scroll: only the message does, in its own themed area.
    QCOMPARE(scroll->verticalScrollBar()->maximum(), 0);
    auto* message = w.find<QScrollArea>(u"errorArea"_s);
    QVERIFY(message->verticalScrollBar()->maximum() > 0);
    QVERIFY(!message->verticalScrollBar()->styleSheet().isEmpty());
    const QRect visible = scroll->viewport()->rect();
    for (const QString& name : {u"retryButton"_s, u"errorBackButton"_s}) {
        QWidget* button = w.find(name);
        const QRect area(button->mapTo(scroll->viewport(), QPoint(0, 0)), button->size());
        QVERIFY2(visible.contains(area), qPrintable(name));
    }
}

void WindowTest::screenshots() {
    // Every page, on a large screen and on a screen of 800 by 600 (at twice
    // the scale too, as tst_window_hidpi runs this), then the dialogs.
    for (const auto& [size, name] :
         {std::pair{QSize(900, 660), QString()},
          std::pair{WizardView::initialSize(QSize(800, 600)), u"-800x600"_s}}) {
        Window w;
        // The program's own icon, as the header shows it.
        const QString icon =
            qEnvironmentVariable("QUORVIN_BUNDLE_DIR") + u"/resources/AppIcon.png"_s;
        QVERIFY(QFile::exists(icon));
        QFile::copy(icon, w.bundle.resourcesPath() + u"/AppIcon.png"_s);
        w.view = std::make_unique<WizardView>(*w.model);
        w.view->show();
        w.view->resize(size);
        const QString sized = name;
        const auto shoot = [&](const QString& page) {
            checkAndSaveScreenshot(*w.view, page + sized);
            return !QTest::currentTestFailed();
        };
        QVERIFY(shoot(u"1-welcome"_s));
        w.model->setCurrentStep(Step::choosePaths);
        QVERIFY(shoot(u"2-locations-empty"_s));
        w.model->setXplanePath(u"/home/pilot/X-Plane 12"_s);
        w.model->setXplaneDetected(true);
        w.model->setTouchPortalPlugins(u"/home/pilot/Documents/TouchPortal/plugins"_s);
        w.model->setIsBusy(true);
        QVERIFY(shoot(u"3-locations-set-busy"_s));
        w.model->setIsBusy(false);
        w.model->setCurrentStep(Step::review);
        // The review page reads the folders again; these show what it found.
        QTest::qWait(50);
        w.model->setInstalledXPPythonVersion(u"4.3.0"_s);
        w.model->setPiPresent(true);
        QVERIFY(shoot(u"4-review"_s));
        w.model->setStageLabel(stepTitle(Step::installPI));
        w.model->setCurrentStep(Step::installPI);
        w.model->setOverallProgress(1.0 / 3.0);
        QStringList lines{u"Starting installation\u2026"_s,
                          u"\u2022 Step: "_s + stepTitle(Step::installXPPython),
                          u"\u2705 Completed: "_s + stepTitle(Step::installXPPython)};
        for (int i = 0; i < 12; ++i)
            lines.append(u"\u2022 Copying Resources/plugins/XPPython3/lib/module-%1.py"_s.arg(i));
        lines.append(u"\u26a0\ufe0f Could not remove the quarantine mark from one file"_s);
        lines.append(u"\u274C "_s + stepTitle(Step::installPI) + u" failed: disk full"_s);
        w.model->setLog(lines);
        w.model->setIsBusy(true);
        QVERIFY(shoot(u"5-progress"_s));
        w.model->setIsBusy(false);
        w.model->setError(u"Touch Portal plugins folder not set"_s);
        QVERIFY(shoot(u"6-progress-failed"_s));
        w.model->setError(std::nullopt);
        w.model->setCurrentStep(Step::done);
        w.model->setInstalledPI_Version(u"1.2.0"_s);
        w.model->setInstalledTP_Version(u"1.1.0"_s);
        QVERIFY(shoot(u"7-done"_s));
        w.model->setDoInstallXPPython(false);
        w.model->setDoInstallPI(false);
        w.model->setDoInstallTP(false);
        QVERIFY(shoot(u"7-done-nothing-chosen"_s));
        w.view->resize(760, 560);
        w.model->setCurrentStep(Step::choosePaths);
        w.model->setXplanePath(std::nullopt);
        w.model->setTouchPortalPlugins(u"/home/pilot/Documents/TouchPortal/plugins/a folder of "
                                       u"plugins kept here/and one more"_s);
        QVERIFY(shoot(u"8-locations-minimum-size"_s));
        w.model->setStageLabel(stepTitle(Step::installTP));
        w.model->setCurrentStep(Step::installTP);
        w.model->setError(longError());
        QVERIFY(shoot(u"9-progress-long-error-minimum-size"_s));
    }

    Window w;
    QTemporaryDir plugins;
    w.model->setTouchPortalPlugins(plugins.path());
    MaintenanceDialog maintenance(*w.model, w.view.get());
    maintenance.show();
    saveDialogScreenshot(maintenance, u"10-maintenance"_s);
    maintenance.close();
    QMessageBox* question = makeQuitWhileInstallingQuestion(w.view.get());
    question->show();
    saveDialogScreenshot(*question, u"11-quit-question"_s);
    question->close();
    const ModalAnswer<QFileDialog> answer([](QFileDialog* panel) {
        saveDialogScreenshot(*panel, u"12-folder-panel"_s);
        panel->reject();
    });
    FileDialogFolderPanel().chooseFolder(FolderPanel::xplaneConfirmText, plugins.path());
}

namespace {

// Installs the three components into the folders as an earlier run of the
// window would have, remembering the folders, with the program's own bundle.
void installAsAnEarlierRun(const QString& xplaneFolder, const QString& pluginsFolder) {
    const std::unique_ptr<InstallerModel> earlier =
        makeWindowModel(builtBundle(), {xplaneFolder, pluginsFolder});
    earlier->pickXPlane();
    earlier->pickTP();
    for (const Step step : earlier->installSteps())
        earlier->performInstallStep(step);
}

MaintenanceDialog* openMaintenance(const WizardView& view) {
    QTest::mouseClick(view.findChild<QPushButton*>(u"maintenanceButton"_s), Qt::LeftButton);
    return view.findChild<MaintenanceDialog*>(u"maintenanceDialog"_s);
}

QString dialogText(const MaintenanceDialog* dialog, const QString& name) {
    return dialog->findChild<QLabel*>(name)->text();
}

} // namespace

// Opened before any Rescan, the dialog finds the remembered folders itself
// and leaves the wizard's pages as they are; Verify gives a verdict beside
// each component, Repair installs again exactly what differs; all of it by
// keyboard, and read out.
void WindowTest::maintenanceFindsRememberedFolders() {
    forgetRememberedFolders();
    QTemporaryDir xplaneFolder;
    QTemporaryDir pluginsFolder;
    installAsAnEarlierRun(xplaneFolder.path(), pluginsFolder.path());

    const std::unique_ptr<InstallerModel> model = makeWindowModel(builtBundle());
    WizardView view(*model);
    view.show();
    view.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&view));
    Announcements announcements;
    MaintenanceDialog* dialog = openMaintenance(view);
    QVERIFY(dialog);
    const auto state = [dialog](const QString& key) {
        return dialogText(dialog, u"maintenanceState_"_s + key);
    };
    const auto toggle = [dialog](const QString& key) {
        return dialog->findChild<QAbstractButton*>(u"maintenanceToggle_"_s + key);
    };
    QCOMPARE(state(u"xppython3"_s), u"Installed v4.3.0"_s);
    QCOMPARE(state(u"pi"_s), u"Installed v1.2.0"_s);
    QCOMPARE(state(u"tp"_s), u"Installed v1.1.0"_s);
    // The state is read with its check box.
    QCOMPARE(QAccessible::queryAccessibleInterface(toggle(u"tp"_s))->text(QAccessible::Description),
             u"Installed v1.1.0"_s);
    // Remove… is offered for the two Vantelo plugins, not for XPPython3.
    QVERIFY(!toggle(u"xppython3"_s)->isChecked());
    QVERIFY(toggle(u"pi"_s)->isChecked() && toggle(u"tp"_s)->isChecked());
    // What the wizard shows is untouched: nothing is detected before Rescan.
    QCOMPARE(model->xplanePath(), std::nullopt);
    QCOMPARE(model->touchPortalPlugins(), std::nullopt);
    QCOMPARE(model->installedXPPythonVersion(), std::nullopt);

    // The keyboard starts on Verify, its focus ring shown.
    auto* verify = dialog->findChild<QPushButton*>(u"maintenanceVerify"_s);
    auto* repair = dialog->findChild<QPushButton*>(u"maintenanceRepair"_s);
    QTRY_VERIFY(dialog->isActiveWindow());
    QCOMPARE(QApplication::focusWidget(), verify);
    QVERIFY(dialog->testAttribute(Qt::WA_KeyboardFocusChange));
    QVERIFY(!repair->isEnabled()); // nothing found damaged yet

    const QString data =
        xplaneFolder.path() + u"/Resources/plugins/PythonPlugins/aircraft_capabilities.json"_s;
    const QByteArray original = readFile(data);
    writeFile(data, "edited by hand");
    QTest::keyClick(verify, Qt::Key_Return);
    QTRY_VERIFY_WITH_TIMEOUT(!model->isBusy(), 20000);
    QCOMPARE(state(u"xppython3"_s), u"Matches v4.3.0"_s);
    QCOMPARE(state(u"pi"_s), u"1 changed"_s);
    QCOMPARE(state(u"tp"_s), u"Matches v1.1.0"_s);
    // The keyboard stays on Verify: a second Return verifies again, it does
    // not close the dialog.
    QCOMPARE(QApplication::focusWidget(), verify);
    QVERIFY(dialog->isVisible());
    QTRY_COMPARE(announcements.last(),
                 u"XPPython3: matches v4.3.0\nVantelo "_s + xplane +
                     u" plugin: 1 changed\nVantelo Touch Portal plugin: matches v1.1.0"_s);
    saveDialogScreenshot(*dialog, u"maintenance-damaged"_s);

    QVERIFY(repair->isEnabled());
    repair->setFocus(Qt::TabFocusReason);
    QTest::keyClick(repair, Qt::Key_Space);
    QTRY_VERIFY_WITH_TIMEOUT(!model->isBusy(), 20000);
    QCOMPARE(readFile(data), original);
    QCOMPARE(state(u"pi"_s), u"Matches v1.2.0"_s);
    QTRY_COMPARE(announcements.last(), u"Vantelo "_s + xplane + u" plugin: matches v1.2.0"_s);
    // Through the wizard's own install step, with its lines; nothing else again.
    const QStringList results = dialog->findChild<LogView*>(u"maintenanceResults"_s)->shownLines();
    QVERIFY(results.contains(u"\u2022 Repairing Vantelo "_s + xplane + u" plugin\u2026"_s));
    QVERIFY(results.contains(InstallerModel::stepCompletedLine(Step::installPI)));
    QVERIFY(!results.contains(u"\u2022 Repairing XPPython3\u2026"_s));
    QVERIFY(!repair->isEnabled());
    QCOMPARE(QApplication::focusWidget(), verify); // Repair has nothing left to do
    QCOMPARE(model->xplanePath(), std::nullopt);

    // "Remove…" asks in a dark box that reads its question before its
    // buttons, with Cancel the default, and removes the ticked plugins.
    QString asked;
    bool cancelIsDefault = false;
    bool dark = false;
    const ModalAnswer<QMessageBox> answer([&](QMessageBox* box) {
        asked = box->text();
        cancelIsDefault = box->defaultButton() == box->button(QMessageBox::Cancel);
        dark = box->palette().color(QPalette::Window).lightness() < 80;
        saveDialogScreenshot(*box, u"maintenance-remove-question"_s);
        box->findChild<QPushButton*>(u"removeButton"_s)->click();
    });
    QTest::mouseClick(dialog->findChild<QPushButton*>(u"maintenanceRemove"_s), Qt::LeftButton);
    QVERIFY(cancelIsDefault);
    QVERIFY(dark);
    QVERIFY(asked.contains(u"Vantelo Touch Portal plugin from "_s + shown(pluginsFolder.path())));
    QVERIFY(!asked.contains(u"XPPython3 from"_s));
    QTRY_VERIFY_WITH_TIMEOUT(!model->isBusy(), 20000);
    QCOMPARE(state(u"pi"_s), u"Not installed"_s);
    QCOMPARE(state(u"tp"_s), u"Not installed"_s);
    QCOMPARE(state(u"xppython3"_s), u"Matches v4.3.0"_s);
    QVERIFY(QFileInfo(xplaneFolder.path() + u"/Resources/plugins/XPPython3"_s).isDir());
    QTRY_COMPARE(announcements.last(),
                 u"Vantelo "_s + xplane +
                     u" plugin removed\nVantelo Touch Portal plugin removed"_s);
    saveDialogScreenshot(*dialog, u"maintenance-removed"_s);
}

void WindowTest::maintenanceNamesAFolderItCannotFind() {
    forgetRememberedFolders();
    QTemporaryDir xplaneFolder;
    Window w({xplaneFolder.path()});
    w.model->pickXPlane(); // chosen in the wizard; no Touch Portal folder anywhere
    MaintenanceDialog* dialog = openMaintenance(*w.view);
    QVERIFY(dialog);
    auto* tp = dialog->findChild<QAbstractButton*>(u"maintenanceToggle_tp"_s);
    QCOMPARE(dialogText(dialog, u"maintenanceState_tp"_s), u"Touch Portal folder not known"_s);
    QCOMPARE(QAccessible::queryAccessibleInterface(tp)->text(QAccessible::Description),
             u"Touch Portal folder not known"_s);
    QVERIFY(!tp->isChecked() && !tp->isEnabled());
    QCOMPARE(dialogText(dialog, u"maintenanceState_pi"_s), u"Not installed"_s);

    // Verify checks what it has a folder for, and nothing complains of the other.
    const qsizetype before = w.model->log().size();
    QTest::mouseClick(dialog->findChild<QPushButton*>(u"maintenanceVerify"_s), Qt::LeftButton);
    QTRY_VERIFY(!w.model->isBusy());
    const QStringList lines = w.model->log().mid(before);
    QVERIFY(lines.contains(u"\u26A0\uFE0F XPPython3: not installed"_s));
    for (const QString& line : lines)
        QVERIFY2(!line.contains(u"Touch Portal"_s), qPrintable(line));
    QCOMPARE(dialogText(dialog, u"maintenanceState_tp"_s), u"Touch Portal folder not known"_s);
}

// After a whole install through the window, "Remove…" from the last page:
// the page's heading and status follow what is installed now.
void WindowTest::removingFromTheDonePage() {
    InstallingWindow w;
    w.click(u"forwardButton"_s);
    w.click(u"xplaneBrowseButton"_s);
    w.click(u"tpBrowseButton"_s);
    w.click(u"forwardButton"_s);
    auto* button = w.view->findChild<QPushButton*>(u"maintenanceButton"_s);
    QVERIFY(button && button->isEnabled());
    w.click(u"forwardButton"_s); // Install
    QVERIFY(!button->isEnabled());
    QTRY_COMPARE_WITH_TIMEOUT(w.model->currentStep(), Step::done, 60000);
    QTRY_VERIFY(button->isEnabled());
    QCOMPARE(w.text(u"doneTitle"_s), u"\u2705 Installation complete!"_s);

    MaintenanceDialog* dialog = openMaintenance(*w.view);
    QVERIFY(dialog);
    dialog->setConfirmation([](const QString&) { return true; });
    QTest::mouseClick(dialog->findChild<QPushButton*>(u"maintenanceRemove"_s), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!w.model->isBusy(), 20000);
    QTRY_COMPARE(w.status(u"doneStatus2"_s), u"Not installed"_s);
    QCOMPARE(w.status(u"doneStatus1"_s), u"Not installed"_s);
    QCOMPARE(w.status(u"doneStatus0"_s), u"Installed v4.3.0"_s);
    QCOMPARE(w.text(u"doneTitle"_s), u"No longer installed: Vantelo "_s + xplane +
                                         u" plugin, Vantelo Touch Portal plugin."_s);
    QVERIFY(!w.shown(u"doneHint"_s));
}

// The log's marks are drawn from a colour emoji font wherever they appear:
// the plain text font has a monochrome ⚠ of its own.
void WindowTest::emojiInColour() {
    const QStringList families = QFontDatabase::families();
    if (std::none_of(families.begin(), families.end(), [](const QString& family) {
            return VNTheme::emojiFamilies().contains(family);
        }))
        QSKIP("no colour emoji font is installed");
    LogView log;
    log.resize(420, 120);
    log.showLines({u"\u26A0\uFE0F Could not remove the quarantine mark from one file"_s});
    log.show();
    QVERIFY(QTest::qWaitForWindowExposed(&log));
    const QImage picture = log.grab().toImage();
    int coloured = 0;
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            const QColor pixel = picture.pixelColor(x, y);
            coloured += pixel.hsvSaturation() > 120 && pixel.value() > 120 ? 1 : 0;
        }
    }
    QVERIFY2(coloured > 20, qPrintable(QString::number(coloured)));
}

int main(int argc, char** argv) {
    TestHome home;
    QApplication::setStyle(u"Fusion"_s);
    QApplication app(argc, argv);
    WindowTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_window.moc"
