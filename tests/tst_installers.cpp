/*
 * Drives the model's three install steps one at a time against an InstallFixture, which holds a
 * temporary bundle of resources plus X‑Plane and Touch Portal folders, and checks thrown
 * InstallerErrors, the exact log lines and what is left on disk. init builds a fresh TestHome and
 * fixture before each test and cleanup destroys them in reverse order. Each test changes the
 * bundle or target folders, makes a model with makeInstallModel, calls a step directly and runs
 * m.queues->runPendingMainTasks before it reads the log. Several tests match the log from one
 * known line to its end, so any added or reordered line fails them.
 */
#include "InstallFixture.h"

#include "core/InstallerError.h"

#include <QDir>
#include <QFile>
#include <QTest>

using namespace Qt::StringLiterals;

// The installers one at a time, on the paths the whole-flow tests do not take.
class TestInstallers : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init() {
        m_home = std::make_unique<TestHome>();
        m_fixture = std::make_unique<InstallFixture>();
    }
    void cleanup() {
        // The fixture is destroyed before the home, the reverse of the order init made them.
        m_fixture.reset();
        m_home.reset();
    }

    // XPPython3 loads plugins from PythonPlugins alone: with something else
    // under that name the step installs nothing anywhere, and says what to do.
    void aPythonPluginsThatIsNoFolderFailsTheStepBeforeWriting_data() {
        // Each row names what stands at the PythonPlugins path: a plain file, a link to an
        // existing file, or a link to nothing.
        QTest::addColumn<QString>("inTheWay");
        QTest::newRow("a file") << u"file"_s;
#ifndef _WIN32 // Wine cannot make links
        QTest::newRow("a link to a file") << u"link"_s;
        QTest::newRow("a dangling link") << u"dangling"_s;
#endif
    }

    void aPythonPluginsThatIsNoFolderFailsTheStepBeforeWriting() {
        QFETCH(QString, inTheWay);
        const InstallFixture& f = *m_fixture;
        const QString plugins = f.xplane() + u"/Resources/plugins"_s;
        // other.txt makes the plugins folder exist and gives the link row a real target.
        writeFile(plugins + u"/other.txt"_s, "a file in the way");
        if (inTheWay == u"file"_s)
            writeFile(f.pythonPlugins(), "a file in the way");
        else
            QVERIFY(QFile::link(inTheWay == u"link"_s ? plugins + u"/other.txt"_s
                                                      : plugins + u"/gone"_s,
                                f.pythonPlugins()));
        // A listing of the plugins folder once everything is in place, compared after the failure
        // to show nothing was written.
        const QStringList before = contentSnapshot(plugins);
        ModelUnderTest m = makeInstallModel(f);
        try {
            m->installXPlanePI();
            QFAIL("the step succeeded");
        } catch (const InstallerError& error) {
            // The message names the path as shown to the user and tells them to move it away and
            // press Retry.
            QCOMPARE(error.message(), shown(f.pythonPlugins()) +
                                          u" is not a folder: move it away, then press Retry."_s);
        }
        m.queues->runPendingMainTasks();
        QCOMPARE(contentSnapshot(plugins), before);
        // The only line logged is the plugin's source path, so the check comes before anything
        // else is logged or copied.
        QCOMPARE(m->log(),
                 QStringList{u"PI src: "_s + shown(f.resource(u"PI_C172TouchPortal.py"_s))});
        QVERIFY(!m->piPresent());
    }

    // Without the bundled aircraft_capabilities.json the step only warns and succeeds, and an
    // earlier copy at the target keeps its contents.
    void pluginWithoutDataFileWarnsAndSucceeds() {
        const InstallFixture& f = *m_fixture;
        QVERIFY(QFile::remove(f.resource(u"aircraft_capabilities.json"_s)));
        writeFile(f.pythonPlugins() + u"/aircraft_capabilities.json"_s, "earlier");
        ModelUnderTest m = makeInstallModel(f);
        m->installXPlanePI();
        m.queues->runPendingMainTasks();
        QVERIFY(
            m->log().contains(u"\u26A0\uFE0F Bundled aircraft_capabilities.json not found \u2014 "
                              u"aircraft-specific components will be disabled"_s));
        QCOMPARE(readFile(f.pythonPlugins() + u"/aircraft_capabilities.json"_s),
                 QByteArray("earlier"));
        QVERIFY(m->piPresent());
        // The recorded version 1.2.0 is the bundle's, not the earlier 1.1.0 this test leaves in
        // place.
        QCOMPARE(m->installedPI_Version(), std::optional(u"1.2.0"_s));
    }

    // The version record goes in with the plugin: without it nothing goes in.
    void pluginWithoutVersionFileChangesNothing() {
        const InstallFixture& f = *m_fixture;
        // An earlier plugin and a version record of 1.1.0, which must survive byte for byte.
        writeFile(f.pythonPlugins() + u"/PI_C172TouchPortal.py"_s, "earlier plugin");
        writeFile(f.pythonPlugins() + u"/version.json"_s, R"({"pi_plugin": "1.1.0"})");
        const QStringList before = contentSnapshot(f.pythonPlugins());
        QVERIFY(QFile::remove(f.resource(u"version.json"_s)));
        ModelUnderTest m = makeInstallModel(f);
        try {
            m->installXPlanePI();
            QFAIL("the step succeeded");
        } catch (const InstallerError& error) {
            // The test pins both code 90 and the message for this failure.
            QCOMPARE(error.code(), 90);
            QCOMPARE(error.message(), u"Bundle version.json missing"_s);
        }
        QCOMPARE(contentSnapshot(f.pythonPlugins()), before);
    }

    // With both listed executables gone, the step logs a single warning naming both names and the
    // plugin folder, and still records version 1.1.0.
    void touchPortalWithoutExecutablesWarns() {
        const InstallFixture& f = *m_fixture;
        QVERIFY(QFile::remove(f.resource(u"tp-plugin/launcher.py"_s)));
        QVERIFY(QFile::remove(f.resource(u"tp-plugin/tp-xplane-cessna-plugin-macos"_s)));
        // A listed name inside a hidden folder is not looked at.
        f.bundle.writeResource(u"tp-plugin/.cache/launcher.py"_s, "hidden");
        ModelUnderTest m = makeInstallModel(f);
        m->installTPPlugin();
        m.queues->runPendingMainTasks();
        // The log holds exactly that one warning.
        QCOMPARE(m->log(),
                 QStringList{u"\u26A0\uFE0F No executables found matching [\"launcher.py\", "
                             u"\"tp-xplane-cessna-plugin-macos\"] under "_s +
                             shown(f.tpPlugin())});
#ifndef _WIN32 // Windows has no mode bits to leave alone
        // The hidden launcher.py keeps mode 0644 instead of becoming 0755, so it was not treated
        // as an executable.
        QCOMPARE(fileMode(f.tpPlugin() + u"/.cache/launcher.py"_s), 0644);
#endif
        QCOMPARE(m->installedTP_Version(), std::optional(u"1.1.0"_s));
    }

    void touchPortalFailedCopyKeepsWhatWasThere_data() {
        // Runs with and without an earlier plugin folder holding the user's settings.json.
        QTest::addColumn<bool>("earlierInstall");
        QTest::newRow("earlier plugin folder") << true;
        QTest::newRow("first install") << false;
    }

    void touchPortalFailedCopyKeepsWhatWasThere() {
        QFETCH(bool, earlierInstall);
        const InstallFixture& f = *m_fixture;
        if (earlierInstall)
            writeFile(f.tpPlugin() + u"/settings.json"_s, "the user's settings");
        // A snapshot of the whole Touch Portal folder before the bundled tp-plugin source is
        // removed.
        const QStringList before = treeSnapshot(f.touchPortal());
        QVERIFY(QDir(f.resource(u"tp-plugin"_s)).removeRecursively());

        ModelUnderTest m = makeInstallModel(f);
        try {
            m->installTPPlugin();
            QFAIL("no error thrown");
        } catch (const InstallerError& error) {
            // The message starts with "Could not copy " and ends with the system's text for a
            // missing source; error.what() is printed if it does not.
            QVERIFY2(error.message().startsWith(u"Could not copy "_s), error.what());
            QVERIFY(error.message().endsWith(u": No such file or directory"_s));
        }
        // Nothing lost, and no empty plugin folder that would read as installed.
        QCOMPARE(treeSnapshot(f.touchPortal()), before);
    }

    void xppython3PlatformFolders_data() {
        // folders are the platform subfolders written into the bundled XPPython3; summaries are
        // the labels of the "Quarantine remaining" lines; target is where clearing runs.
        QTest::addColumn<QStringList>("folders"); // platform folders in the bundled XPPython3
        QTest::addColumn<QStringList>("summaries");
        QTest::addColumn<QString>("target");

        // With no platform folder, the single summary and the clearing target are XPPython3
        // itself.
        QTest::newRow("none") << QStringList{} << QStringList{u"XPPython3"_s} << u"XPPython3"_s;
#ifdef _WIN32
        // One platform folder here; the other systems' folders are not looked in.
        QTest::newRow("only win_x64")
            << QStringList{u"win_x64"_s} << QStringList{u"XPPython3/win_x64"_s} << u"win_x64"_s;
        // Only win_x64 is summarised and cleared, although mac_x64 and mac are present too.
        QTest::newRow("among other systems' folders")
            << QStringList{u"mac_x64"_s, u"win_x64"_s, u"mac"_s}
            << QStringList{u"XPPython3/win_x64"_s} << u"win_x64"_s;
#else
        QTest::newRow("only mac") << QStringList{u"mac"_s} << QStringList{u"XPPython3/mac"_s}
                                  << u"mac"_s;
        // All three folders get a summary line, in this order, while clearing runs in mac_x64
        // alone; for "only mac" the expected tail is one XPPython3/mac summary, then clearing,
        // cleared, no quarantine left under mac, and the signing line.
        QTest::newRow("all three")
            << QStringList{u"mac_x64"_s, u"mac_arm64"_s, u"mac"_s}
            << QStringList{u"XPPython3/mac_x64"_s, u"XPPython3/mac_arm64"_s, u"XPPython3/mac"_s}
            << u"mac_x64"_s;
#endif
    }

    void xppython3PlatformFolders() {
        QFETCH(QStringList, folders);
        QFETCH(QStringList, summaries);
        QFETCH(QString, target);
        const InstallFixture& f = *m_fixture;
        const QString source = f.resource(u"xppython3/XPPython3"_s);
        // The bundled tree is rebuilt from scratch: XPPython3.xpl at the top plus one
        // XPPython3.xpl per listed platform folder.
        QVERIFY(QDir(source).removeRecursively());
        f.bundle.writeResource(u"xppython3/XPPython3/XPPython3.xpl"_s, "top level");
        for (const QString& folder : folders)
            f.bundle.writeResource(u"xppython3/XPPython3/"_s + folder + u"/XPPython3.xpl"_s,
                                   "plugin");
        // Called after the rebuild so it covers the newly written files as well.
        f.markAllResources();

        ModelUnderTest m = makeInstallModel(f);
        m->installXPPython3();
        m.queues->runPendingMainTasks();

        QStringList expected;
        for (const QString& label : summaries)
            expected.append(u"\u2022 Quarantine remaining under %1: 0 item(s)"_s.arg(shown(label)));
        expected.append(u"\u2022 Clearing quarantine (native, strong) in %1\u2026"_s.arg(target));
        expected.append(u"\u2705 Quarantine cleared under %1"_s.arg(target));
        expected.append(u"\u2022 No quarantine left under %1; helper not needed."_s.arg(target));
        // Only the clearing target is searched for the plugin file to sign.
        expected.append(u"\u2022 Code signing is not used on this system: XPPython3.xpl"_s);
        const QStringList log = m->log();
        // Matching starts after the "Dropping quarantine" line; start > 0 requires earlier lines
        // before it.
        const qsizetype start =
            log.indexOf(u"\u2022 Dropping quarantine in XPPython3 platform folder(s)\u2026"_s);
        QVERIFY(start > 0);
        // Everything after that line must equal expected exactly, so no extra line may follow.
        QCOMPARE(log.mid(start + 1), expected);
        QCOMPARE(m->installedXPPythonVersion(), std::optional(u"4.3.0"_s));
    }

    void xppython3HelperStages_data() {
        // A non-empty helper becomes the Drop Quarantine script, prefixed with a MARKED= line
        // holding the outside file's path.
        QTest::addColumn<QByteArray>("helper"); // script body; empty: no helper in the bundle
        QTest::addColumn<QStringList>("expected");

        const QString still =
            u"\u26A0\uFE0F Quarantine still present under mac_x64 after helper run"_s;
        const QString cleared = u"\u2705 Quarantine cleared under mac_x64"_s;
        // Exit 0 with the mark still there: one status line and the still-present warning, no
        // retry.
        QTest::newRow("exit 0, marks remain: no retry")
            << QByteArray("exit 0\n")
            << QStringList{u"\u2022 Drop Quarantine helper exit status: 0"_s, still};
        // The script clears the mark and then exits 3; the re-test finds nothing, so there is no
        // retry despite the failing exit.
        QTest::newRow("clears, then fails: no retry")
            << QByteArray("setfattr -x user.com.apple.quarantine \"$MARKED\"\nexit 3\n")
            << QStringList{u"\u2022 Drop Quarantine helper exit status: 3"_s, cleared};
        // A failing exit with the mark still there gives exactly one retry, then the still-present
        // warning.
        QTest::newRow("fails and marks remain: one retry")
            << QByteArray("exit 4\n")
            << QStringList{u"\u2022 Drop Quarantine helper exit status: 4"_s,
                           u"\u2022 Helper returned 4. Retrying after extra cleanup\u2026"_s,
                           u"\u2022 Drop Quarantine retry exit status: 4"_s, still};
        // With no helper no lines are expected here; the not-found warnings are added in the test
        // instead.
        QTest::newRow("no helper") << QByteArray() << QStringList{};
    }

    void xppython3HelperStages() {
        QFETCH(QByteArray, helper);
        QFETCH(QStringList, expected);
#ifdef _WIN32
        QSKIP("needs a symbolic link to a marked item outside the tree, which QFile::link (a "
              "shortcut file here) and Wine cannot make, and shell-script helpers");
#endif
        const InstallFixture& f = *m_fixture;
        // A link whose target, outside the tree, carries the mark: neither
        // removal touches it, the scans count it, so the helper is called for.
        const QString marked = f.folders.path() + u"/outside.dat"_s;
        writeFile(marked, "outside");
        // The mark sits on the file outside the tree, reached only through the data.lnk link.
        QVERIFY(setQuarantineMark(marked));
        QVERIFY(QFile::link(marked, f.resource(u"xppython3/XPPython3/mac_x64/data.lnk"_s)));
        if (!helper.isEmpty())
            writeScript(f.resource(u"xppython3/XPPython3/Drop Quarantine"_s),
                        "MARKED='" + QFile::encodeName(marked) + "'\n" + helper);

        ModelUnderTest m = makeInstallModel(f);
        m->installXPPython3();
        m.queues->runPendingMainTasks();

        const QString plugins = f.xplane() + u"/Resources/plugins"_s;
        const QString link = f.xppython3() + u"/mac_x64/data.lnk"_s;
        // The link is reported under its installed path in the X‑Plane folder, not the outside
        // file's path.
        QStringList lines{
            u"\u2022 Clearing quarantine (native, strong) in mac_x64\u2026"_s,
            u"  still quarantined: "_s + link,
            u"\u26A0\uFE0F 1 item(s) still quarantined under mac_x64"_s,
            u"\u2022 Some items still quarantined under mac_x64. Installing & invoking "
            u"XPPython3 helper\u2026"_s};
        // Without a helper, two warnings follow and there is no "Removed helper" line, since
        // nothing was installed.
        if (helper.isEmpty()) {
            lines << u"\u26A0\uFE0F XPPython3 Drop Quarantine helper not found in bundle"_s
                  << u"\u26A0\uFE0F Could not install helper; skipping helper execution."_s;
        } else {
            lines << u"\u2022 Installed helper \u2192 Drop Quarantine"_s
                  << u"\u2022 Cleaning quarantine on helper Drop Quarantine\u2026"_s
                  << u"\u2022 Executing Drop Quarantine from "_s + plugins + u"/Drop Quarantine"_s;
            lines << expected << u"\u2022 Removed helper Drop Quarantine"_s;
        }
        lines << u"\u2022 Code signing is not used on this system: XPPython3.xpl"_s;

        const QStringList log = m->log();
        const qsizetype start = log.indexOf(lines.first());
        QVERIFY(start > 0);
        QCOMPARE(log.mid(start), lines);
        // The helper copy is gone again; the step succeeded whatever remained.
        QCOMPARE(folderEntries(plugins), QStringList{u"XPPython3"_s});
        QCOMPARE(m->installedXPPythonVersion(), std::optional(u"4.3.0"_s));
    }

    void xppython3HelperLooksAtTheFirst5000Items_data() {
        // position counts from 1 in the walk of mac_x64; the rows lie on either side of 5000.
        QTest::addColumn<int>("position"); // of the stubborn item in the walk of mac_x64, from 1
        QTest::addColumn<bool>("helperRuns");
        QTest::newRow("item 5000: the helper runs") << 5000 << true;
        QTest::newRow("item 5001: beyond the scan") << 5001 << false;
    }

    void xppython3HelperLooksAtTheFirst5000Items() {
        QFETCH(int, position);
        QFETCH(bool, helperRuns);
#ifdef _WIN32
        QSKIP("needs a symbolic link to a marked item outside the tree, which QFile::link (a "
              "shortcut file here) and Wine cannot make, and shell-script helpers");
#endif
        const InstallFixture& f = *m_fixture;
        // Walk order in mac_x64: XPPython3.xpl, the fillers a0000…, then data.lnk,
        // a link to a marked file outside that no removal touches.
        const QString platform = f.resource(u"xppython3/XPPython3/mac_x64"_s);
        // position minus 2 fillers, named a0000 upward with four zero-padded digits, lie between
        // XPPython3.xpl and data.lnk: for 5000 that is 4998 fillers, putting data.lnk at 1 + 4998
        // + 1 = 5000; for 5001 it lands at 5001.
        for (int i = 0; i < position - 2; ++i) {
            QFile filler(platform + u"/a%1"_s.arg(i, 4, 10, QChar(u'0')));
            QVERIFY(filler.open(QIODevice::WriteOnly));
        }
        const QString marked = f.folders.path() + u"/outside.dat"_s;
        writeFile(marked, "outside");
        QVERIFY(setQuarantineMark(marked));
        QVERIFY(QFile::link(marked, platform + u"/data.lnk"_s));
        // A helper that fails and clears nothing: each later re-test sees the mark again.
        writeScript(f.resource(u"xppython3/XPPython3/Drop Quarantine"_s), "exit 4\n");

        ModelUnderTest m = makeInstallModel(f);
        m->installXPPython3();
        m.queues->runPendingMainTasks();

        const QString plugins = f.xplane() + u"/Resources/plugins"_s;
        // Both rows start with the warning counting one item; only the check deciding whether the
        // helper is needed stops after 5000 items.
        QStringList lines{u"\u26A0\uFE0F 1 item(s) still quarantined under mac_x64"_s};
        if (helperRuns)
            lines << u"\u2022 Some items still quarantined under mac_x64. Installing & invoking "
                     u"XPPython3 helper\u2026"_s
                  << u"\u2022 Installed helper \u2192 Drop Quarantine"_s
                  << u"\u2022 Cleaning quarantine on helper Drop Quarantine\u2026"_s
                  << u"\u2022 Executing Drop Quarantine from "_s + plugins + u"/Drop Quarantine"_s
                  << u"\u2022 Drop Quarantine helper exit status: 4"_s
                  << u"\u2022 Helper returned 4. Retrying after extra cleanup\u2026"_s
                  << u"\u2022 Drop Quarantine retry exit status: 4"_s
                  << u"\u26A0\uFE0F Quarantine still present under mac_x64 after helper run"_s
                  << u"\u2022 Removed helper Drop Quarantine"_s;
        else
            lines << u"\u2022 No quarantine left under mac_x64; helper not needed."_s;
        lines << u"\u2022 Code signing is not used on this system: XPPython3.xpl"_s;

        const QStringList log = m->log();
        const qsizetype start = log.indexOf(lines.first());
        QVERIFY(start > 0);
        QCOMPARE(log.mid(start), lines);
    }

    // Three X‑Plane steps, the last one failing, must each open access to the X‑Plane folder and
    // give it up again.
    void folderAccessIsGivenUpOnEveryWayOut() {
        const InstallFixture& f = *m_fixture;
        ModelUnderTest m = makeInstallModel(f);
        m->installXPPython3();
        m->installXPlanePI();
        QVERIFY(QFile::remove(f.resource(u"PI_C172TouchPortal.py"_s)));
        // PI_C172TouchPortal.py was removed just before, so this second PI install throws.
        QVERIFY_THROWS_EXCEPTION(InstallerError, m->installXPlanePI());
        m->installTPPlugin(); // relies on the access the folder's choice gave

        using Event = FolderBookmarks::AccessEvent;
        const Event start{Event::Kind::start, f.xplane()};
        const Event stop{Event::Kind::stop, f.xplane()};
        // Three start and stop pairs, one for each X‑Plane step including the one that threw; the
        // Touch Portal step adds none, since the list is compared whole.
        QCOMPARE(m->folderBookmarks().accessEvents(),
                 (QList<Event>{start, stop, start, stop, start, stop}));
        m.queues->runPendingMainTasks();
    }

    void missingBundledXPPython3FailsWithItsPath() {
        const InstallFixture& f = *m_fixture;
        const QString source = f.resource(u"xppython3/XPPython3"_s);
        QVERIFY(QDir(source).removeRecursively());
        ModelUnderTest m = makeInstallModel(f);
        try {
            m->installXPPython3();
            QFAIL("no error thrown");
        } catch (const InstallerError& error) {
            // Domain, code 91 and message with the shown source path are all pinned.
            QCOMPARE(error.domain(), u"Installer"_s);
            QCOMPARE(error.code(), 91);
            QCOMPARE(error.message(), u"Bundled XPPython3 not found at "_s + shown(source));
        }
        m.queues->runPendingMainTasks();
        QCOMPARE(m->log(),
                 QStringList{u"\u274C Bundled XPPython3 not found at "_s + shown(source)});
        // The X‑Plane folder stays empty: the missing source is found before anything is copied.
        QCOMPARE(treeOf(f.xplane()), QStringList{});
    }

    void touchPortalChangesNothingThroughALinkedExecutable() {
#ifdef _WIN32
        QSKIP("needs a symbolic link to a folder outside the plugin, which QFile::link (a "
              "shortcut file here) and Wine cannot make");
#endif
        const InstallFixture& f = *m_fixture;
        // The plugin's launcher is a link to a marked folder outside it.
        const QString outside = f.folders.path() + u"/elsewhere"_s;
        writeFile(outside + u"/inner.txt"_s, "not ours");
        // Both the outside folder and the file inside it carry the mark, so any clearing through
        // the link would show in the snapshot.
        QVERIFY(setQuarantineMark(outside) && setQuarantineMark(outside + u"/inner.txt"_s));
        const QStringList before = treeSnapshot(outside);
        QVERIFY(QFile::remove(f.resource(u"tp-plugin/launcher.py"_s)));
        QVERIFY(QFile::link(outside, f.resource(u"tp-plugin/launcher.py"_s)));

        ModelUnderTest m = makeInstallModel(f);
        m->installTPPlugin();
        m.queues->runPendingMainTasks();
        QCOMPARE(treeSnapshot(outside), before);
        QVERIFY(hasQuarantineMarkItself(outside));
        // The step does not throw: setting 0755 on the link fails, that failure is the first log
        // line, and the step goes on.
        QVERIFY(m->log().first().startsWith(u"\u274C chmod 755 failed for "_s + f.tpPlugin() +
                                            u"/launcher.py: "_s));
        // The linked launcher.py is skipped at signing while the other executable is still
        // handled.
        QVERIFY(
            !m->log().contains(u"\u2022 Code signing is not used on this system: launcher.py"_s));
        QVERIFY(m->log().contains(
            u"\u2022 Code signing is not used on this system: tp-xplane-cessna-plugin-macos"_s));
    }

    void missingResourcesFolderFailsEveryStepClearly_data() {
        // Every install step is run through performInstallStep, once per row.
        QTest::addColumn<Step>("step");
        QTest::newRow("XPPython3") << Step::installXPPython;
        QTest::newRow("plugin") << Step::installPI;
        QTest::newRow("Touch Portal") << Step::installTP;
    }

    void missingResourcesFolderFailsEveryStepClearly() {
        QFETCH(Step, step);
        const InstallFixture& f = *m_fixture;
        // With the whole resources folder gone, each step must fail with code 92 and the same
        // message.
        QVERIFY(QDir(f.bundle.resourcesPath()).removeRecursively());
        ModelUnderTest m = makeInstallModel(f);
        try {
            m->performInstallStep(step);
            QFAIL("no error thrown");
        } catch (const InstallerError& error) {
            QCOMPARE(error.code(), 92);
            QCOMPARE(error.message(), u"Bundle resources not available"_s);
        }
        // Nothing is written into the X‑Plane folder before the failure.
        QCOMPARE(treeOf(f.xplane()), QStringList{});
        m.queues->runPendingMainTasks();
    }

private:
    // Held by pointer so that init can build a fresh home and fixture for each test and cleanup
    // can destroy them in a chosen order.
    std::unique_ptr<TestHome> m_home;
    std::unique_ptr<InstallFixture> m_fixture;
};

QUORVIN_TEST_MAIN(TestInstallers)
#include "tst_installers.moc"
