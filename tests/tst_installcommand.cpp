/*
 * Runs the built program as a separate process through runProgram, with a private home folder, and
 * checks the install command from outside: exit code, standard error, logged lines, the final
 * report and what lands in the X‑Plane and Touch Portal folders. init makes the home, X‑Plane and
 * Touch Portal folders under one temporary directory before each test, and cleanup empties and
 * recreates that directory so the next init starts from nothing. The tests expect exit code 0 for
 * success, 1 for a failing step and 2 for a usage error.
 */
#include "FileFixtures.h"
#include "TestSupport.h"

#include <QDir>
#include <QTest>

using namespace Qt::StringLiterals;

// `quorvin --install` as a user or a script runs it: the built program with
// its own bundle, a home of its own, no display.
class TestInstallCommand : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // m_dir lives as long as the test object and is shared by every test; init only fills it. The
    // folder names contain spaces, so every run also passes paths with spaces.
    void init() {
        QVERIFY(m_dir.isValid());
        m_home = m_dir.path() + u"/home"_s;
        m_xplane = m_dir.path() + u"/X-Plane 12"_s;
        m_touchPortal = m_dir.path() + u"/TouchPortal plugins"_s;
        // All three folders must exist up front, because an --xplane or --touchportal folder that
        // does not exist is itself a usage error.
        QVERIFY(QDir().mkpath(m_home) && QDir().mkpath(m_xplane) && QDir().mkpath(m_touchPortal));
    }
    void cleanup() {
        // Removing and then recreating keeps m_dir's path usable for the next init, since the
        // QTemporaryDir object is not replaced between tests.
        QDir(m_dir.path()).removeRecursively();
        QDir().mkpath(m_dir.path());
    }

    void installsEverythingAndTheNextRunFindsTheFolders() {
        // The first run names both folders and installs all three parts; the report is compared as
        // a whole list, so its order, three plugin lines then two folder lines, is checked too.
        const ProgramRun run = runProgram(
            {u"--install"_s, u"--xplane"_s, m_xplane, u"--touchportal"_s, m_touchPortal}, m_home);
        QCOMPARE(run.exitCode, 0);
        QVERIFY2(run.err.isEmpty(), qPrintable(run.err));
        QVERIFY(run.logged().contains(u"\u2022 Install Touch Portal Plugin completed"_s));
        // What the program logs on its output must equal, line for line, what it wrote to the log
        // file under the private home.
        QCOMPARE(run.logged(), logFileMessages());
        QCOMPARE(run.report(),
                 (QStringList{u"X\u2011Plane Plugin \u2013 XPPython3: Installed v4.3.0"_s,
                              u"X\u2011Plane Plugin \u2013 Vantelo (PI): Installed v1.2.0"_s,
                              u"Touch Portal Plugin \u2013 Vantelo: Installed v1.1.0"_s,
                              u"X\u2011Plane folder: "_s + shown(m_xplane),
                              u"Touch Portal \u2013 Plugins folder: "_s + shown(m_touchPortal)}));

        // The expected files come from the bundle the program itself uses, named by
        // QUORVIN_BUNDLE_DIR, so the test needs no copy of its own.
        const QString bundled = qEnvironmentVariable("QUORVIN_BUNDLE_DIR") + u"/resources/"_s;
        QCOMPARE(treeSnapshot(m_xplane + u"/Resources/plugins/XPPython3/mac_x64"_s),
                 treeSnapshot(bundled + u"xppython3/XPPython3/mac_x64"_s));
        QCOMPARE(readFile(m_touchPortal + u"/xplane-touchportal-vantelo-plugin/version.json"_s),
                 readFile(bundled + u"version.json"_s));
#ifndef _WIN32 // Windows has no mode bits
        // On systems with mode bits, launcher.py must come out executable as 0755.
        QCOMPARE(fileMode(m_touchPortal + u"/xplane-touchportal-vantelo-plugin/launcher.py"_s),
                 0755);
#endif

        // The folders were remembered: a second run needs no folder options.
        const ProgramRun again = runProgram({u"--install"_s, u"--tp-only"_s}, m_home);
        // This run gives no folder at all; it succeeds only because the first run stored the Touch
        // Portal folder under the same home, and the missing XPPython3 line shows that --tp-only
        // limited the run.
        QCOMPARE(again.exitCode, 0);
        QVERIFY(again.logged().contains(u"\u2022 Touch Portal (bookmarked): "_s +
                                        shown(m_touchPortal)));
        QVERIFY(
            !again.logged().contains(u"\u2022 Install X\u2011Plane Plugin XPPython3 completed"_s));
    }

    void aFailingStepExitsOneWithItsMessageLast() {
        // A file where the plugins folder must go: the XPPython3 step cannot create it.
        writeFile(m_xplane + u"/Resources"_s, "in the way");
        // The Touch Portal folder's entries before the run, joined into one string for a single
        // comparison afterwards.
        const QString tpBefore = folderEntries(m_touchPortal).join(u',');

        const ProgramRun run = runProgram(
            {u"--install"_s, u"--xplane"_s, m_xplane, u"--touchportal"_s, m_touchPortal}, m_home);
        QCOMPARE(run.exitCode, 1);
        // Empty parts are skipped so a trailing newline does not make the last element empty.
        const QStringList errorLines = run.err.split(u'\n', Qt::SkipEmptyParts);
        QVERIFY(!errorLines.isEmpty());
        const QString message = errorLines.last();
        QVERIFY2(message.startsWith(u"Could not create the folder "_s + shown(m_xplane)),
                 qPrintable(message));
        // The last log line is the failed step with its ❌ prefix, followed by exactly the message
        // that ended standard error.
        QCOMPARE(run.logged().last(),
                 u"\u274C Install X\u2011Plane Plugin XPPython3 failed: "_s + message);
        QCOMPARE(folderEntries(m_touchPortal).join(u','), tpBefore); // the later steps never ran
        // The file that blocked the step is left exactly as it was.
        QCOMPARE(readFile(m_xplane + u"/Resources"_s), QByteArray("in the way"));
    }

    // Each row pairs arguments with a fragment that must appear in standard error; only that
    // fragment is pinned, not the whole text.
    void usageErrors_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("complaint");

        QTest::newRow("unknown option")
            << QStringList{u"--install"_s, u"--force"_s} << u"unknown option --force"_s;
        QTest::newRow("folder option without a value")
            << QStringList{u"--install"_s, u"--xplane"_s} << u"--xplane needs a folder"_s;
        QTest::newRow("folder that does not exist")
            << QStringList{u"--install"_s, u"--xplane"_s, u"/nonexistent/X-Plane"_s}
            << u"/nonexistent/X-Plane does not exist"_s;
        // Both folders exist here (the same paths init creates), so only combining --install with
        // --status is at fault.
        QTest::newRow("install together with status")
            << QStringList{u"--install"_s,     u"--status"_s,
                           u"--xplane"_s,      m_dir.path() + u"/X-Plane 12"_s,
                           u"--touchportal"_s, m_dir.path() + u"/TouchPortal plugins"_s}
            << u"--install and --status cannot be combined"_s;
        QTest::newRow("folder option without --install")
            << QStringList{u"--xplane"_s, u"/tmp"_s} << u"go with --install"_s;
        // These rows select a step but give no folder, and the fresh home has none remembered, so
        // the missing folder option is named.
        QTest::newRow("X-Plane folder unknown")
            << QStringList{u"--install"_s, u"--xppython3"_s} << u"--xplane DIR"_s;
        QTest::newRow("X-Plane folder unknown for the plugin")
            << QStringList{u"--install"_s, u"--pi-only"_s} << u"--xplane DIR"_s;
        QTest::newRow("Touch Portal folder unknown")
            << QStringList{u"--install"_s, u"--tp-only"_s} << u"--touchportal DIR"_s;
    }

    // A usage error must exit with 2 and write nothing into either folder.
    void usageErrors() {
        QFETCH(QStringList, arguments);
        QFETCH(QString, complaint);
        const ProgramRun run = runProgram(arguments, m_home);
        QCOMPARE(run.exitCode, 2);
        QVERIFY2(run.err.contains(complaint), qPrintable(run.err));
        QCOMPARE(folderEntries(m_xplane), QStringList{});
        QCOMPARE(folderEntries(m_touchPortal), QStringList{});
    }

    // A path that exists but is a file is rejected with exit code 2, like a missing folder.
    void aFileGivenAsFolderIsAUsageError() {
        const QString file = m_dir.path() + u"/not a folder"_s;
        writeFile(file, "x");
        const ProgramRun run =
            runProgram({u"--install"_s, u"--touchportal"_s, file, u"--tp-only"_s}, m_home);
        QCOMPARE(run.exitCode, 2);
        QVERIFY2(run.err.contains(u"is not a folder"_s), qPrintable(run.err));
    }

    void folderNamesAreNeverInterpreted_data() {
        QTest::addColumn<QString>("name");
#ifndef _WIN32
        // The names begin with --tp-only, so a program that split the path into words would see a
        // mode option.
        QTest::newRow("shell syntax") << u"--tp-only $(touch pwned) `id` \"q\" 'q'"_s;
#else
        // Windows allows no '"' in a name.
        QTest::newRow("shell syntax") << u"--tp-only $(touch pwned) `id` 'q'"_s;
#endif
        QTest::newRow("command prompt syntax") << u"--tp-only & copy nul pwned %PATH% ^& !q!"_s;
    }

    void folderNamesAreNeverInterpreted() {
        // A name that looks like an option, with shell syntax in it, selects no mode
        // and runs no command.
        QFETCH(QString, name);
        // The whole name is one path component under m_dir.
        const QString odd = m_dir.path() + u'/' + name;
        QVERIFY(QDir().mkpath(odd));
        const ProgramRun run =
            runProgram({u"--install"_s, u"--xppython3"_s, u"--xplane"_s, odd}, m_home);
        // Success, with version.json inside the odd folder, shows the whole name was taken as one
        // folder.
        QCOMPARE(run.exitCode, 0);
        QVERIFY(QFileInfo::exists(odd + u"/Resources/plugins/XPPython3/version.json"_s));
        // No file named pwned appears in the current folder or inside the odd folder, so no part
        // of the name was run.
        QVERIFY(!QFileInfo::exists(u"pwned"_s));
        QVERIFY(!QFileInfo::exists(odd + u"/pwned"_s));
    }

private:
    // Collects the messages from the log files under this test's home through logMessagesUnder.
    QStringList logFileMessages() const {
        return logMessagesUnder(m_home);
    }

    QTemporaryDir m_dir;
    // Passed to every runProgram call as the program's home, so remembered folders carry over from
    // one run to the next within a test.
    QString m_home;
    QString m_xplane;
    QString m_touchPortal;
};

QUORVIN_TEST_MAIN(TestInstallCommand)
#include "tst_installcommand.moc"
