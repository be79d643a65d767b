#include "FileFixtures.h"
#include "InstallFixture.h"

#include "core/InstallerError.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTest>

#include <memory>
#ifdef _WIN32
#include <chrono>
#include <cstdlib>
#include <thread>
#else
#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>
#endif

using namespace Qt::StringLiterals;

namespace {

#ifdef _WIN32
// Windows has no `sleep` to copy: a copy of this test program stands in, and
// started with this variable set it only waits.
const char standInVariable[] = "QUORVIN_STAND_IN_SECONDS";
[[maybe_unused]] const bool standIn = [] {
    if (const int seconds = qEnvironmentVariableIntValue(standInVariable)) {
        std::this_thread::sleep_for(std::chrono::seconds(seconds));
        std::exit(0);
    }
    return false;
}();
// The file name a program shows under: Windows programs end in ".exe".
const QString executableSuffix = u".exe"_s;
#else
const QString executableSuffix;
#endif

// A copy of `sleep` started from a folder of the test's choosing, ended when
// the object goes: a program running from inside a target folder.
class RunningCopy {
public:
    RunningCopy(const QString& folder, const QString& name) {
        QDir().mkpath(folder);
        m_path = folder + u'/' + name + executableSuffix;
#ifdef _WIN32
        if (!QFile::copy(QCoreApplication::applicationFilePath(), m_path))
            return;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QString::fromLatin1(standInVariable), u"60"_s);
        m_process.setProcessEnvironment(environment);
        m_process.start(m_path, {});
#else
        const QString sleep = QStandardPaths::findExecutable(u"sleep"_s);
        if (sleep.isEmpty() || !QFile::copy(sleep, m_path))
            return;
        QFile::setPermissions(m_path, QFile::permissions(sleep));
        // Ends with the test even when the test is killed: a stray
        // "TouchPortal" would hold up every other Touch Portal install.
        m_process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
        m_process.start(m_path, {u"60"_s});
#endif
        m_process.waitForStarted();
    }
    ~RunningCopy() {
        stop();
    }
    RunningCopy(const RunningCopy&) = delete;
    RunningCopy& operator=(const RunningCopy&) = delete;

    bool running() const {
        return m_process.state() == QProcess::Running;
    }
    qint64 pid() const {
        return m_process.processId();
    }
    const QString& path() const {
        return m_path;
    }
    void stop() {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.kill();
        m_process.waitForFinished();
    }

private:
    QString m_path;
    QProcess m_process;
};

} // namespace

Q_DECLARE_METATYPE(Step)

// Plugins are never replaced under a running X-Plane or Touch Portal: each
// step first looks for programs of this user that run from where it writes.
class TestInUse : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init() { m_fixture = std::make_unique<InstallFixture>(); }
    void cleanup() { m_fixture.reset(); }

    void stepRefusesWhileAProgramRunsFromItsFolder_data() {
        QTest::addColumn<Step>("step");
        QTest::addColumn<QString>("where"); // relative to the fixture's folders
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("refused");

        const QString xplane = u"X-Plane 12"_s;
        const QString vantelo = u"TouchPortal/plugins/xplane-touchportal-vantelo-plugin"_s;
        QTest::newRow("X-Plane itself, XPPython3 step")
            << Step::installXPPython << xplane << u"X-Plane-x86_64"_s << true;
        QTest::newRow("a program deep in X-Plane, plugin step")
            << Step::installPI << xplane + u"/Resources/plugins/XPPython3/lin_x64"_s << u"helper"_s
            << true;
        QTest::newRow("the Vantelo plugin, Touch Portal step")
            << Step::installTP << vantelo << u"tp-xplane-cessna-plugin"_s << true;
        QTest::newRow("Touch Portal, anywhere, Touch Portal step")
            << Step::installTP << u"opt/TouchPortal"_s << u"TouchPortal"_s << true;
        QTest::newRow("Touch Portal, X-Plane step")
            << Step::installXPPython << u"opt/TouchPortal"_s << u"TouchPortal"_s << false;
        QTest::newRow("X-Plane, Touch Portal step")
            << Step::installTP << xplane << u"X-Plane-x86_64"_s << false;
        QTest::newRow("the Vantelo plugin, X-Plane step")
            << Step::installPI << vantelo << u"tp-xplane-cessna-plugin"_s << false;
        QTest::newRow("a folder whose name begins like the X-Plane folder's")
            << Step::installXPPython << u"X-Plane 12 Beta"_s << u"X-Plane-x86_64"_s << false;
    }

    void stepRefusesWhileAProgramRunsFromItsFolder() {
        QFETCH(Step, step);
        QFETCH(QString, where);
        QFETCH(QString, name);
        QFETCH(bool, refused);
        const RunningCopy program(m_fixture->folders.path() + u'/' + where, name);
        QVERIFY2(program.running(), "cannot start a copy of sleep");
        ModelUnderTest m = makeInstallModel(*m_fixture);

        QString message;
        try {
            m->refuseIfInUse(step);
        } catch (const InstallerError& error) {
            QCOMPARE(error.code(), 20);
            message = error.message();
        }
        QCOMPARE(!message.isEmpty(), refused);
        if (refused && name == u"TouchPortal"_s)
            QCOMPARE(message, u"Touch Portal is running: TouchPortal%1 (process %2). Quit Touch "
                              u"Portal, then press Retry."_s.arg(executableSuffix)
                                  .arg(program.pid()));
        else if (refused)
            QCOMPARE(message, u"%1 (process %2) is running from %3. Quit it, then press Retry."_s
                                  .arg(name + executableSuffix)
                                  .arg(program.pid())
                                  .arg(shown(step == Step::installTP ? m_fixture->tpPlugin()
                                                                     : m_fixture->xplane())));
    }

    // A program counts as running from a folder when it runs a script there
    // through an interpreter, works there, or holds a file there open, and
    // (run with full rights) whoever's it is: an install and a removal both
    // stop before touching anything.
    void programsUsingTheFolderStopInstallsAndRemovals_data() {
        QTest::addColumn<QString>("use");
        QTest::addColumn<bool>("removal");
        for (const bool removal : {false, true}) {
            const char* what = removal ? "removal" : "install";
            QTest::addRow("a script run by a shell, %s", what) << u"script"_s << removal;
            QTest::addRow("a working folder, %s", what) << u"working folder"_s << removal;
            QTest::addRow("an open file, %s", what) << u"open file"_s << removal;
            QTest::addRow("another user's program, %s", what) << u"other user"_s << removal;
        }
    }

    void programsUsingTheFolderStopInstallsAndRemovals() {
#ifdef _WIN32
        QSKIP("Windows tells a process's program file, not its working folder or open files");
#else
        QFETCH(QString, use);
        QFETCH(bool, removal);
        if (use == u"other user"_s && ::geteuid() != 0)
            QSKIP("seeing another user's processes needs root");
        const InstallFixture& f = *m_fixture;
        ModelUnderTest m = makeInstallModel(f);
        m->installTPPlugin();
        m.queues->runPendingMainTasks();
        writeFile(f.tpPlugin() + u"/run.sh"_s, "sleep 60\n");
        const QStringList before = treeSnapshot(f.touchPortal());

        QProcess program;
        program.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
        QString used;
        if (use == u"script"_s) {
            // Named relative to the shell's working folder, outside the plugin.
            program.setWorkingDirectory(f.touchPortal());
            program.start(u"/bin/sh"_s, {u"xplane-touchportal-vantelo-plugin/run.sh"_s});
            used = f.tpPlugin() + u"/run.sh"_s;
        } else if (use == u"open file"_s) {
            program.setStandardInputFile(f.tpPlugin() + u"/entry.tp"_s);
            program.start(u"sleep"_s, {u"60"_s});
            used = f.tpPlugin() + u"/entry.tp"_s;
        } else {
            program.setWorkingDirectory(f.tpPlugin());
            if (use == u"working folder"_s)
                program.start(u"sleep"_s, {u"60"_s});
            else
                program.start(u"setpriv"_s, {u"--reuid=65534"_s, u"--regid=65534"_s,
                                             u"--clear-groups"_s, u"sleep"_s, u"60"_s});
            used = f.tpPlugin();
        }
        QVERIFY(program.waitForStarted());
        const auto stop = qScopeGuard([&program] {
            program.kill();
            program.waitForFinished();
        });
        QString message;
        try {
            if (removal)
                m->removeComponent(Step::installTP);
            else
                m->refuseIfInUse(Step::installTP);
        } catch (const InstallerError& error) {
            QCOMPARE(error.code(), 20);
            message = error.message();
        }
        QVERIFY2(message.contains(
                     u" (process %1, using %2) is running from %3. Quit it, then "
                     u"press Retry."_s.arg(program.processId())
                         .arg(shown(QFileInfo(used).canonicalFilePath()), shown(f.tpPlugin()))),
                 qPrintable(message));
        QCOMPARE(treeSnapshot(f.touchPortal()), before);
#endif
    }

    void programsAreFoundThroughLinksAndAllNamed() {
#ifdef _WIN32
        QSKIP("QFile::link makes a Windows shortcut, which no folder is chosen through.");
#endif
        // The X-Plane folder chosen through a link; two programs run from the real one.
        const QString link = m_fixture->folders.path() + u"/X-Plane link"_s;
        QVERIFY(QFile::link(m_fixture->xplane(), link));
        const RunningCopy first(m_fixture->xplane(), u"X-Plane-x86_64"_s);
        const RunningCopy second(m_fixture->xplane() + u"/Resources"_s, u"tool"_s);
        QVERIFY(first.running() && second.running());
        ModelUnderTest m = makeInstallModel(*m_fixture);
        m->setXplanePath(link);

        try {
            m->refuseIfInUse(Step::installPI);
            QFAIL("not refused");
        } catch (const InstallerError& error) {
            const QString a = u"X-Plane-x86_64 (process %1)"_s.arg(first.pid());
            const QString b = u"tool (process %1)"_s.arg(second.pid());
            const QString tail =
                u" are running from "_s + shown(link) + u". Quit them, then press Retry."_s;
            QVERIFY2(error.message() == a + u" and "_s + b + tail ||
                         error.message() == b + u" and "_s + a + tail,
                     qPrintable(error.message()));
        }
    }

    void installStopsBeforeTouchingAnythingAndRetrySucceeds() {
        // An earlier install that X-Plane has loaded.
        writeFile(m_fixture->xppython3() + u"/mac_x64/XPPython3.xpl"_s, "loaded plugin");
        writeFile(m_fixture->pythonPlugins() + u"/PI_C172TouchPortal.py"_s, "# loaded\n");
        auto xplane = std::make_unique<RunningCopy>(m_fixture->xplane(), u"X-Plane-x86_64"_s);
        QVERIFY(xplane->running());
        const QStringList xplaneBefore = treeSnapshot(m_fixture->xplane());
        const QStringList touchPortalBefore = treeSnapshot(m_fixture->touchPortal());
        ModelUnderTest m = makeInstallModel(*m_fixture);

        m->runInstallFlow();
        QVERIFY(finishRun(m));
        const QString message =
            u"X-Plane-x86_64%1 (process %2) is running from %3. Quit it, then press Retry."_s
                .arg(executableSuffix)
                .arg(xplane->pid())
                .arg(shown(m_fixture->xplane()));
        QCOMPARE(m->error(), message);
        QCOMPARE(m->currentStep(), Step::installXPPython);
        QCOMPARE(m->log().last(),
                 u"\u274C Install X\u2011Plane Plugin XPPython3 failed: "_s + message);
        QCOMPARE(treeSnapshot(m_fixture->xplane()), xplaneBefore);
        QCOMPARE(treeSnapshot(m_fixture->touchPortal()), touchPortalBefore);
        QVERIFY(xplane->running()); // nothing is stopped for the user

        xplane.reset();
        m->runInstallFlow();
        QVERIFY(finishRun(m));
        QCOMPARE(m->error(), std::nullopt);
        QCOMPARE(m->currentStep(), Step::done);
        QCOMPARE(readFile(m_fixture->xppython3() + u"/mac_x64/XPPython3.xpl"_s),
                 QByteArray("x64 plugin"));
        QVERIFY(QFileInfo::exists(m_fixture->tpPlugin() + u"/entry.tp"_s));
    }

    void removalRefusesWhileAProgramRunsFromItsFolder_data() {
        QTest::addColumn<Step>("component");
        QTest::addColumn<QString>("where"); // relative to the fixture's folders
        QTest::addColumn<QString>("name");

        QTest::newRow("XPPython3 under a running X-Plane")
            << Step::installXPPython << u"X-Plane 12"_s << u"X-Plane-x86_64"_s;
        QTest::newRow("the plugin under a running X-Plane")
            << Step::installPI << u"X-Plane 12"_s << u"X-Plane-x86_64"_s;
        QTest::newRow("the Touch Portal plugin under a running Touch Portal")
            << Step::installTP << u"opt/TouchPortal"_s << u"TouchPortal"_s;
    }

    // A removal, like an install, leaves everything as it was while the
    // host that loaded the component runs, and goes through once it has quit.
    void removalRefusesWhileAProgramRunsFromItsFolder() {
        QFETCH(Step, component);
        QFETCH(QString, where);
        QFETCH(QString, name);
        ModelUnderTest m = makeInstallModel(*m_fixture);
        m->runInstallFlow();
        QVERIFY(finishRun(m));
        QCOMPARE(m->error(), std::nullopt);
        auto program =
            std::make_unique<RunningCopy>(m_fixture->folders.path() + u'/' + where, name);
        QVERIFY2(program->running(), "cannot start a copy of sleep");
        const QStringList xplaneBefore = treeSnapshot(m_fixture->xplane());
        const QStringList touchPortalBefore = treeSnapshot(m_fixture->touchPortal());

        try {
            m->removeComponent(component);
            QFAIL("not refused");
        } catch (const InstallerError& error) {
            QCOMPARE(error.code(), 20);
            if (component == Step::installTP)
                QCOMPARE(error.message(),
                         u"Touch Portal is running: %1 (process %2). Quit Touch "
                         u"Portal, then press Retry."_s.arg(name + executableSuffix)
                             .arg(program->pid()));
            else
                QCOMPARE(error.message(),
                         u"%1 (process %2) is running from %3. Quit it, then press Retry."_s
                             .arg(name + executableSuffix)
                             .arg(program->pid())
                             .arg(shown(m_fixture->xplane())));
        }
        QCOMPARE(treeSnapshot(m_fixture->xplane()), xplaneBefore);
        QCOMPARE(treeSnapshot(m_fixture->touchPortal()), touchPortalBefore);
        program.reset();

        QVERIFY(m->removeComponent(component));
        const QString removed = component == Step::installXPPython ? m_fixture->xppython3()
                                : component == Step::installPI
                                    ? m_fixture->pythonPlugins() + u"/PI_C172TouchPortal.py"_s
                                    : m_fixture->tpPlugin();
        QVERIFY(!QFileInfo::exists(removed));
    }

    void installCommandExitsOneWithTheMessageLast() {
        QTemporaryDir home;
        const RunningCopy touchPortal(m_fixture->folders.path() + u"/opt/TouchPortal"_s,
                                      u"TouchPortal"_s);
        QVERIFY(touchPortal.running());

        const ProgramRun run = runProgram(
            {u"--install"_s, u"--tp-only"_s, u"--touchportal"_s, m_fixture->touchPortal()},
            home.path());
        QCOMPARE(run.exitCode, 1);
        const QString message = u"Touch Portal is running: TouchPortal%1 (process %2). Quit "
                                u"Touch Portal, then press Retry."_s.arg(executableSuffix)
                                    .arg(touchPortal.pid());
        QCOMPARE(run.err.split(u'\n', Qt::SkipEmptyParts).last(), message);
        QCOMPARE(treeOf(m_fixture->touchPortal()), QStringList());
    }

private:
    std::unique_ptr<InstallFixture> m_fixture;
};

QUORVIN_TEST_MAIN(TestInUse)
#include "tst_inuse.moc"
