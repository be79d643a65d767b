/*
 * Tests the program's `--status` command, mostly by running the built program as a child process
 * on a temporary home and checking what it prints. Each case lays out that home first: a simulator
 * folder, an install list, a settings file written by an earlier in-process model, or a hostile
 * file. runStatus then runs the program and splits its output into echoed log entries and the
 * report lines after them. Both are compared with texts built from the shared constants and
 * report(). init gives every test a fresh TestHome and a BundleFixture with its version record.
 * The log-file tests instead hold installer.log from this process through LoggerService, so that
 * the child has to choose another file.
 */
#include "FolderTestSupport.h"

#include "app/StatusCommand.h"
#include "core/Logger.h"

#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

using namespace Qt::StringLiterals;

namespace {

const QString detecting = u"Detecting X\u2011Plane & Touch Portal"_s;
const QString xpNotDetected = u"\u2022 X\u2011Plane not detected (no bookmark yet)"_s;
const QString tpNotDetected = u"\u2022 Touch Portal not detected automatically"_s;
// These are row prefixes only; report() appends a status or a shown() path to each one.
const QString xpRow = u"X\u2011Plane Plugin \u2013 XPPython3: "_s;
const QString piRow = u"X\u2011Plane Plugin \u2013 Vantelo (PI): "_s;
const QString tpRow = u"Touch Portal Plugin \u2013 Vantelo: "_s;
const QString xpFolderRow = u"X\u2011Plane folder: "_s;
const QString tpFolderRow = u"Touch Portal \u2013 Plugins folder: "_s;

// exitCode keeps -1 unless a run finished normally, so a timed-out or crashed child never compares
// equal to 0.
struct StatusRun {
    int exitCode = -1;
    QStringList logged; // the echoed log entries, without their timestamps
    QStringList report; // the lines after them
    QString err;
};

#ifndef _WIN32
// The built program run as the user id asUser through setpriv, with its own
// home and no display.
ProgramRun runAsUser(int asUser, const QString& home, const QStringList& arguments) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The child gets its home variables pointed at the test's home, while the rest of the caller's
    // environment is kept.
    for (const auto& [name, value] : homeVariables(home))
        environment.insert(name, value);
    // The display variables are removed so the child has no display to reach, as with a plain
    // runStatus.
    for (const QString& name : {u"DISPLAY"_s, u"WAYLAND_DISPLAY"_s, u"QT_QPA_PLATFORM"_s})
        environment.remove(name);

    const QString id = QString::number(asUser);
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setProgram(u"setpriv"_s);
    // setpriv sets both the real and effective user id and group id to the same number and drops
    // supplementary groups before it runs the bundled program with the given arguments.
    process.setArguments(QStringList{u"--reuid="_s + id, u"--regid="_s + id, u"--clear-groups"_s,
                                     programInBundle()} +
                         arguments);
    process.start();
    ProgramRun run;
    // On a 30 s timeout the default-constructed ProgramRun is returned as it stands.
    if (!process.waitForFinished(30000))
        return run;
    // An abnormal exit becomes -1, so a crash can never pass a check for exit code 0.
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = programText(process.readAllStandardOutput());
    run.err = programText(process.readAllStandardError());
    return run;
}
#endif

// Runs `quorvin --status` from the build's bundle folder with its own home
// and no display; asUser runs it as that user id (not on Windows).
StatusRun runStatus(const QString& home, const QStringList& arguments = {u"--status"_s},
                    [[maybe_unused]] std::optional<int> asUser = std::nullopt) {
    ProgramRun run;
#ifndef _WIN32
    // The else binds across the #endif: on Windows only the runProgram call is left, and asUser is
    // ignored there (hence [[maybe_unused]]).
    if (asUser)
        run = runAsUser(*asUser, home, arguments);
    else
#endif
        run = runProgram(arguments, home);
    // The logged part and the report part are taken from the same run's output.
    return StatusRun{run.exitCode, run.logged(), run.report(), run.err};
}

// An X-Plane folder as X-Plane leaves it (its plugins folder, its Output
// folder), without a log that names a version.
void makeXPlaneFolder(const QString& folder) {
    // mkpath also creates the missing parents, so one call builds Resources/plugins under a fresh
    // folder.
    QDir().mkpath(folder + u"/Resources/plugins"_s);
    QDir().mkpath(folder + u"/Output"_s);
}

// statuses needs at least three entries, in the order XPPython3, PI, TP, because .at() is not
// bounds-checked in release builds. The two folder rows always follow them.
QStringList report(const QStringList& statuses, const QString& xplane, const QString& plugins) {
    return {xpRow + statuses.at(0), piRow + statuses.at(1), tpRow + statuses.at(2),
            xpFolderRow + shown(xplane), tpFolderRow + shown(plugins)};
}

const QStringList nothingInstalled{u"Not installed"_s, u"Not installed"_s, u"Not installed"_s};

} // namespace

class TestStatus : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Runs before each test function, so no test sees another test's home or bundle.
    void init() {
        m_home = std::make_unique<TestHome>();
        m_bundle = std::make_unique<BundleFixture>();
        m_bundle->writeVersionJson();
    }
    void cleanup() {
        // Tear-down is in the reverse order of init: the bundle first, then the home.
        m_bundle.reset();
        m_home.reset();
    }

    void reportShowsTheStatusBlock_data() {
        // The four strings map to the model's setters: "none" becomes an empty optional, and the
        // second entry counts as present only when it is exactly "true".
        QTest::addColumn<QStringList>("installed"); // XPPython3, piPresent, PI, TP
        QTest::addColumn<QStringList>("statuses");

        const QString none = u"none"_s;
        const QString dash = u"\u2014"_s;
        QTest::newRow("nothing") << QStringList{none, u"false"_s, none, none} << nothingInstalled;
        QTest::newRow("versions") << QStringList{u"4.3.0"_s, u"true"_s, u"1.2.0"_s, u"1.1.0 beta"_s}
                                  << QStringList{u"Installed v4.3.0"_s, u"Installed v1.2.0"_s,
                                                 u"Installed v1.1.0 beta"_s};
        // A present PI plugin with no version is reported as "Installed v—", not as "Not
        // installed".
        QTest::newRow("plugin present without a version")
            << QStringList{none, u"true"_s, none, none}
            << QStringList{u"Not installed"_s, u"Installed v"_s + dash, u"Not installed"_s};
        // A PI version without the plugin being present is ignored, so all three rows read "Not
        // installed".
        QTest::newRow("plugin version without the plugin")
            << QStringList{none, u"false"_s, u"1.2.0"_s, none} << nothingInstalled;
        // A dash version, which stands for an unreadable one, still counts as installed and is
        // shown verbatim after "v".
        QTest::newRow("versions that could not be read")
            << QStringList{dash, u"true"_s, dash, dash}
            << QStringList{u"Installed v"_s + dash, u"Installed v"_s + dash,
                           u"Installed v"_s + dash};
    }

    void reportShowsTheStatusBlock() {
        QFETCH(QStringList, installed);
        QFETCH(QStringList, statuses);
        const auto value = [](const QString& text) {
            return text == u"none"_s ? std::nullopt : std::optional<QString>(text);
        };
        ModelUnderTest m = makeModel(m_bundle->bundle());
        m->setInstalledXPPythonVersion(value(installed.at(0)));
        m->setPiPresent(installed.at(1) == u"true"_s);
        m->setInstalledPI_Version(value(installed.at(2)));
        m->setInstalledTP_Version(value(installed.at(3)));
        m->setXplanePath(u"/home/pilot/X-Plane 12"_s);
        // statusReport ends with a newline, so splitting it leaves an empty last element, which
        // the appended empty string matches. Only the simulator path is set, so the plugins folder
        // row reads "Not set".
        QCOMPARE(statusReport(*m).split(u'\n'),
                 report(statuses, u"/home/pilot/X-Plane 12"_s, u"Not set"_s) + QStringList{{}});
    }

    void statusFindsTheFoldersChosenEarlier() {
        QTemporaryDir home;
        // The folder name contains a space, so the shown() paths are checked with a space in them.
        const QString xp = home.path() + u"/X-Plane 12"_s;
        const QString tp = home.path() + u"/TP plugins"_s;
        makeXPlaneFolder(xp);
        writeFile(xp + u"/Resources/plugins/XPPython3/version.json"_s,
                  "{\"xplane_plugin\": \"4.3.0\"}");
        // The PythonPlugins .py file makes the PI plugin present without a version, which is why
        // the expected PI status is "Installed v—".
        writeFile(xp + u"/Resources/plugins/PythonPlugins/PI_C172TouchPortal.py"_s, "# plugin\n");
        QDir().mkpath(tp);
        {
            // The program's settings file in that home, written by an earlier run.
            FolderModelUnderTest earlier =
                makeFolderModel(m_bundle->bundle(), settingsFileIn(home.path()));
            // Answers are consumed in order: pickXPlane takes xp and pickTP takes tp. The scoped
            // block ends the earlier model before the child process starts.
            earlier.panel->answers = {xp, tp};
            earlier->pickXPlane();
            earlier->pickTP();
        }
        // A leftover one-line log from an earlier run. The final check requires the file's line
        // count to equal the five logged entries, so that earlier line must be gone.
        writeFile(logsFolderUnder(home.path()) + u"/installer.log"_s, "an earlier run\n");

        const StatusRun run = runStatus(home.path());
        QCOMPARE(run.exitCode, 0);
        const QStringList logged{detecting, u"Restored bookmark xpRootBookmark: "_s + shown(xp),
                                 u"\u2022 X\u2011Plane (bookmarked): "_s + shown(xp),
                                 u"Restored bookmark tpPluginsBookmark: "_s + shown(tp),
                                 u"\u2022 Touch Portal (bookmarked): "_s + shown(tp)};
        QCOMPARE(run.logged, logged);
        QCOMPARE(
            run.report,
            report({u"Installed v4.3.0"_s, u"Installed v\u2014"_s, u"Not installed"_s}, xp, tp));
        // installer.log starts afresh, as with the window.
        QCOMPARE(readFile(logsFolderUnder(home.path()) + u"/installer.log"_s).count('\n'),
                 logged.size());
    }

    // A second Quorvin process finds installer.log held by a running one (this
    // test): it writes installer-2.log and leaves the running one's log alone.
    void aSecondProcessWritesTheNextLogFile() {
        const LoggerService& logger = LoggerService::shared();
        logger.reset();
        // While this process holds installer.log with one entry, the child has to choose another
        // file.
        logger.append(u"the running process"_s);

        const ProgramRun status = runProgram({u"--status"_s});
        QCOMPARE(status.exitCode, 0);
        QCOMPARE(status.logged().value(0), u"\u2022 Another Quorvin process is writing "
                                           u"installer.log; this one writes installer-2.log"_s);
        // installer-2.log holds exactly the entries the child echoed, no more and no fewer.
        QCOMPARE(logMessagesIn(LoggerService::logFolderPath() + u"/installer-2.log"_s),
                 status.logged());
        logger.append(u"still running"_s);
        // This process's own log gets its later entry and holds none of the child's lines.
        QCOMPARE(logMessagesIn(LoggerService::logFilePath()),
                 (QStringList{u"the running process"_s, u"still running"_s}));
    }

    // A process never writes into a log another one holds, not even when
    // the next names cannot be had: it takes the first free one, and with
    // none free it says so on standard error and logs to standard output.
    void aHeldLogIsNeverWrittenByAnother_data() {
        // Folders named like log files 2..unopenable cannot be opened as files. With 2,
        // installer-3.log is the first free name; with 9, every name from installer.log to
        // installer-9.log is held or blocked.
        QTest::addColumn<int>("unopenable");  // installer-2.log up to this one are folders
        QTest::addColumn<QString>("written"); // the file the second process writes; empty: none
        QTest::newRow("the next name cannot be opened") << 2 << u"installer-3.log"_s;
        QTest::newRow("no name can be had") << 9 << QString();
    }

    void aHeldLogIsNeverWrittenByAnother() {
        QFETCH(int, unopenable);
        QFETCH(QString, written);
        const LoggerService& logger = LoggerService::shared();
        logger.reset();
        logger.append(u"the running process"_s);
        const QString folder = LoggerService::logFolderPath();
        // Each blocking folder must be created, or the row would not test what it claims.
        for (int number = 2; number <= unopenable; ++number)
            QVERIFY(QDir().mkpath(folder + u'/' + LoggerService::logFileName(number)));

        const ProgramRun status = runProgram({u"--status"_s});
        QCOMPARE(status.exitCode, 0);
        QCOMPARE(logMessagesIn(LoggerService::logFilePath()),
                 QStringList{u"the running process"_s});
        QVERIFY(status.logged().contains(detecting));
        if (written.isEmpty()) {
            const QString notice =
                u"No log file is free (installer.log to installer-9.log are held by other "
                u"Quorvin processes or cannot be opened); this process logs to standard output "
                u"only"_s;
            // With no free file, the notice goes to standard error and is also the first echoed
            // entry, with a warning prefix.
            QCOMPARE(status.err.trimmed(), notice);
            QCOMPARE(status.logged().value(0), u"\u26A0\uFE0F "_s + notice);
        } else {
            QCOMPARE(status.logged().value(0), u"\u2022 Another Quorvin process is writing "
                                               u"installer.log; this one writes "_s +
                                                   written);
            QCOMPARE(logMessagesIn(folder + u'/' + written), status.logged());
        }
        // The blocking folders are removed from the shared log folder, so later tests can still
        // open those names.
        for (int number = 2; number <= unopenable; ++number)
            QVERIFY(QDir(folder + u'/' + LoggerService::logFileName(number)).removeRecursively());
    }

    void statusFindsXPlaneFromItsInstallList() {
        QTemporaryDir home;
        const QString xp = home.path() + u"/X-Plane 12"_s;
        makeXPlaneFolder(xp);
        writeFile(xp + u"/Resources/plugins/XPPython3/version.json"_s,
                  "{\"xplane_plugin\": \"4.3.0\"}");
        const QString list = xplaneInstallListUnder(home.path());
        // The install list entry ends with a trailing slash and CRLF, and the program must still
        // resolve it to xp.
        writeFile(list, QFile::encodeName(xp) + "/\r\n");

        const StatusRun run = runStatus(home.path());
        QCOMPARE(run.exitCode, 0);
        // The simulator folder is found through the list, but nothing names the plugins folder, so
        // that part is still not detected.
        QCOMPARE(run.logged, (QStringList{detecting,
                                          u"\u2022 X\u2011Plane (listed in "_s + shown(list) +
                                              u"): "_s + shown(xp),
                                          tpNotDetected}));
        QCOMPARE(run.report, report({u"Installed v4.3.0"_s, u"Not installed"_s, u"Not installed"_s},
                                    xp, u"Not set"_s));
    }

    void statusOnAFreshOrDamagedHome_data() {
        // An empty value means no settings file is written at all.
        QTest::addColumn<QByteArray>("settings"); // empty: no settings file
        QTest::addColumn<QStringList>("logged");

        QTest::newRow("first launch")
            << QByteArray() << QStringList{detecting, xpNotDetected, tpNotDetected};
        // The truncated text yields two different failures: junk inside @ByteArray is damaged
        // bookmark data, while the cut-off second value is not bookmark data at all.
        QTest::newRow("damaged settings file")
            << QByteArray("\x01\xff garbage\n[General\nxpRootBookmark=@ByteArray(junk)\n"
                          "tpPluginsBookmark=@ByteArr")
            << QStringList{detecting,
                           u"Failed to restore bookmark xpRootBookmark: "
                           u"The bookmark data is damaged (not a bookmark)."_s,
                           xpNotDetected,
                           u"Failed to restore bookmark tpPluginsBookmark: "
                           u"The stored value is not bookmark data."_s,
                           tpNotDetected};
    }

    void statusOnAFreshOrDamagedHome() {
        QFETCH(QByteArray, settings);
        QFETCH(QStringList, logged);
        QTemporaryDir home;
        if (!settings.isEmpty())
            writeFile(settingsFileIn(home.path()), settings);

        const StatusRun run = runStatus(home.path());
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.logged, logged);
        QCOMPARE(run.report, report(nothingInstalled, u"Not set"_s, u"Not set"_s));
    }

    // Whatever stands where the installer reads a file it did not write (the
    // settings, X-Plane's list, a version record) never holds --status up:
    // a pipe is never waited on, a device never read to its end, a huge file
    // never taken in whole. Each ends in one line that names the file and why,
    // and the reading goes on without it.
    void hostileFilesNeverHoldStatusUp_data() {
        QTest::addColumn<QString>("where");     // settings, list, version
        QTest::addColumn<QString>("what");      // pipe, zero, folder, garbage
        // Only %1 is filled: with the file for settings and list rows, and with its folder for
        // version rows (see the arg call below).
        QTest::addColumn<QString>("line");      // %1: the file, %2: its folder
        QTest::addColumn<QString>("xppython3"); // what the status says of XPPython3
        const QString skippedSettings =
            u"\u26A0\uFE0F Skipped the settings file %1: it is not a regular file"_s;
        const QString failedVersion = u"\u26A0\uFE0F Failed reading version.json at %1: "_s;
        const QString notAFile = failedVersion + u"It is not a regular file."_s;
        const QString dash = u"Installed v\u2014"_s;
#ifndef _WIN32
        // Pipes and /dev/zero links are made through POSIX calls, so these rows exist only outside
        // Windows.
        QTest::newRow("settings: a pipe") << u"settings"_s << u"pipe"_s << skippedSettings << dash;
        QTest::newRow("settings: a link to /dev/zero")
            << u"settings"_s << u"zero"_s << skippedSettings << dash;
        // An unusable install list means the simulator folder is never found, so XPPython3 reads
        // "Not installed". In every other row the list is valid and the version record is what
        // fails, giving "Installed v—".
        QTest::newRow("install list: a pipe")
            << u"list"_s << u"pipe"_s << u"\u2022 X\u2011Plane installation list %1 is not a file"_s
            << u"Not installed"_s;
        QTest::newRow("version record: a pipe") << u"version"_s << u"pipe"_s << notAFile << dash;
        QTest::newRow("version record: a link to /dev/zero")
            << u"version"_s << u"zero"_s << notAFile << dash;
#endif
        QTest::newRow("settings: a folder")
            << u"settings"_s << u"folder"_s << skippedSettings << dash;
        QTest::newRow("version record: a folder")
            << u"version"_s << u"folder"_s << notAFile << dash;
        // 10 MB is well above the 64 KiB limit the message names.
        QTest::newRow("version record: 10 MB of garbage")
            << u"version"_s << u"garbage"_s << failedVersion + u"It is larger than 64 KiB."_s
            << dash;
    }

    void hostileFilesNeverHoldStatusUp() {
        QFETCH(QString, where);
        QFETCH(QString, what);
        QFETCH(QString, line);
        QFETCH(QString, xppython3);
#ifdef _WIN32
        if (where == u"settings"_s)
            QSKIP("the settings are kept in the registry on Windows");
#endif
        QTemporaryDir home;
        const QString xp = home.path() + u"/X-Plane 12"_s;
        const QString xppython3Folder = xp + u"/Resources/plugins/XPPython3"_s;
        makeXPlaneFolder(xp);
        QDir().mkpath(xppython3Folder);
        const QString list = xplaneInstallListUnder(home.path());
        // The path is chosen by where: the settings file, the install list, or XPPython3's
        // version.json.
        const QString file = where == u"settings"_s ? settingsFileIn(home.path())
                             : where == u"list"_s   ? list
                                                    : xppython3Folder + u"/version.json"_s;
        // The valid list is written except when the list itself is the hostile file.
        if (where != u"list"_s)
            writeFile(list, QFile::encodeName(xp) + "\n");
        // The parent must exist before a folder, file, fifo or link can be made at file.
        QDir().mkpath(QFileInfo(file).path());
        if (what == u"folder"_s) {
            QVERIFY(QDir().mkpath(file));
        } else if (what == u"garbage"_s) {
            QByteArray garbage(10 * 1024 * 1024, '\0');
            for (qsizetype i = 0; i < garbage.size(); ++i)
                garbage[i] = char((i * 7919) % 251);
            writeFile(file, garbage);
        } else {
#ifndef _WIN32
            if (what == u"pipe"_s)
                QCOMPARE(::mkfifo(QFile::encodeName(file).constData(), 0644), 0);
            else
                QVERIFY(QFile::link(u"/dev/zero"_s, file));
#endif
        }

        const StatusRun run = runStatus(home.path());
        QCOMPARE(run.exitCode, 0);
        const QString expected =
            line.arg(shown(where == u"version"_s ? QFileInfo(file).path() : file));
        QVERIFY2(run.logged.contains(expected),
                 qPrintable(expected + u"\nnot in:\n"_s + run.logged.join(u'\n')));
        // Only the first report row, XPPython3, depends on the row's data.
        QCOMPARE(run.report.value(0), xpRow + xppython3);
    }

    void folderThatCannotBeReadIsReported() {
        QTemporaryDir home;
        const QString xp = home.path() + u"/X-Plane 12"_s;
        QDir().mkpath(xp);
        {
            FolderModelUnderTest earlier =
                makeFolderModel(m_bundle->bundle(), settingsFileIn(home.path()));
            earlier.panel->answers = {xp};
            earlier->pickXPlane();
        }
        std::optional<int> asUser;
#ifdef _WIN32
        QSKIP("a folder is made unreadable here through POSIX modes");
#else
        // Root passes POSIX permission checks on folders, so an unreadable folder can only be
        // shown by running as another user.
        if (::geteuid() == 0) {
            // Root reads every folder: run as nobody, who may use the home but
            // not the X-Plane folder.
            if (QStandardPaths::findExecutable(u"setpriv"_s).isEmpty())
                QSKIP("Running as root without setpriv: no user to be refused access.");
            asUser = 65534;
            const auto open = QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                              QFileDevice::ExeOwner | QFileDevice::ReadGroup |
                              QFileDevice::ExeGroup | QFileDevice::ReadOther |
                              QFileDevice::ExeOther;
            // The home gets write access for others so that the other user can create its own
            // files under it.
            QFile::setPermissions(home.path(), open | QFileDevice::WriteOther);
            QFile::setPermissions(home.path() + u"/.config"_s, open);
            QFile::setPermissions(home.path() + u"/.config/Quorvin"_s, open);
            // The settings file is readable by others, so the other user can restore the bookmark
            // it then fails to use.
            QFile::setPermissions(settingsFileIn(home.path()),
                                  QFileDevice::ReadOwner | QFileDevice::ReadOther);
            // Owner-only access on xp is what refuses the other user.
            QFile::setPermissions(xp, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                          QFileDevice::ExeOwner);
        } else {
            // With no permission bits at all, the owning non-root user cannot list xp.
            QFile::setPermissions(xp, QFileDevice::Permissions());
        }

        const StatusRun run = runStatus(home.path(), {u"--status"_s}, asUser);
        // Access is restored right after the run, before any QCOMPARE can return early and leave
        // the folder locked.
        QFile::setPermissions(xp, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                      QFileDevice::ExeOwner);
        QCOMPARE(run.exitCode, 0);
        // The bookmark restores, but starting its security scope fails. The folder is then treated
        // as not detected, and its row reads "Not set".
        QCOMPARE(run.logged,
                 (QStringList{detecting, u"Failed to start security scope for xpRootBookmark"_s,
                              xpNotDetected, tpNotDetected}));
        QCOMPARE(run.report, report(nothingInstalled, u"Not set"_s, u"Not set"_s));
#endif
    }

    void unknownOptionStopsBeforeDetecting() {
        QTemporaryDir home;
        const StatusRun run = runStatus(home.path(), {u"--status"_s, u"--everything"_s});
        // An unknown option exits with 2 before any detection, so nothing is logged or reported.
        QCOMPARE(run.exitCode, 2);
        QVERIFY(run.err.contains(u"unknown option --everything"_s));
        QVERIFY(run.err.contains(u"--status"_s)); // the usage names the command
        QVERIFY(run.logged.isEmpty());
        QVERIFY(run.report.isEmpty());
        // No Library folder appears under the home, so the rejected run creates nothing there.
        QVERIFY(!QFileInfo::exists(home.path() + u"/Library"_s));
    }

private:
    // Both fixtures are recreated by init and released by cleanup for each test.
    std::unique_ptr<TestHome> m_home;
    std::unique_ptr<BundleFixture> m_bundle;
};

QUORVIN_TEST_MAIN(TestStatus)
#include "tst_status.moc"
