// The wizard window driven through its widgets on the offscreen platform,
// with the model on the real event loop.

#include "TestSupport.h"

#include "ui/Buttons.h"
#include "ui/GlassCard.h"
#include "ui/Indicators.h"
#include "ui/MaintenanceDialog.h"
#include "ui/ProgressPage.h"
#include "ui/Theme.h"
#include "ui/WizardView.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>

using namespace Qt::StringLiterals;

namespace {

// Answers the folder pickers from a list, as a user choosing in the dialog would.
class AnsweringFolderPanel final : public FolderPanel {
public:
    explicit AnsweringFolderPanel(QStringList answers)
        : m_answers(std::move(answers)) {}

    std::optional<QString> chooseFolder(const QString&) override {
        if (m_answers.isEmpty())
            return std::nullopt;
        return m_answers.takeFirst();
    }

private:
    QStringList m_answers;
};

std::unique_ptr<InstallerModel> makeWindowModel(const AppBundle& bundle,
                                                const QStringList& folderAnswers = {}) {
    InstallerEnvironment environment;
    environment.arguments = {u"/opt/quorvin/quorvin"_s};
    environment.bundle = bundle;
    environment.queues = std::make_unique<QtTaskQueues>();
    environment.signingTool = std::nullopt;
    environment.folderPanel = std::make_unique<AnsweringFolderPanel>(folderAnswers);
    return std::make_unique<InstallerModel>(std::move(environment));
}

// A shown window over a fresh model and a fixture bundle.
struct Window {
    BundleFixture bundle;
    std::unique_ptr<InstallerModel> model;
    std::unique_ptr<WizardView> view;

    Window() {
        bundle.writeVersionJson();
        model = makeWindowModel(bundle.bundle());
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

void saveScreenshot(QWidget& window, const QString& name) {
    QApplication::processEvents();
    const QString suffix = qEnvironmentVariable("QUORVIN_SCREENSHOT_SUFFIX");
    const QString path = screenshotFolder() + u'/' + name + suffix + u".png"_s;
    QVERIFY2(window.grab().save(path), qPrintable(path));
}

QString accessibleName(QWidget* widget) {
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(widget);
    return face ? face->text(QAccessible::Name) : QString();
}

const QString xplane = u"X\u2011Plane"_s;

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
    void screenshots();
    void maintenanceDialog();
};

void WindowTest::navigationRules_data() {
    QTest::addColumn<Step>("step");
    QTest::addColumn<bool>("busy");
    QTest::addColumn<QString>("choice");  // x = XPPython3, p = plugin, t = Touch Portal
    QTest::addColumn<QString>("folders"); // x = X-Plane folder set, t = plugins folder set
    QTest::addColumn<bool>("backEnabled");
    QTest::addColumn<bool>("forwardEnabled");
    QTest::addColumn<QString>("forwardText"); // empty: Close instead

    QTest::newRow("welcome") << Step::welcome << false << u"xpt"_s << u""_s << false << true
                             << u"Next"_s;
    QTest::newRow("welcome busy") << Step::welcome << true << u"xpt"_s << u""_s << false << false
                                  << u"Next"_s;
    QTest::newRow("paths, none set")
        << Step::choosePaths << false << u"xpt"_s << u""_s << true << false << u"Next"_s;
    QTest::newRow("paths, X-Plane only set")
        << Step::choosePaths << false << u"xpt"_s << u"x"_s << true << false << u"Next"_s;
    QTest::newRow("paths, plugins only set")
        << Step::choosePaths << false << u"xpt"_s << u"t"_s << true << false << u"Next"_s;
    QTest::newRow("paths, both set")
        << Step::choosePaths << false << u"xpt"_s << u"xt"_s << true << true << u"Next"_s;
    QTest::newRow("paths, both set, busy")
        << Step::choosePaths << true << u"xpt"_s << u"xt"_s << false << false << u"Next"_s;
    QTest::newRow("paths, TP only chosen")
        << Step::choosePaths << false << u"t"_s << u"t"_s << true << true << u"Next"_s;
    QTest::newRow("paths, TP only chosen, unset")
        << Step::choosePaths << false << u"t"_s << u"x"_s << true << false << u"Next"_s;
    QTest::newRow("paths, plugin only chosen")
        << Step::choosePaths << false << u"p"_s << u"x"_s << true << true << u"Next"_s;
    QTest::newRow("paths, XPPython3 only, unset")
        << Step::choosePaths << false << u"x"_s << u"t"_s << true << false << u"Next"_s;
    QTest::newRow("paths, nothing chosen")
        << Step::choosePaths << false << u""_s << u""_s << true << true << u"Next"_s;
    QTest::newRow("review") << Step::review << false << u"xpt"_s << u""_s << true << true
                            << u"Install"_s;
    QTest::newRow("review busy") << Step::review << true << u"xpt"_s << u"xt"_s << false << false
                                 << u"Install"_s;
    QTest::newRow("install step, idle")
        << Step::installPI << false << u"xpt"_s << u""_s << true << true << u"Next"_s;
    QTest::newRow("install step, busy")
        << Step::installPI << true << u"xpt"_s << u"xt"_s << false << false << u"Next"_s;
    QTest::newRow("done") << Step::done << false << u"xpt"_s << u""_s << true << true << u""_s;
    QTest::newRow("done busy") << Step::done << true << u"xpt"_s << u""_s << false << true << u""_s;
}

void WindowTest::navigationRules() {
    QFETCH(Step, step);
    QFETCH(bool, busy);
    QFETCH(QString, choice);
    QFETCH(QString, folders);
    QFETCH(bool, backEnabled);
    QFETCH(bool, forwardEnabled);
    QFETCH(QString, forwardText);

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
    QCOMPARE(w.text(u"xplanePath"_s), w.xplaneFolder.path());
    QVERIFY(w.shown(u"xplaneDetectedTag"_s));
    QVERIFY(!w.view->findChild<QPushButton*>(u"forwardButton"_s)->isEnabled());
    w.click(u"tpBrowseButton"_s);
    QCOMPARE(w.text(u"tpPath"_s), w.pluginsFolder.path());
    w.click(u"forwardButton"_s);
    QCOMPARE(w.model->currentStep(), Step::review);
    QCOMPARE(w.text(u"reviewStatusValue0"_s), u"Not installed"_s);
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
    QTRY_COMPARE(w.text(u"doneStatusValue0"_s), u"Installed v"_s + shipped->xplane_plugin);
    QCOMPARE(w.text(u"doneStatusValue1"_s), u"Installed v"_s + shipped->pi_plugin);
    QCOMPARE(w.text(u"doneStatusValue2"_s), u"Installed v"_s + shipped->touchportal_plugin);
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

void WindowTest::sidebarFollowsStepAndChoice() {
    Window w;
    w.model->setCurrentStep(Step::review);
    const QList<Step> all = allSteps();
    for (const Step step : all) {
        const QString key = stepKey(step);
        QWidget* dot = w.find(u"sidebarDot_"_s + key);
        QCOMPARE(dot->property("reached").toBool(), rawValue(step) <= rawValue(Step::review));
        auto* label = w.find<QLabel>(u"sidebarLabel_"_s + key);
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
    QCOMPARE(w.text(u"xplanePath"_s), set ? xpFolder : u"Not set"_s);
    QCOMPARE(w.text(u"tpPath"_s), set ? tpFolder : u"Not set"_s);
    QCOMPARE(w.shown(u"xplaneExample"_s), !set);
    QCOMPARE(w.shown(u"tpExample"_s), !set);
    QCOMPARE(w.text(u"xplaneExample"_s), u"Example: ~/X-Plane 12"_s);
    QCOMPARE(w.text(u"tpExample"_s), u"Example: ~/Documents/TouchPortal/plugins"_s);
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
            QCOMPARE(w.text(u"%1Title%2"_s.arg(prefix, QString::number(i))), titles.at(i));
            QCOMPARE(w.text(u"%1Value%2"_s.arg(prefix, QString::number(i))), values.at(i));
        }
    }
    QCOMPARE(w.text(u"doneTitle"_s), u"\u2705 Installation complete!"_s);
    QCOMPARE(w.text(u"doneHint"_s),
             u"You can now launch "_s + xplane + u" and Touch Portal to start using the plugin."_s);
}

void WindowTest::progressPageTexts() {
    Window w;
    w.model->setStageLabel(u"held"_s);
    w.model->setCurrentStep(Step::installXPPython);
    QCOMPARE(w.currentPage()->objectName(), u"progressPage"_s);
    QCOMPARE(w.text(u"stageLabel"_s), u"held"_s);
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
    QVERIFY(!accessibleName(w.find(u"appIcon"_s)).isEmpty());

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

void WindowTest::screenshots() {
    Window w;
    // The program's own icon, as the header shows it.
    const QString icon = qEnvironmentVariable("QUORVIN_BUNDLE_DIR") + u"/resources/AppIcon.png"_s;
    QVERIFY(QFile::exists(icon));
    QFile::copy(icon, w.bundle.resourcesPath() + u"/AppIcon.png"_s);
    w.view = std::make_unique<WizardView>(*w.model);
    w.view->show();
    w.view->resize(900, 660);
    const auto shoot = [&](const QString& name) { saveScreenshot(*w.view, name); };
    shoot(u"1-welcome"_s);
    w.model->setCurrentStep(Step::choosePaths);
    shoot(u"2-locations-empty"_s);
    w.model->setXplanePath(u"/home/pilot/X-Plane 12"_s);
    w.model->setXplaneDetected(true);
    w.model->setTouchPortalPlugins(u"/home/pilot/Documents/TouchPortal/plugins"_s);
    w.model->setIsBusy(true);
    shoot(u"3-locations-set-busy"_s);
    w.model->setIsBusy(false);
    w.model->setCurrentStep(Step::review);
    w.model->setInstalledXPPythonVersion(u"4.3.0"_s);
    w.model->setPiPresent(true);
    shoot(u"4-review"_s);
    w.model->setStageLabel(stepTitle(Step::installPI));
    w.model->setCurrentStep(Step::installPI);
    w.model->setOverallProgress(1.0 / 3.0);
    QStringList lines{u"Starting installation\u2026"_s,
                      u"\u2022 Step: "_s + stepTitle(Step::installXPPython),
                      u"\u2705 Completed: "_s + stepTitle(Step::installXPPython)};
    for (int i = 0; i < 12; ++i)
        lines.append(u"\u2022 Copying Resources/plugins/XPPython3/lib/module-%1.py"_s.arg(i));
    lines.append(u"\u26a0\ufe0f Could not remove the quarantine mark from one file"_s);
    w.model->setLog(lines);
    w.model->setIsBusy(true);
    shoot(u"5-progress"_s);
    w.model->setIsBusy(false);
    w.model->setError(u"Touch Portal plugins folder not set"_s);
    shoot(u"6-progress-failed"_s);
    w.model->setError(std::nullopt);
    w.model->setCurrentStep(Step::done);
    w.model->setInstalledPI_Version(u"1.2.0"_s);
    w.model->setInstalledTP_Version(u"1.1.0"_s);
    shoot(u"7-done"_s);
    w.view->resize(760, 560);
    w.model->setCurrentStep(Step::choosePaths);
    w.model->setXplanePath(std::nullopt);
    shoot(u"8-locations-minimum-size"_s);
}

// "Maintenance…" checks and removes what an install through the window put in
// place, and is out of reach while an install runs.
void WindowTest::maintenanceDialog() {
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

    w.click(u"maintenanceButton"_s);
    auto* dialog = w.view->findChild<MaintenanceDialog*>(u"maintenanceDialog"_s);
    QVERIFY(dialog);
    QTRY_VERIFY(dialog->isVisible());
    const auto dialogText = [dialog](const QString& name) {
        return dialog->findChild<QLabel*>(name)->text();
    };
    const auto results = [dialog] {
        return dialog->findChild<LogView*>(u"maintenanceResults"_s)->shownLines();
    };
    QTRY_COMPARE(dialogText(u"maintenanceState_xppython3"_s), u"Installed v4.3.0"_s);
    QCOMPARE(dialogText(u"maintenanceState_tp"_s), u"Installed v1.1.0"_s);
    for (QWidget* control : dialog->findChildren<QAbstractButton*>())
        QVERIFY2(!accessibleName(control).isEmpty(), qPrintable(control->objectName()));

    // A changed file shows in the dialog and in the log.
    const QString script =
        w.xplaneFolder.path() + u"/Resources/plugins/PythonPlugins/PI_C172TouchPortal.py"_s;
    writeFile(script, "edited");
    QTest::mouseClick(dialog->findChild<QPushButton*>(u"maintenanceVerify"_s), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(results().contains(u"\u2705 XPPython3: matches v4.3.0"_s), 20000);
    QTRY_VERIFY(!w.model->isBusy());
    QVERIFY(results().contains(u"\u274C Changed: "_s + script));
    QVERIFY(results().contains(u"\u26A0\uFE0F Vantelo X\u2011Plane plugin: 1 changed"_s));
    QVERIFY(w.model->log().contains(u"\u2705 Vantelo Touch Portal plugin: matches v1.1.0"_s));
    saveScreenshot(*dialog, u"maintenance"_s);

    // "Remove…" names what goes and does nothing when declined.
    dialog->findChild<QAbstractButton*>(u"maintenanceToggle_xppython3"_s)->setChecked(false);
    QString asked;
    bool answer = false;
    dialog->setConfirmation([&](const QString& question) {
        asked = question;
        return answer;
    });
    QTest::mouseClick(dialog->findChild<QPushButton*>(u"maintenanceRemove"_s), Qt::LeftButton);
    QVERIFY(asked.contains(u"Vantelo X\u2011Plane plugin"_s));
    QVERIFY(asked.contains(u"Vantelo Touch Portal plugin from "_s + w.pluginsFolder.path()));
    QVERIFY(!asked.contains(u"XPPython3 from"_s));
    QVERIFY(QFileInfo::exists(script));

    answer = true;
    QTest::mouseClick(dialog->findChild<QPushButton*>(u"maintenanceRemove"_s), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(results().contains(u"\u2705 Vantelo Touch Portal plugin removed"_s),
                             20000);
    QTRY_COMPARE(dialogText(u"maintenanceState_tp"_s), u"Not installed"_s);
    QCOMPARE(dialogText(u"maintenanceState_pi"_s), u"Not installed"_s);
    QCOMPARE(dialogText(u"maintenanceState_xppython3"_s), u"Installed v4.3.0"_s);
    QVERIFY(!QFileInfo::exists(script));
    QVERIFY(QFileInfo(w.xplaneFolder.path() + u"/Resources/plugins/XPPython3"_s).isDir());
    QVERIFY(w.model->log().contains(u"\u2705 Vantelo X\u2011Plane plugin removed"_s));
    saveScreenshot(*dialog, u"maintenance-removed"_s);
}

int main(int argc, char** argv) {
    TestHome home;
    QApplication::setStyle(u"Fusion"_s);
    QApplication app(argc, argv);
    WindowTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_window.moc"
