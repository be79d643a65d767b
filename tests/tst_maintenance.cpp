/*
 * Runs the built program as a child process through runProgram, with a home folder inside a
 * per-test temporary folder. init performs a real --install into freshly made target folders, and
 * each test then adds, damages, links or holds files before running --verify, --repair or
 * --uninstall. The tests check the exit code (0 on success, 1 when something differs or a step
 * fails, 2 for a usage error), the report lines, the logged lines and the file trees left behind.
 * Later runs omit the folder options and rely on what the install recorded under m_home. A fresh
 * home without an install is instead answered with a usage error that asks for --xplane DIR.
 */
#include "FileFixtures.h"
#include "TestSupport.h"

#include "core/InstallerModel.h"

#include <QDir>
#include <QFile>
#include <QTest>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#endif

using namespace Qt::StringLiterals;

namespace {

// The summary lines of a clean installation.
const QStringList allMatch{u"XPPython3: matches v4.3.0"_s,
                           u"Vantelo X\u2011Plane plugin: matches v1.2.0"_s,
                           u"Vantelo Touch Portal plugin: matches v1.1.0"_s};

// What a case does to an installed item before the check.
enum class Damage { rewrite, flipOneByte, remove, folderInstead, linkInstead, notRunnable, mark };

// Returns the last non-empty line, or an empty string for empty text. [[maybe_unused]] covers
// Windows builds, where both of its callers are compiled out.
[[maybe_unused]] QString lastLine(const QString& text) {
    const QStringList lines = text.split(u'\n', Qt::SkipEmptyParts);
    return lines.isEmpty() ? QString() : lines.last();
}

} // namespace

// Registering Damage lets it serve as a QTest data column type and be read back with QFETCH.
Q_DECLARE_METATYPE(Damage)

// `quorvin --verify` and `quorvin --uninstall` on folders that a real
// `quorvin --install` filled, with the built program and its own bundle.
class TestMaintenance : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // This runs before every test function and every data row, so each case starts from its own
    // untouched install.
    void init() {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        m_home = m_dir->path() + u"/home"_s;
        m_xplane = m_dir->path() + u"/X-Plane 12"_s;
        m_touchPortal = m_dir->path() + u"/TouchPortal plugins"_s;
        QVERIFY(QDir().mkpath(m_home) && QDir().mkpath(m_xplane) && QDir().mkpath(m_touchPortal));
        const ProgramRun install = runProgram(
            {u"--install"_s, u"--xplane"_s, m_xplane, u"--touchportal"_s, m_touchPortal}, m_home);
        // If the install fails, the child's standard error is shown as the failure message.
        QVERIFY2(install.exitCode == 0, qPrintable(install.err));
    }
    void cleanup() { m_dir.reset(); }

    void aCleanInstallMatches() {
        // Files the user and the components add are no faults.
        writeFile(xppython3() + u"/xppython3.log"_s, "a log");
        writeFile(tpPlugin() + u"/settings.json"_s, "{}");
        writeFile(pythonPlugins() + u"/PI_Someone_Else.py"_s, "pass");

        const ProgramRun run = runProgram({u"--verify"_s}, m_home);
        QCOMPARE(run.exitCode, 0);
        QVERIFY2(run.err.isEmpty(), qPrintable(run.err));
        QCOMPARE(run.report(), allMatch);
        const QStringList logged = run.logged();
        // Extra files inside one of our component folders are reported as left alone, with their
        // displayed path.
        QVERIFY(logged.contains(u"\u2022 Not from the bundle, left alone: "_s +
                                shown(xppython3() + u"/xppython3.log"_s)));
        QVERIFY(logged.contains(u"\u2022 Not from the bundle, left alone: "_s +
                                shown(tpPlugin() + u"/settings.json"_s)));
        QVERIFY(logged.contains(u"\u2705 XPPython3: matches v4.3.0"_s));
        // A stranger's file in the shared plugins folder sits outside our components and is not
        // even mentioned.
        for (const QString& line : logged)
            QVERIFY2(!line.contains(u"PI_Someone_Else"_s), qPrintable(line));
        // What the run logged matches the log file written under the home folder, line for line.
        QCOMPARE(logged, logMessagesUnder(m_home));
    }

    // Each row damages one item of one component and limits --verify to that component with its
    // mode option, so the report has exactly one summary line. The %1 in finding is replaced with
    // shown(path).
    void findsWhatDiffers_data() {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("item"); // below the test folder
        QTest::addColumn<Damage>("damage");
        QTest::addColumn<QString>("finding"); // %1: the item's path
        QTest::addColumn<QString>("summary");

        const QString xpp = u"X-Plane 12/Resources/plugins/XPPython3/"_s;
        const QString pi = u"X-Plane 12/Resources/plugins/PythonPlugins/"_s;
        const QString tp = u"TouchPortal plugins/xplane-touchportal-vantelo-plugin/"_s;
        QTest::newRow("file changed")
            << u"--xppython3"_s << xpp + u"README.txt"_s << Damage::rewrite
            << u"\u274C Changed: %1"_s << u"XPPython3: 1 changed"_s;
        // Flipping one byte keeps the size the same, so only a content comparison can find this
        // change.
        QTest::newRow("same size, one byte differs")
            << u"--pi-only"_s << pi + u"PI_C172TouchPortal.py"_s << Damage::flipOneByte
            << u"\u274C Changed: %1"_s << u"Vantelo X\u2011Plane plugin: 1 changed"_s;
        QTest::newRow("file removed")
            << u"--tp-only"_s << tp + u"entry.tp"_s << Damage::remove << u"\u274C Missing: %1"_s
            << u"Vantelo Touch Portal plugin: 1 missing"_s;
        QTest::newRow("version record removed")
            << u"--xppython3"_s << xpp + u"version.json"_s << Damage::remove
            << u"\u274C Missing: %1"_s << u"XPPython3: 1 missing"_s;
        // A removed folder counts as one missing item, not one per file it held.
        QTest::newRow("platform folder removed")
            << u"--xppython3"_s << xpp + u"mac_x64"_s << Damage::remove << u"\u274C Missing: %1"_s
            << u"XPPython3: 1 missing"_s;
        QTest::newRow("folder where a file belongs")
            << u"--pi-only"_s << pi + u"aircraft_capabilities.json"_s << Damage::folderInstead
            << u"\u274C Wrong type: %1 is a folder where a file belongs"_s
            << u"Vantelo X\u2011Plane plugin: 1 of the wrong type"_s;
        // The same launcher.py is used for both link and mode damage, because it is the item that
        // must stay runnable.
        QTest::newRow("link in the way")
            << u"--tp-only"_s << tp + u"launcher.py"_s << Damage::linkInstead
            << u"\u274C Wrong type: %1 is a link where a file belongs"_s
            << u"Vantelo Touch Portal plugin: 1 of the wrong type"_s;
        QTest::newRow("executable not runnable")
            << u"--tp-only"_s << tp + u"launcher.py"_s << Damage::notRunnable
            << u"\u274C Not runnable: %1"_s << u"Vantelo Touch Portal plugin: 1 not runnable"_s;
        QTest::newRow("plugin still quarantined")
            << u"--xppython3"_s << xpp + u"mac_x64/XPPython3.xpl"_s << Damage::mark
            << u"\u274C Still quarantined: %1"_s << u"XPPython3: 1 quarantined"_s;
    }

    void findsWhatDiffers() {
        QFETCH(QString, mode);
        QFETCH(QString, item);
        QFETCH(Damage, damage);
        QFETCH(QString, finding);
        QFETCH(QString, summary);
        const QString path = m_dir->path() + u'/' + item;
#ifdef _WIN32
        if (damage == Damage::linkInstead)
            QSKIP("symbolic links are not made by tests on Windows");
        if (damage == Damage::notRunnable)
            QSKIP("Windows has no mode bits: every file counts as runnable");
#endif
        // The original bytes are read before any damage, so the flip and the link target can reuse
        // them.
        const QByteArray content = readFile(path);
        switch (damage) {
        case Damage::rewrite:
            writeFile(path, "edited by hand");
            break;
        case Damage::flipOneByte: {
            QByteArray flipped = content;
            // XOR with 1 toggles the lowest bit of the first byte, for example 0x69 becomes 0x68,
            // and the length stays the same.
            flipped[0] = static_cast<char>(flipped[0] ^ 1);
            writeFile(path, flipped);
            break;
        }
        case Damage::remove:
            // The item may be a folder (the platform folder row) or a file, and each needs its own
            // removal call.
            QVERIFY(QFileInfo(path).isDir() ? QDir(path).removeRecursively() : QFile::remove(path));
            break;
        case Damage::folderInstead:
            QVERIFY(QFile::remove(path) && QDir().mkpath(path));
            break;
        case Damage::linkInstead: {
            // Even a link to the very same bytes is not what was installed.
            const QString elsewhere = m_dir->path() + u"/elsewhere"_s;
            // The link target has the same bytes and mode 0755, so only the item's type differs
            // from what was installed.
            writeFileWithMode(elsewhere, content, 0755);
            QVERIFY(QFile::remove(path) && QFile::link(elsewhere, path));
            break;
        }
        case Damage::notRunnable:
            // All execute bits are dropped, leaving the owner able to read and write.
            QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner));
            break;
        case Damage::mark:
            QVERIFY(setQuarantineMark(path));
            break;
        }

        const ProgramRun run = runProgram({u"--verify"_s, mode}, m_home);
        // Any finding makes --verify exit with 1.
        QCOMPARE(run.exitCode, 1);
        QCOMPARE(run.report(), QStringList{summary});
        QVERIFY2(run.logged().contains(finding.arg(shown(path))), qPrintable(run.out));
        // The summary is also logged, behind a warning sign.
        QVERIFY(run.logged().contains(u"\u26A0\uFE0F "_s + summary));
    }

    void aComponentNotInstalledFailsTheCheck() {
        const QString empty = m_dir->path() + u"/empty plugins"_s;
        QVERIFY(QDir().mkpath(empty));
        // The empty folder given with --touchportal replaces the recorded one, so the component
        // counts as absent, which fails the check.
        const ProgramRun run =
            runProgram({u"--verify"_s, u"--tp-only"_s, u"--touchportal"_s, empty}, m_home);
        QCOMPARE(run.exitCode, 1);
        QCOMPARE(run.report(), QStringList{u"Vantelo Touch Portal plugin: not installed"_s});
    }

    void repairPutsBackExactlyWhatDiffers() {
        const QString readme = xppython3() + u"/README.txt"_s;
        const QString data = pythonPlugins() + u"/aircraft_capabilities.json"_s;
        const QByteArray readmeBefore = readFile(readme);
        const QByteArray dataBefore = readFile(data);
        // Two components get damaged: one file is removed in XPPython3 and one is edited in the
        // plugins folder. The Touch Portal component only gains a user file and stays intact.
        QVERIFY(QFile::remove(readme));
        writeFile(data, "edited by hand");
        const QByteArray entryBefore = readFile(tpPlugin() + u"/entry.tp"_s);
        writeFile(tpPlugin() + u"/settings.json"_s, "{}"); // the user's, in an intact component

        const ProgramRun run = runProgram({u"--repair"_s}, m_home);
        QCOMPARE(run.exitCode, 0);
        QVERIFY2(run.err.isEmpty(), qPrintable(run.err));
        QCOMPARE(run.report(), allMatch);
        QCOMPARE(readFile(readme), readmeBefore);
        QCOMPARE(readFile(data), dataBefore);
        // The intact component is not installed again.
        QCOMPARE(readFile(tpPlugin() + u"/settings.json"_s), QByteArray("{}"));
        // The untouched user file and entry.tp show that the intact component was not reinstalled.
        QCOMPARE(readFile(tpPlugin() + u"/entry.tp"_s), entryBefore);

        // Each damaged component: its verdict, the install step's own lines, the new verdict.
        const QStringList logged = run.logged();
        // Returns the line's index in the log, or -1 when it is absent.
        const auto at = [&logged](const QString& line) { return logged.indexOf(line); };
        const QStringList order{
            u"\u26A0\uFE0F XPPython3: 1 missing"_s,
            u"\u26A0\uFE0F Vantelo X\u2011Plane plugin: 1 changed"_s,
            u"\u2022 Repairing XPPython3\u2026"_s,
            u"\u2022 Copied XPPython3 \u2192 OK"_s,
            InstallerModel::stepCompletedLine(Step::installXPPython),
            u"\u2705 XPPython3: matches v4.3.0"_s,
            u"\u2022 Repairing Vantelo X\u2011Plane plugin\u2026"_s,
            InstallerModel::stepCompletedLine(Step::installPI),
            u"\u2705 Vantelo X\u2011Plane plugin: matches v1.2.0"_s,
        };
        // Every expected line must be present and come after the one before it. So both verdicts
        // come before any repair starts, and each repair ends with its new verdict.
        for (qsizetype i = 0; i < order.size(); ++i) {
            QVERIFY2(at(order.at(i)) >= 0, qPrintable(order.at(i)));
            if (i > 0)
                QVERIFY2(at(order.at(i - 1)) < at(order.at(i)), qPrintable(order.at(i)));
        }
        // The component that was never damaged has no repair line at all.
        QVERIFY(!logged.contains(u"\u2022 Repairing Vantelo Touch Portal plugin\u2026"_s));
    }

    void repairLeavesWhatIsMissingAndStopsAtAFailure() {
        // Not installed is not damaged: --repair is no install.
        QVERIFY(QDir(xppython3()).removeRecursively());
        QVERIFY(QFile::remove(tpPlugin() + u"/entry.tp"_s));
        const ProgramRun missing = runProgram({u"--repair"_s, u"--xppython3"_s}, m_home);
        // A component that is not installed fails a --repair run with exit 1, and the repair does
        // not create it.
        QCOMPARE(missing.exitCode, 1);
        QCOMPARE(missing.report(), QStringList{u"XPPython3: not installed"_s});
        QVERIFY(!QFileInfo::exists(xppython3()));
#ifndef _WIN32
        // Another installation holds the Touch Portal plugins folder: the
        // step fails as it would in the wizard, and its message comes last.
        const ProgramRun failed = runWithTouchPortalFolderHeld({u"--repair"_s, u"--tp-only"_s});
        QCOMPARE(failed.exitCode, 1);
        const QString message = u"Another installation into %1 is running. Try again when it "
                                u"has finished."_s.arg(m_touchPortal);
        // The step's failure message is the last line of the child's standard error.
        QCOMPARE(lastLine(failed.err), message);
        QVERIFY(failed.logged().contains(InstallerModel::stepFailedLine(Step::installTP, message)));
        // The failed step put nothing back.
        QVERIFY(!QFileInfo::exists(tpPlugin() + u"/entry.tp"_s));
#endif
    }

    void usageErrors_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("complaint");
        // Each row must end with exit code 2 and name its complaint on standard error.
        QTest::newRow("two commands") << QStringList{u"--uninstall"_s, u"--verify"_s}
                                      << u"--uninstall and --verify cannot be combined"_s;
        QTest::newRow("folder that does not exist")
            << QStringList{u"--uninstall"_s, u"--xplane"_s, u"/nonexistent/X-Plane"_s}
            << u"/nonexistent/X-Plane does not exist"_s;
        QTest::newRow("unknown option")
            << QStringList{u"--verify"_s, u"--deep"_s} << u"unknown option --deep"_s;
    }

    void usageErrors() {
        QFETCH(QStringList, arguments);
        QFETCH(QString, complaint);
        const QStringList xplaneBefore = treeSnapshot(m_xplane);
        const QStringList touchPortalBefore = treeSnapshot(m_touchPortal);
        const ProgramRun run = runProgram(arguments, m_home);
        QCOMPARE(run.exitCode, 2);
        QVERIFY2(run.err.contains(complaint), qPrintable(run.err));
        // A usage error changes nothing in either target folder.
        QCOMPARE(treeSnapshot(m_xplane), xplaneBefore);
        QCOMPARE(treeSnapshot(m_touchPortal), touchPortalBefore);
    }

    void unknownFoldersAreAUsageError() {
        const QString freshHome = m_dir->path() + u"/fresh home"_s;
        QVERIFY(QDir().mkpath(freshHome));
        // No install ever ran under this home, so no folders are recorded and the program cannot
        // know where to remove from.
        const ProgramRun run = runProgram({u"--uninstall"_s, u"--pi-only"_s}, freshHome);
        QCOMPARE(run.exitCode, 2);
        QVERIFY2(run.err.contains(u"--xplane DIR"_s), qPrintable(run.err));
    }

    void uninstallRemovesOurPluginsAndNothingElse() {
        // Another Python plugin, its own version.json, and XPPython3 stay.
        writeFile(pythonPlugins() + u"/PI_Someone_Else.py"_s, "pass");
        writeFile(pythonPlugins() + u"/someone/data.txt"_s, "theirs");
        writeFile(m_touchPortal + u"/another-plugin/entry.tp"_s, "{}");
        const QStringList xppython3Before = treeSnapshot(xppython3());

        const ProgramRun run = runProgram({u"--uninstall"_s}, m_home);
        QCOMPARE(run.exitCode, 0);
        QVERIFY2(run.err.isEmpty(), qPrintable(run.err));
        // Only the stranger's entries remain in the shared plugins folder, and their contents are
        // untouched.
        QCOMPARE(folderEntries(pythonPlugins()),
                 (QStringList{u"PI_Someone_Else.py"_s, u"someone"_s}));
        QCOMPARE(readFile(pythonPlugins() + u"/someone/data.txt"_s), QByteArray("theirs"));
        QCOMPARE(folderEntries(m_touchPortal), QStringList{u"another-plugin"_s});
        QCOMPARE(treeSnapshot(xppython3()), xppython3Before);
        // The first three report lines give each component's state after removal; XPPython3 stays
        // installed.
        QCOMPARE(run.report().mid(0, 3),
                 (QStringList{u"X\u2011Plane Plugin \u2013 XPPython3: Installed v4.3.0"_s,
                              u"X\u2011Plane Plugin \u2013 Vantelo (PI): Not installed"_s,
                              u"Touch Portal Plugin \u2013 Vantelo: Not installed"_s}));
        QVERIFY(run.logged().contains(u"\u2705 Vantelo X\u2011Plane plugin removed"_s));
        QVERIFY(run.logged().contains(u"\u2022 Removed "_s +
                                      shown(pythonPlugins() + u"/aircraft_capabilities.json"_s)));

        // Nothing left to remove is no failure, and says so.
        const ProgramRun again = runProgram({u"--uninstall"_s}, m_home);
        QCOMPARE(again.exitCode, 0);
        // A second removal finds nothing, still exits with 0, and logs that there is nothing to
        // remove in the displayed folder.
        QVERIFY(again.logged().contains(
            u"\u2022 Vantelo Touch Portal plugin is not installed in %1; nothing to remove"_s.arg(
                shown(m_touchPortal))));
    }

    // The program's file name picks what to install; a removal follows only
    // the options given with it, so a link named for XPPython3 still removes
    // the two plugins and keeps XPPython3.
    void theProgramsNameNeverWidensARemoval() {
#ifdef _WIN32
        QSKIP("Wine cannot make the link that names the program");
#else
        // A link to the bundled program, named so that it would pick XPPython3 for an install;
        // runProgram's third argument runs the program through this name.
        const QString named = m_dir->path() + u"/Install XPPython3"_s;
        QVERIFY(QFile::link(programInBundle(), named));
        const QStringList xppython3Before = treeSnapshot(xppython3());
        const ProgramRun run = runProgram({u"--uninstall"_s}, m_home, named);
        QCOMPARE(run.exitCode, 0);
        // XPPython3's tree is unchanged, so the name did not add it to the removal.
        QCOMPARE(treeSnapshot(xppython3()), xppython3Before);
        QCOMPARE(run.report().mid(0, 3),
                 (QStringList{u"X\u2011Plane Plugin \u2013 XPPython3: Installed v4.3.0"_s,
                              u"X\u2011Plane Plugin \u2013 Vantelo (PI): Not installed"_s,
                              u"Touch Portal Plugin \u2013 Vantelo: Not installed"_s}));
#endif
    }

    void anotherPluginsVersionFileStays() {
        const QString version = pythonPlugins() + u"/version.json"_s;
        // The version.json with foreign contents must survive the --pi-only removal and is the
        // only entry left.
        writeFile(version, "{\"someone_else\": \"2.0\"}");
        QCOMPARE(runProgram({u"--uninstall"_s, u"--pi-only"_s}, m_home).exitCode, 0);
        QCOMPARE(folderEntries(pythonPlugins()), QStringList{u"version.json"_s});
    }

    void uninstallXPPython3AloneSaysSoFirst() {
        const ProgramRun run = runProgram({u"--uninstall"_s, u"--xppython3"_s}, m_home);
        QCOMPARE(run.exitCode, 0);
        const QStringList logged = run.logged();
        const qsizetype warned = logged.indexOf(
            u"\u2022 Removing XPPython3 alone: Python plugins that rely on it, ours included, stop "
            u"loading until it is installed again"_s);
        QVERIFY(warned >= 0);
        // The warning must come before the removal line, not just appear somewhere in the log.
        QVERIFY(warned < logged.indexOf(u"\u2022 Removed "_s + shown(xppython3())));
        // No other folder is left under the plugins folder.
        QCOMPARE(folderEntries(m_xplane + u"/Resources/plugins"_s),
                 QStringList{u"PythonPlugins"_s}); // no work folder left either
        QVERIFY(QFileInfo::exists(pythonPlugins() + u"/PI_C172TouchPortal.py"_s));
        QVERIFY(QFileInfo::exists(tpPlugin()));
    }

    void linksAreRemovedAsLinks() {
#ifdef _WIN32
        QSKIP("symbolic links are not made by tests on Windows");
#endif
        // Our names as links to the user's things elsewhere: the links go, what they
        // point at stays.
        const QString outside = m_dir->path() + u"/outside"_s;
        writeFile(outside + u"/plugin/entry.tp"_s, "{}");
        writeFile(outside + u"/script.py"_s, "print()");
        // Both our plugin folder and one of our plugin files become links pointing outside the
        // target folders.
        QVERIFY(QDir(tpPlugin()).removeRecursively());
        QVERIFY(QFile::link(outside + u"/plugin"_s, tpPlugin()));
        const QString pluginFile = pythonPlugins() + u"/PI_C172TouchPortal.py"_s;
        QVERIFY(QFile::remove(pluginFile) && QFile::link(outside + u"/script.py"_s, pluginFile));
        const QStringList outsideBefore = treeSnapshot(outside);

        const ProgramRun run = runProgram({u"--uninstall"_s}, m_home);
        QCOMPARE(run.exitCode, 0);
        // Both checks are needed: exists() follows links, so a dangling link would pass the second
        // check on its own.
        QVERIFY(!QFileInfo(tpPlugin()).isSymLink() && !QFileInfo::exists(tpPlugin()));
        QVERIFY(!QFileInfo(pluginFile).isSymLink());
        // What the links pointed at is unchanged.
        QCOMPARE(treeSnapshot(outside), outsideBefore);
    }

    void aFailedRemovalExitsOneWithItsMessageLast() {
#ifdef _WIN32
        QSKIP("the folder is held here with flock, which Windows does not have");
#else
        // Another installation holds the Touch Portal plugins folder.
        const ProgramRun run = runWithTouchPortalFolderHeld({u"--uninstall"_s, u"--tp-only"_s});
        QCOMPARE(run.exitCode, 1);
        QCOMPARE(lastLine(run.err), u"Another installation into %1 is running. Try again when "
                                    u"it has finished."_s.arg(m_touchPortal));
        // The failure is the last thing logged.
        QVERIFY(run.logged().last().startsWith(u"\u274C Removing Vantelo Touch Portal plugin "
                                               u"failed: Another installation"_s));
        // The held component is still in place after the failed removal.
        QVERIFY(QFileInfo::exists(tpPlugin() + u"/entry.tp"_s));
#endif
    }

private:
#ifndef _WIN32
    // Runs the program while the Touch Portal plugins folder is held as
    // another installation holds it.
    ProgramRun runWithTouchPortalFolderHeld(const QStringList& arguments) const {
        // The folder is opened with O_DIRECTORY and locked with flock, exclusive and non-blocking,
        // so a lock that cannot be taken ends the test at once through qFatal instead of waiting.
        // O_CLOEXEC keeps the child program from inheriting the descriptor.
        const int held = ::open(QFile::encodeName(m_touchPortal).constData(),
                                O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (held < 0 || ::flock(held, LOCK_EX | LOCK_NB) != 0)
            qFatal("could not hold %s", qPrintable(m_touchPortal));
        ProgramRun run = runProgram(arguments, m_home);
        ::close(held);
        return run;
    }
#endif

    // The XPPython3 component's folder below the simulator folder given to the install.
    QString xppython3() const {
        return m_xplane + u"/Resources/plugins/XPPython3"_s;
    }
    // The shared plugins folder, which holds our plugin files next to other people's.
    QString pythonPlugins() const {
        return m_xplane + u"/Resources/plugins/PythonPlugins"_s;
    }
    // Our plugin's folder inside the plugins folder given with --touchportal.
    QString tpPlugin() const {
        return m_touchPortal + u"/xplane-touchportal-vantelo-plugin"_s;
    }

    // Owns the temporary folder; cleanup resets it, which deletes the home and both target folders
    // with everything in them.
    std::unique_ptr<QTemporaryDir> m_dir;
    // The home folder passed to every child run, where the install records its target folders and
    // the log is written.
    QString m_home;
    QString m_xplane;
    QString m_touchPortal;
};

QUORVIN_TEST_MAIN(TestMaintenance)
#include "tst_maintenance.moc"
