#include "InstallFixture.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QTest>
#include <QThread>

#include <deque>

using namespace Qt::StringLiterals;

namespace {

// Queues that record which queue each task was posted to, and run a
// background task at once on the posting thread: the install thread at its
// fastest, done before the runner's next statement. The main queue runs when
// the test asks.
class EagerBackgroundQueues final : public TaskQueues {
public:
    void postMain(Task task) override {
        posted.append(u"main"_s);
        m_main.push_back(std::move(task));
    }
    void postBackground(Task task) override {
        posted.append(u"background"_s);
        task();
    }
    void waitForBackground() override {}

    void runMain() {
        while (!m_main.empty()) {
            const Task task = std::move(m_main.front());
            m_main.pop_front();
            task();
        }
    }

    QStringList posted;

private:
    std::deque<Task> m_main;
};

} // namespace
Q_DECLARE_METATYPE(Step)

class TestInstallFlow : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init() {
        m_home = std::make_unique<TestHome>();
        m_fixture = std::make_unique<InstallFixture>();
    }
    void cleanup() {
        m_fixture.reset();
        m_home.reset();
    }

    void installsAllThreeComponents();
    void failureInTheMiddleStopsTheRunAndRetryStartsOver();
    void emptySelectionOnlyLogsTheStart();
    void oneComponentKeepsProgressAtZero();
    void stepStartIsQueuedBeforeItsInstaller();
    void missingFoldersFailWithTheirMessages_data();
    void missingFoldersFailWithTheirMessages();
    void stopLetsTheRunningStepFinishAndStartsNoOther_data();
    void stopLetsTheRunningStepFinishAndStartsNoOther();
    void stopWithoutARunChangesNothing();

private:
    std::unique_ptr<TestHome> m_home;
    std::unique_ptr<InstallFixture> m_fixture;
};

void TestInstallFlow::installsAllThreeComponents() {
    const InstallFixture& f = *m_fixture;
    // An earlier install whose extra file must not survive the replacement.
    writeFile(f.xppython3() + u"/old-only.txt"_s, "old");
    ModelUnderTest m = makeInstallModel(*m_fixture);

    QList<double> progress;
    QStringList labels;
    connect(m.model.get(), &InstallerModel::changed, this, [&](InstallerModel::Field field) {
        if (field == InstallerModel::Field::overallProgress)
            progress.append(m->overallProgress());
        if (field == InstallerModel::Field::stageLabel)
            labels.append(m->stageLabel());
    });

    m->runInstallFlow();
    QVERIFY(finishRun(m));

    QCOMPARE(m->error(), std::nullopt);
    QCOMPARE(m->currentStep(), Step::done);
    QVERIFY(!m->isBusy());
    QCOMPARE(progress, (QList<double>{0.0, 0.0, 1.0 / 3.0, 2.0 / 3.0}));
    QCOMPARE(labels, (QStringList{QString(), stepTitle(Step::installXPPython),
                                  stepTitle(Step::installPI), stepTitle(Step::installTP)}));
    QCOMPARE(m->stageLabel(), stepTitle(Step::installTP));

    // The installed trees.
    QCOMPARE(treeOf(f.xppython3()),
             (QStringList{u"README.txt"_s, u"mac_arm64"_s, u"mac_arm64/XPPython3.xpl"_s,
                          u"mac_x64"_s, u"mac_x64/XPPython3.xpl"_s, u"version.json"_s}));
    QCOMPARE(treeOf(f.pythonPlugins()),
             (QStringList{u"PI_C172TouchPortal.py"_s, u"aircraft_capabilities.json"_s,
                          u"version.json"_s}));
    QCOMPARE(treeOf(f.tpPlugin()),
             (QStringList{u"entry.tp"_s, u"launcher.py"_s, u"tp-xplane-cessna-plugin-macos"_s,
                          u"version.json"_s}));
    QCOMPARE(readFile(f.xppython3() + u"/mac_x64/XPPython3.xpl"_s), QByteArray("x64 plugin"));
    QCOMPARE(readFile(f.pythonPlugins() + u"/PI_C172TouchPortal.py"_s),
             readFile(f.resource(u"PI_C172TouchPortal.py"_s)));
    const QByteArray version = readFile(f.resource(u"version.json"_s));
    for (const QString& folder : {f.xppython3(), f.pythonPlugins(), f.tpPlugin()})
        QCOMPARE(readFile(folder + u"/version.json"_s), version);

    // Modes and marks: executables runnable and cleared; the platform folders
    // cleared; what no step treats keeps the mark the copy carried.
    for (const QString& name : {u"launcher.py"_s, u"tp-xplane-cessna-plugin-macos"_s}) {
#ifndef _WIN32 // no mode bits there
        QCOMPARE(fileMode(f.tpPlugin() + u'/' + name), 0755);
#endif
        QVERIFY(!hasQuarantineMarkItself(f.tpPlugin() + u'/' + name));
    }
    QVERIFY(hasQuarantineMarkItself(f.tpPlugin() + u"/entry.tp"_s));
    const QStringList cleared{f.xppython3() + u"/mac_x64"_s,
                              f.xppython3() + u"/mac_x64/XPPython3.xpl"_s,
                              f.xppython3() + u"/mac_arm64/XPPython3.xpl"_s,
                              f.pythonPlugins() + u"/PI_C172TouchPortal.py"_s,
                              f.pythonPlugins() + u"/aircraft_capabilities.json"_s};
    for (const QString& path : cleared)
        QVERIFY2(!hasQuarantineMarkItself(path), qPrintable(path));
#ifdef _WIN32
    // The bundle has no win_x64 folder: without a platform folder of this
    // system, the whole XPPython3 folder is cleared.
    QVERIFY(!hasQuarantineMarkItself(f.xppython3() + u"/README.txt"_s));
#else
    QVERIFY(hasQuarantineMarkItself(f.xppython3() + u"/README.txt"_s));
#endif

    // The model shows what is installed now.
    QCOMPARE(m->installedXPPythonVersion(), std::optional(u"4.3.0"_s));
    QCOMPARE(m->installedPI_Version(), std::optional(u"1.2.0"_s));
    QCOMPARE(m->installedTP_Version(), std::optional(u"1.1.0"_s));
    QVERIFY(m->piPresent());

    // The exact log; folders are walked in name order, so it is the same every run.
#ifdef _WIN32
    // No win_x64 folder in the bundle: the whole XPPython3 folder is cleared,
    // and both plugin files in it are signed (a no-op there).
    const QStringList xppython3Marks{
        u"\u2022 Quarantine remaining under XPPython3: 0 item(s)"_s,
        u"\u2022 Clearing quarantine (native, strong) in XPPython3\u2026"_s,
        u"\u2705 Quarantine cleared under XPPython3"_s,
        u"\u2022 No quarantine left under XPPython3; helper not needed."_s,
        u"\u2022 Code signing is not used on this system: XPPython3.xpl"_s,
        u"\u2022 Code signing is not used on this system: XPPython3.xpl"_s,
    };
#else
    const QStringList xppython3Marks{
        u"\u2022 Quarantine remaining under XPPython3/mac_x64: 0 item(s)"_s,
        u"\u2022 Quarantine remaining under XPPython3/mac_arm64: 0 item(s)"_s,
        u"\u2022 Clearing quarantine (native, strong) in mac_x64\u2026"_s,
        u"\u2705 Quarantine cleared under mac_x64"_s,
        u"\u2022 No quarantine left under mac_x64; helper not needed."_s,
        u"\u2022 Code signing is not used on this system: XPPython3.xpl"_s,
    };
#endif
    const QStringList expected =
        QStringList{
            u"Starting installation\u2026"_s,
            u"\u2022 Source XPPython3: "_s + shown(f.resource(u"xppython3/XPPython3"_s)),
            u"\u2022 Destination: "_s + shown(f.xppython3()),
            u"\u2022 Copied XPPython3 \u2192 OK"_s,
            u"\u2022 version.json written"_s,
            u"\u2022 Dropping quarantine on XPPython3\u2026"_s,
            u"\u2022 Dropping quarantine in XPPython3 platform folder(s)\u2026"_s,
        } +
        xppython3Marks +
        QStringList{
            u"\u2022 Install X\u2011Plane Plugin XPPython3 completed"_s,
            u"PI src: "_s + shown(f.resource(u"PI_C172TouchPortal.py"_s)),
            u"Ensured PythonPlugins dir: "_s + shown(f.pythonPlugins()),
            u"PI copied to: "_s + shown(f.pythonPlugins() + u"/PI_C172TouchPortal.py"_s),
            u"aircraft_capabilities.json copied to: "_s +
                shown(f.pythonPlugins() + u"/aircraft_capabilities.json"_s),
            u"\u2022 Dropping quarantine on PythonPlugins & PI\u2026"_s,
            u"\u2022 Install X\u2011Plane Plugin Vantelo completed"_s,
            u"\u2022 Set executable on launcher.py"_s,
            u"\u2022 Code signing is not used on this system: launcher.py"_s,
            u"\u2022 Set executable on tp-xplane-cessna-plugin-macos"_s,
            u"\u2022 Code signing is not used on this system: tp-xplane-cessna-plugin-macos"_s,
            u"\u2022 Install Touch Portal Plugin completed"_s,
        };
    const QStringList logged = m_home->logMessages();
    QCOMPARE(m->log(), logged);
    QCOMPARE(logged, expected);
}

void TestInstallFlow::failureInTheMiddleStopsTheRunAndRetryStartsOver() {
    const InstallFixture& f = *m_fixture;
    const QString pluginSource = f.resource(u"PI_C172TouchPortal.py"_s);
    const QByteArray pluginBytes = readFile(pluginSource);
    QVERIFY(QFile::remove(pluginSource));
    ModelUnderTest m = makeInstallModel(*m_fixture);

    m->runInstallFlow();
    QVERIFY(finishRun(m));

    const QString message = u"Bundled PI_C172TouchPortal.py not found in app bundle"_s;
    QCOMPARE(m->error(), std::optional(message));
    QCOMPARE(m->currentStep(), Step::installPI);
    QCOMPARE(m->overallProgress(), 1.0 / 3.0);
    QCOMPARE(m->stageLabel(), stepTitle(Step::installPI));
    QVERIFY(!m->isBusy());
    QCOMPARE(m->log().mid(m->log().size() - 2),
             (QStringList{u"\u2022 Install X\u2011Plane Plugin XPPython3 completed"_s,
                          u"\u274C Install X\u2011Plane Plugin Vantelo failed: "_s + message}));
    QVERIFY(QFileInfo::exists(f.xppython3() + u"/mac_x64/XPPython3.xpl"_s));
    QVERIFY(!QFileInfo::exists(f.pythonPlugins()));
    QCOMPARE(treeOf(f.touchPortal()), QStringList{}); // the third step never ran

    // Retry after the cause is gone: all three from the first, the log kept.
    writeFile(pluginSource, pluginBytes);
    const qsizetype linesBefore = m->log().size();
    m->runInstallFlow();
    QCOMPARE(m->error(), std::nullopt);
    QVERIFY(finishRun(m));
    QCOMPARE(m->error(), std::nullopt);
    QCOMPARE(m->currentStep(), Step::done);
    const QStringList retryLog = m->log().mid(linesBefore);
    QCOMPARE(retryLog.first(), u"Starting installation\u2026"_s);
    QVERIFY(retryLog.contains(u"\u2022 Install X\u2011Plane Plugin XPPython3 completed"_s));
    QVERIFY(retryLog.contains(u"\u2022 Install Touch Portal Plugin completed"_s));
    QVERIFY(QFileInfo::exists(f.tpPlugin() + u"/entry.tp"_s));
}

void TestInstallFlow::emptySelectionOnlyLogsTheStart() {
    ModelUnderTest m = makeInstallModel(*m_fixture);
    m->setDoInstallXPPython(false);
    m->setDoInstallPI(false);
    m->setDoInstallTP(false);
    m->setCurrentStep(Step::review);

    m->runInstallFlow();
    m.queues->waitForBackground();
    m.queues->runPendingMainTasks();
    QCOMPARE(m->log(), QStringList{u"Starting installation\u2026"_s});
    QCOMPARE(m_home->logMessages(), m->log());
    QCOMPARE(m->currentStep(), Step::review);
    QVERIFY(!m->isBusy());
    QCOMPARE(treeOf(m_fixture->xplane()), QStringList{});
}

void TestInstallFlow::oneComponentKeepsProgressAtZero() {
    ModelUnderTest m = makeInstallModel(*m_fixture, {u"quorvin"_s, u"--tp-only"_s});
    m->runInstallFlow();

    // Step by step: the start task comes first, then the installer's lines.
    QVERIFY(m.queues->runNextMainTask()); // "Starting installation…" on screen
    QVERIFY(m.queues->runNextMainTask()); // the step-start task
    QCOMPARE(m->currentStep(), Step::installTP);
    QVERIFY(m->isBusy());
    QCOMPARE(m->stageLabel(), stepTitle(Step::installTP));
    QCOMPARE(m->overallProgress(), 0.0);

    QVERIFY(finishRun(m));
    QCOMPARE(m->currentStep(), Step::done);
    QCOMPARE(m->overallProgress(), 0.0);
    QCOMPARE(m->log().count(u"\u2022 Install Touch Portal Plugin completed"_s), 1);
    QVERIFY(!QFileInfo::exists(m_fixture->xppython3()));
}

void TestInstallFlow::stepStartIsQueuedBeforeItsInstaller() {
    // A step that fails at once: no X-Plane folder.
    auto queues = std::make_unique<EagerBackgroundQueues>();
    EagerBackgroundQueues& q = *queues;
    InstallerEnvironment environment;
    environment.arguments = {u"quorvin"_s, u"--xppython3"_s};
    environment.bundle = m_fixture->bundle.bundle();
    environment.queues = std::move(queues);
    InstallerModel m(std::move(environment));

    m.runInstallFlow();
    // "Starting installation…", the step-start task, the installer, its failure.
    QCOMPARE(q.posted, (QStringList{u"main"_s, u"main"_s, u"background"_s, u"main"_s}));

    // The failure stays: the start task ran before it, not over it.
    q.runMain();
    const QString message = u"X\u2011Plane folder not set"_s;
    QCOMPARE(m.currentStep(), Step::installXPPython);
    QCOMPARE(m.error(), std::optional(message));
    QVERIFY(!m.isBusy());
    QCOMPARE(m.log().last(), u"\u274C Install X\u2011Plane Plugin XPPython3 failed: "_s + message);
}

void TestInstallFlow::missingFoldersFailWithTheirMessages_data() {
    QTest::addColumn<QString>("option");
    QTest::addColumn<QString>("message");
    QTest::newRow("XPPython3") << u"--xppython3"_s << u"X\u2011Plane folder not set"_s;
    QTest::newRow("plugin") << u"--pi-only"_s << u"X\u2011Plane folder not set"_s;
    QTest::newRow("Touch Portal") << u"--tp-only"_s << u"Touch Portal plugins folder not set"_s;
}

void TestInstallFlow::missingFoldersFailWithTheirMessages() {
    QFETCH(QString, option);
    QFETCH(QString, message);
    ModelUnderTest m = makeModel(m_fixture->bundle.bundle(), {u"quorvin"_s, option});
    m->runInstallFlow();
    QVERIFY(finishRun(m));
    QCOMPARE(m->error(), std::optional(message));
    QCOMPARE(m->log().size(), 2);
    QVERIFY(m->log().last().endsWith(u" failed: "_s + message));
    QCOMPARE(treeOf(m_fixture->folders.path()),
             (QStringList{u"TouchPortal"_s, u"TouchPortal/plugins"_s, u"X-Plane 12"_s}));
}

void TestInstallFlow::stopLetsTheRunningStepFinishAndStartsNoOther_data() {
    QTest::addColumn<Step>("stopDuring");
    QTest::addColumn<QStringList>("notInstalled");
    QTest::newRow("first of three")
        << Step::installXPPython
        << QStringList{stepTitle(Step::installPI), stepTitle(Step::installTP)};
    QTest::newRow("second of three") << Step::installPI << QStringList{stepTitle(Step::installTP)};
    QTest::newRow("last: the run completes") << Step::installTP << QStringList{};
}

void TestInstallFlow::stopLetsTheRunningStepFinishAndStartsNoOther() {
    QFETCH(Step, stopDuring);
    QFETCH(QStringList, notInstalled);
    const InstallFixture& f = *m_fixture;
    ModelUnderTest m = makeInstallModel(*m_fixture);
    int ended = 0;
    connect(m.model.get(), &InstallerModel::installEnded, this, [&] { ++ended; });

    m->runInstallFlow();
    QVERIFY(m->isInstalling());
    // Task by task up to the start of the step to stop in; its work may
    // already be running on the install thread.
    QElapsedTimer timer;
    timer.start();
    while (!(m->currentStep() == stopDuring && m->isBusy()) && timer.elapsed() < 30000) {
        if (!m.queues->runNextMainTask())
            QThread::msleep(1);
    }
    QCOMPARE(m->currentStep(), stopDuring);
    QVERIFY(m->stopAfterCurrentStep());
    QVERIFY(m.queues->runMainUntil([&] { return !m->isInstalling(); }));
    m.queues->waitForBackground();
    m.queues->runPendingMainTasks();

    QCOMPARE(ended, 1);
    QVERIFY(!m->isBusy());
    QCOMPARE(m->error(), std::nullopt);
    const QStringList logged = m_home->logMessages();
    QCOMPARE(m->log(), logged);
    // The step that was running completed and says so.
    QVERIFY(logged.contains(u"\u2022 "_s + stepTitle(stopDuring) + u" completed"_s));
    if (notInstalled.isEmpty()) {
        QCOMPARE(m->currentStep(), Step::done);
        QVERIFY(logged.last().endsWith(u" completed"_s));
    } else {
        QCOMPARE(m->currentStep(), stopDuring);
        QCOMPARE(logged.last(), u"\u26A0\uFE0F Installation stopped; not installed: "_s +
                                    notInstalled.join(u", "_s));
    }
    // What was installed is whole; what was not is untouched.
    QCOMPARE(QFileInfo::exists(f.pythonPlugins()), stopDuring != Step::installXPPython);
    QCOMPARE(QFileInfo::exists(f.tpPlugin()), notInstalled.isEmpty());
    QVERIFY(QFileInfo::exists(f.xppython3() + u"/version.json"_s));

    // A new run after a stop goes all the way.
    m->runInstallFlow();
    QVERIFY(finishRun(m));
    QCOMPARE(m->currentStep(), Step::done);
    QCOMPARE(ended, 2);
    QVERIFY(QFileInfo::exists(f.tpPlugin() + u"/version.json"_s));
}

void TestInstallFlow::stopWithoutARunChangesNothing() {
    ModelUnderTest m = makeInstallModel(*m_fixture);
    QVERIFY(!m->isInstalling());
    QVERIFY(!m->stopAfterCurrentStep());
    m->runInstallFlow();
    QVERIFY(finishRun(m));
    QVERIFY(!m->stopAfterCurrentStep());
    QVERIFY(!m->log().join(u'\n').contains(u"stopped"_s));
}

QUORVIN_TEST_MAIN(TestInstallFlow)
#include "tst_installflow.moc"
