/*
 * Tests the model's per-file steps on installed items: makeExecutable must leave exactly mode 0755
 * and log one line, or log the system's reason without touching a link's target; codeSignIfNeeded
 * runs the configured signing tool on one file and logs its exit status, or says signing is not
 * used when no tool is set; findExecutables lists whole-name matches below a root. Each test gets
 * a fresh home, bundle and temporary folder from init(), and cleanup() drops them in reverse
 * order.
 */
#include "FileFixtures.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTest>

#ifndef _WIN32
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

using namespace Qt::StringLiterals;

namespace {

// Like makeModel, but with a signing tool in the environment. The raw queues pointer is taken
// before the unique_ptr is moved into the environment, so a test can still post, wait for and run
// tasks on those same queues.
ModelUnderTest makeModelSigningWith(const AppBundle& bundle, std::optional<SigningTool> tool) {
    auto queues = std::make_unique<ThreadTaskQueues>();
    ModelUnderTest result;
    result.queues = queues.get();
    InstallerEnvironment environment;
    environment.arguments = QStringList{u"/opt/quorvin/quorvin"_s};
    environment.bundle = bundle;
    environment.queues = std::move(queues);
    environment.signingTool = std::move(tool);
    result.model = std::make_unique<InstallerModel>(std::move(environment));
    return result;
}

} // namespace

class TestExecutables : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<TestHome> m_home;
    std::unique_ptr<BundleFixture> m_bundle;
    std::unique_ptr<QTemporaryDir> m_dir;

    QString path(const QString& relative) const { return m_dir->path() + u'/' + relative; }

private Q_SLOTS:
    void init() {
        m_home = std::make_unique<TestHome>();
        m_bundle = std::make_unique<BundleFixture>();
        m_dir = std::make_unique<QTemporaryDir>();
    }
    void cleanup() {
        m_dir.reset();
        m_bundle.reset();
        m_home.reset();
    }

    // Special bits (set-user-ID, sticky) must be cleared and missing bits added: 04755 and 01775
    // both end as 0755, and 0000 shows the owner can still change a file it cannot read.
    void makeExecutableSetsExactly0755_data() {
        QTest::addColumn<int>("mode");
        QTest::newRow("0644") << 0644;
        QTest::newRow("0700") << 0700;
        QTest::newRow("set-user-ID 04755") << 04755;
        QTest::newRow("sticky and group-write 01775") << 01775;
        QTest::newRow("0000") << 0000;
    }

    void makeExecutableSetsExactly0755() {
        QFETCH(int, mode);
        const QString file = path(u"plugin/launcher.py"_s);
        writeFileWithMode(file, "print()", mode);
        ModelUnderTest m = makeModel(m_bundle->bundle());

        m->makeExecutable(file);

#ifndef _WIN32 // no mode bits there: the step succeeds and logs as everywhere
        QCOMPARE(fileMode(file), 0755);
#endif
        // The success line names only the file, not its folder.
        QCOMPARE(m_home->logMessages(), QStringList{u"• Set executable on launcher.py"_s});
    }

    void makeExecutableReportsFailure_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("reason");
        QTest::newRow("missing file") << u"missing"_s << u"No such file or directory"_s;
        // A link is refused with its own errno rather than followed, so the 0600 target keeps its
        // mode.
        QTest::newRow("link, never followed") << u"link"_s << u"Operation not supported"_s;
    }

    void makeExecutableReportsFailure() {
        QFETCH(QString, kind);
        QFETCH(QString, reason);
        const QString target = path(u"target"_s);
        writeFileWithMode(target, "x", 0600);
        const QString item = path(u"item"_s);
#ifdef _WIN32
        if (kind == u"link"_s)
            QSKIP("symbolic links are not made by tests on Windows");
#else
        if (kind == u"link"_s)
            QVERIFY(::symlink(QFile::encodeName(target).constData(),
                              QFile::encodeName(item).constData()) == 0);
#endif
        ModelUnderTest m = makeModel(m_bundle->bundle());

        m->makeExecutable(item);

        // The failure line shows the whole path, formatted by shown(), with the system's reason
        // text.
        QCOMPARE(m_home->logMessages(),
                 QStringList{u"❌ chmod 755 failed for %1: %2"_s.arg(shown(item), reason)});
#ifndef _WIN32
        QCOMPARE(fileMode(target), 0600);
#endif
    }

    // Where /proc is missing (a container, a minimal system), modes still
    // change through the item itself, and a link is still refused.
    void makeExecutableNeedsNoProc() {
#ifdef _WIN32
        QSKIP("/proc and mount namespaces are Linux's");
#else
        // umount2 of /proc inside a new mount namespace is only permitted to root.
        if (::geteuid() != 0)
            QSKIP("hiding /proc in a mount namespace of its own needs root");
        const QString file = path(u"plugin/launcher.py"_s);
        writeFileWithMode(file, "print()", 0644);
        const QString link = path(u"link"_s);
        QVERIFY(::symlink(QFile::encodeName(file).constData(),
                          QFile::encodeName(link).constData()) == 0);
        ModelUnderTest m = makeModel(m_bundle->bundle());

        // The namespace is made in a forked child, so the parent's /proc stays mounted; the child
        // ends with _exit, skipping the test framework's own teardown, and reports through its
        // exit code.
        const pid_t child = ::fork();
        if (child == 0) {
            // Status 3 means no private namespace could be made, and the parent skips; status 4
            // means /proc is still visible, so the test would prove nothing.
            if (::unshare(CLONE_NEWNS) != 0 ||
                ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                ::umount2("/proc", MNT_DETACH) != 0)
                ::_exit(3);
            if (::access("/proc/self/fd", F_OK) == 0)
                ::_exit(4);
            // The model was built in the parent before the fork; the child's copy writes the log
            // that the parent then reads through m_home.
            m->makeExecutable(file);
            m->makeExecutable(link);
            ::_exit(0);
        }
        int status = 0;
        QCOMPARE(::waitpid(child, &status, 0), child);
        QVERIFY(WIFEXITED(status));
        if (WEXITSTATUS(status) == 3)
            QSKIP("no mount namespace of its own can be made here");
        QCOMPARE(WEXITSTATUS(status), 0);
        QCOMPARE(fileMode(file), 0755);
        QCOMPARE(m_home->logMessages(),
                 (QStringList{
                     u"• Set executable on launcher.py"_s,
                     u"❌ chmod 755 failed for %1: Operation not supported"_s.arg(shown(link))}));
#endif
    }

    // Stand-in tools record how they were started; the log line carries the
    // status whatever it is.
    void codeSignRunsToolAndLogsStatus_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::newRow("signs") << QByteArray("exit 0") << 0;
        QTest::newRow("refuses the file") << QByteArray("exit 1") << 1;
        QTest::newRow("other failure") << QByteArray("exit 77") << 77;
        // A tool killed by SIGKILL is logged with status 9, the signal's number.
        QTest::newRow("killed by a signal") << QByteArray("kill -KILL $$") << 9;
    }

    void codeSignRunsToolAndLogsStatus() {
#ifdef _WIN32
        QSKIP("the stand-in signing tools are shell scripts, which Windows cannot start");
#endif
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        const QString record = path(u"record"_s);
        const QString tool = path(u"codesign"_s);
        const QByteArray recordPath = QFile::encodeName(record);
        writeScript(tool, "out=$(readlink /proc/$$/fd/1); err=$(readlink /proc/$$/fd/2)\n"
                          "printf '%s\\n' \"$@\" \"$out\" \"$err\" > '" +
                              recordPath + "'\necho noise; echo noise >&2\n" + body);
        const QString file = path(u"XPPython3/mac_x64/XPPython3.xpl"_s);
        writeFile(file, "xpl");
        ModelUnderTest m = makeModelSigningWith(
            m_bundle->bundle(), SigningTool{tool, {u"--force"_s, u"--sign"_s, u"-"_s}});

        m->codeSignIfNeeded(file);

        QCOMPARE(m_home->logMessages(),
                 QStringList{u"• Code-signed XPPython3.xpl (status %1)"_s.arg(status)});
        // The trailing empty string comes from the final newline; both streams of the tool must
        // have been /dev/null.
        QCOMPARE(QString::fromUtf8(readFile(record)).split(u'\n'),
                 (QStringList{u"--force"_s, u"--sign"_s, u"-"_s, file, u"/dev/null"_s,
                              u"/dev/null"_s, QString()}));
    }

    // The install thread runs the tool and blocks until it ends; the log line
    // reaches the on-screen log through the main queue.
    void codeSignRunsOnTheInstallThread() {
#ifdef _WIN32
        QSKIP("the stand-in signing tools are shell scripts, which Windows cannot start");
#endif
        const QString tool = path(u"codesign"_s);
        // The sleep keeps the tool running after the post returns, so the wait below really blocks
        // on it.
        writeScript(tool, "sleep 0.2; exit 5");
        const QString file = path(u"XPPython3.xpl"_s);
        writeFile(file, "xpl");
        ModelUnderTest m = makeModelSigningWith(m_bundle->bundle(), SigningTool{tool, {}});

        // Order matters: the line reaches m->log() only once runPendingMainTasks runs what the
        // install thread posted to the main queue.
        m.queues->postBackground([&] { m->codeSignIfNeeded(file); });
        m.queues->waitForBackground();
        m.queues->runPendingMainTasks();

        const QStringList expected{u"• Code-signed XPPython3.xpl (status 5)"_s};
        QCOMPARE(m->log(), expected);
        QCOMPARE(m_home->logMessages(), expected);
    }

    void codeSignReportsToolThatCannotStart_data() {
        QTest::addColumn<QString>("tool");
        QTest::newRow("missing") << u"missing-codesign"_s;
        QTest::newRow("not executable") << u"plain-file"_s;
    }

    void codeSignReportsToolThatCannotStart() {
        QFETCH(QString, tool);
        // plain-file has a valid script header but no execute bit, so starting it fails just as
        // with a missing file.
        writeFileWithMode(path(u"plain-file"_s), "#!/bin/sh\nexit 0\n", 0644);
        const QString file = path(u"launcher.py"_s);
        writeFile(file, "x");
        ModelUnderTest m =
            makeModelSigningWith(m_bundle->bundle(), SigningTool{path(tool), {u"--force"_s}});

        m->codeSignIfNeeded(file);

        const QStringList log = m_home->logMessages();
        QCOMPARE(log.size(), 1);
        QVERIFY2(log.first().startsWith(u"❌ Failed to code-sign %1: "_s.arg(shown(file))),
                 qPrintable(log.first()));
        // Some reason must follow the prefix; its wording is left to the system.
        QVERIFY(log.first().size() > u"❌ Failed to code-sign %1: "_s.arg(shown(file)).size());
    }

    // Linux and Windows have no ad-hoc signature: the step runs nothing and
    // says so, rather than report a signature that was never made.
    void codeSignWithoutToolSaysSigningIsNotUsed() {
        // makeModel sets no signing tool.
        ModelUnderTest m = makeModel(m_bundle->bundle());
        m->codeSignIfNeeded(path(u"tp/tp-xplane-cessna-plugin-macos"_s));
        QCOMPARE(
            m_home->logMessages(),
            QStringList{
                u"• Code signing is not used on this system: tp-xplane-cessna-plugin-macos"_s});
    }

    void findExecutablesMatchesWholeNamesOutsideHiddenItems() {
        const QString root = path(u"x"_s);
        writeFile(root + u"/a"_s, "");
        writeFile(root + u"/y/a"_s, "");
        // Every name that is written must be matched or refused: .hidden and .a are hidden, a.bak
        // and A differ from a, and into-elsewhere leads out of root.
        writeFile(root + u"/z/a/inner"_s, ""); // a folder named a counts too
        writeFile(root + u"/b.app/Contents/MacOS/a"_s, "");
        writeFile(root + u"/.hidden/a"_s, "");
        writeFile(root + u"/.a"_s, "");
        writeFile(root + u"/a.bak"_s, "");
        writeFile(root + u"/y/launcher.py"_s, "");
        QStringList linked;
#ifndef _WIN32 // names differing in case alone, and links: POSIX only
        writeFile(root + u"/A"_s, "");
        QVERIFY(::symlink("y", QFile::encodeName(root + u"/link"_s).constData()) == 0);
        writeFile(path(u"elsewhere/a"_s), "");
        QVERIFY(::symlink(QFile::encodeName(path(u"elsewhere"_s)).constData(),
                          QFile::encodeName(root + u"/into-elsewhere"_s).constData()) == 0);
        linked.append(root + u"/link"_s);
#endif
        ModelUnderTest m = makeModel(m_bundle->bundle());

        // Results come in path order, with the folder z/a listed itself and not its contents.
        QCOMPARE(m->findExecutables(root, {u"a"_s}),
                 (QStringList{root + u"/a"_s, root + u"/b.app/Contents/MacOS/a"_s, root + u"/y/a"_s,
                              root + u"/z/a"_s}));
        QCOMPARE(m->findExecutables(root, {u"launcher.py"_s, u"link"_s}),
                 linked + QStringList{root + u"/y/launcher.py"_s});
        // A root that is a file, a missing root, or no names all give an empty list and log
        // nothing.
        QCOMPARE(m->findExecutables(path(u"x/a"_s), {u"a"_s}), QStringList());
        QCOMPARE(m->findExecutables(path(u"missing"_s), {u"a"_s}), QStringList());
        QCOMPARE(m->findExecutables(root, {}), QStringList());
        QCOMPARE(m_home->logMessages(), QStringList());
    }
};

QUORVIN_TEST_MAIN(TestExecutables)
#include "tst_executables.moc"
