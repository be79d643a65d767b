/*
 * Checks how the folder model finds the X-Plane folder and the Touch Portal plugins folder and how
 * it reads the installed versions of the components inside them. Each test gets a fresh TestHome
 * and bundle in init(), lays out folders with lay(), may store bookmarks through an earlier model
 * with rememberFolders(), then calls detect() or refreshInstalledStates() and drains the model's
 * main-task queue. Checks cover the fields FieldRecorder saw change and their order, the screen
 * log and the log kept in the home folder, and that folders found through a list or a usual path
 * leave no settings file and start no folder access. installedState() reduces the four installed
 * fields to strings so that one QCOMPARE checks them all.
 */
#include "FolderTestSupport.h"

#include "platform/TouchPortalFolder.h"
#include "platform/XPlaneInstallList.h"

#include <QDir>
#include <QElapsedTimer>
#include <QTest>

#include <algorithm>
#ifndef _WIN32
#include <sys/stat.h>
#endif

using namespace Qt::StringLiterals;

namespace {

const QString detecting = u"Detecting X\u2011Plane & Touch Portal"_s;
const QString xpNotDetected = u"\u2022 X\u2011Plane not detected (no bookmark yet)"_s;
const QString tpNotDetected = u"\u2022 Touch Portal not detected automatically"_s;
// What a field shows when a component is present but no version could be read from it, as the rows
// below expect.
const QString dash = u"\u2014"_s;

const QByteArray xpJson = "{\"xplane_plugin\": \"4.3.0\"}";
const QByteArray piJson = "{\"pi_plugin\": \"1.2.0\"}";
const QByteArray tpJson = "{\"touchportal_plugin\": \"1.1.0\"}";

// What is installed in the two folders; an empty JSON text means no version.json.
struct Layout {
    // Whether the XPPython3 folder exists under Resources/plugins.
    bool xppython3 = false;
    // version.json text in the XPPython3 folder.
    QByteArray xppython3Json;
    // Whether PI_C172TouchPortal.py exists in PythonPlugins.
    bool pluginFile = false;
    // version.json text in PythonPlugins.
    QByteArray pythonPluginsJson;
    // Whether the Touch Portal plugin folder exists.
    bool tpPlugin = false;
    // version.json text in the Touch Portal plugin folder.
    QByteArray tpPluginJson;
    QByteArray tpPluginsFolderJson; // beside the plugin folder, not in it
};

// installedXPPythonVersion, piPresent, installedPI_Version, installedTP_Version
QStringList installedState(const InstallerModel& model) {
    // piPresent becomes "true" or "false"; the other three go through describe, in this fixed
    // order.
    return {describe(model.installedXPPythonVersion()), model.piPresent() ? u"true"_s : u"false"_s,
            describe(model.installedPI_Version()), describe(model.installedTP_Version())};
}

} // namespace

// Lets Layout be a data column in installedStateFollowsWhatIsThere_data.
Q_DECLARE_METATYPE(Layout)

class TestDetection : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init() {
        m_home = std::make_unique<TestHome>();
        m_bundle = std::make_unique<BundleFixture>();
        // The bundle's version.json is present unless a test removes it, as
        // missingBundleVersionSkipsOnlyTheDirectReading does.
        m_bundle->writeVersionJson();
        // Where bookmarks are stored; tests check it stays absent when nothing should be
        // remembered.
        m_settings = settingsFileIn(m_home->path());
        m_xplane = m_home->path() + u"/X-Plane 12"_s;
        m_tp = m_home->path() + u"/TP plugins"_s;
        m_usualTp = usualTouchPortalPluginsPath(); // below the test's home
    }
    void cleanup() {
        m_bundle.reset();
        m_home.reset();
    }

    void firstLaunchFindsNothing() {
        FolderModelUnderTest m = run();
        // Something in the logs, the error and the progress beforehand, so the reset done by
        // detect() shows in the recorder.
        m->logLine(u"an earlier line"_s);
        // Runs the queued log task, so "an earlier line" is in the log file before detection
        // starts.
        m.queues->runPendingMainTasks();
        m->setError(u"an earlier failure"_s);
        m->setOverallProgress(0.5);

        FieldRecorder effects(*m);
        m->detect();
        // All of these change at once, before the queue runs: busy, error and progress reset,
        // nothing found, every installed field cleared.
        QCOMPARE(effects.takeAll(),
                 (QStringList{u"isBusy=true"_s, u"error=none"_s, u"overallProgress=0"_s,
                              u"xplaneDetected=false"_s, u"tpDetected=false"_s,
                              u"installedXPPythonVersion=none"_s, u"installedPI_Version=none"_s,
                              u"piPresent=false"_s, u"installedTP_Version=none"_s}));
        // The screen log is cleared at once as well.
        QVERIFY(m->log().isEmpty());
        QVERIFY(m->isBusy());

        m.queues->runPendingMainTasks();
        // Only the busy flag changes while the queue drains, so no refresh of the installed state
        // ran.
        QCOMPARE(effects.takeAll(), QStringList{u"isBusy=false"_s}); // no refresh ran
        const QStringList lines{detecting, xpNotDetected, tpNotDetected};
        QCOMPARE(m->log(), lines);
        // The log in the home folder keeps what came before; only the screen log starts over.
        QCOMPARE(m_home->logMessages(), QStringList{u"an earlier line"_s} + lines);
        QCOMPARE(m->xplanePath(), std::nullopt);
        QCOMPARE(m->touchPortalPlugins(), std::nullopt);
        QVERIFY(m->folderBookmarks().accessEvents().isEmpty());
    }

    void foldersNotFoundKeepTheirPaths() {
        // Known from earlier in this run, but not found by this detection:
        // the paths stay, the flags drop, and the direct reading is all
        // there is, since no refresh runs.
        lay(Layout{true, xpJson, false, {}, false, {}, {}});
        FolderModelUnderTest m = run();
        m->setXplanePath(m_xplane);
        // Set by hand, as an earlier detection in this run would have left them.
        m->setXplaneDetected(true);
        m->setTouchPortalPlugins(m_tp);
        m->detect();
        m.queues->runPendingMainTasks();
        QCOMPARE(m->xplanePath(), m_xplane);
        QVERIFY(!m->xplaneDetected());
        QCOMPARE(m->touchPortalPlugins(), m_tp);
        QVERIFY(!m->tpDetected());
        // 4.3.0 comes from the direct reading of the kept path; nothing else is installed.
        QCOMPARE(installedState(*m), (QStringList{u"4.3.0"_s, u"false"_s, u"none"_s, u"none"_s}));
    }

    void usualTouchPortalFolderIsTakenWithoutABookmark() {
        // The plugin is laid out in the usual Touch Portal folder rather than m_tp.
        lay(Layout{false, {}, false, {}, true, tpJson, {}}, m_usualTp);
        FolderModelUnderTest m = run();
        // Detected twice: the second detection finds the same folder and writes the same screen
        // log, since that log starts over.
        for (int detection = 0; detection < 2; ++detection) {
            m->detect();
            m.queues->runPendingMainTasks();
            QVERIFY(m->tpDetected());
            QCOMPARE(m->touchPortalPlugins(), m_usualTp);
            QCOMPARE(m->installedTP_Version(), u"1.1.0"_s);
            QCOMPARE(m->log(),
                     (QStringList{detecting, xpNotDetected,
                                  u"\u2022 Touch Portal (default): "_s + shown(m_usualTp)}));
        }
        // No settings file: the usual folder is taken as it is, with no bookmark stored.
        QVERIFY(!QFileInfo::exists(m_settings));
        QVERIFY(m->folderBookmarks().accessEvents().isEmpty());
    }

    void effectsTakeTheQueueInOrder() {
        // X-Plane restored with XPPython3 but no version.json in it; Touch
        // Portal from its usual folder with a versioned plugin.
        lay(Layout{true, {}, false, {}, true, tpJson, {}}, m_usualTp);
        // Only the X-Plane folder is bookmarked; Touch Portal is found in its usual folder.
        rememberFolders(m_xplane, std::nullopt);

        FolderModelUnderTest m = run();
        FieldRecorder effects(*m);
        m->detect();
        // Direct values: no "—", since the first reading makes no presence test.
        QCOMPARE(effects.takeAll(),
                 (QStringList{u"isBusy=true"_s, u"error=none"_s, u"overallProgress=0"_s,
                              u"xplanePath="_s + m_xplane, u"xplaneDetected=true"_s,
                              u"xplaneVersion=12.1.4"_s, u"xplaneFolderNote=none"_s,
                              u"touchPortalPlugins="_s + m_usualTp, u"tpDetected=true"_s,
                              u"installedXPPythonVersion=none"_s, u"piPresent=false"_s,
                              u"installedPI_Version=none"_s, u"installedTP_Version=1.1.0"_s}));
        // Four log lines, two refreshes of three tasks, then isBusy.
        QCOMPARE(m.queues->pendingMainTasks(), std::size_t(4 + 3 + 3 + 1));
        // Runs every task but the last, which is the one that clears the busy flag.
        while (m.queues->pendingMainTasks() > 1)
            m.queues->runNextMainTask();
        QVERIFY(m->isBusy());
        m.queues->runNextMainTask();
        QVERIFY(!m->isBusy());

        // The first refresh ran before the Touch Portal folder was known; the
        // second one wins.
        QCOMPARE(effects.takeAll(),
                 (QStringList{u"installedXPPythonVersion="_s + dash, u"piPresent=false"_s,
                              u"installedPI_Version=none"_s, u"installedTP_Version=none"_s,
                              u"installedXPPythonVersion="_s + dash, u"piPresent=false"_s,
                              u"installedPI_Version=none"_s, u"installedTP_Version=1.1.0"_s,
                              u"isBusy=false"_s}));
        QCOMPARE(m->log(),
                 (QStringList{detecting, u"Restored bookmark xpRootBookmark: "_s + shown(m_xplane),
                              u"\u2022 X\u2011Plane (bookmarked): "_s + shown(m_xplane),
                              u"\u2022 Touch Portal (default): "_s + shown(m_usualTp)}));
    }

    void installedStateFollowsWhatIsThere_data() {
        QTest::addColumn<Layout>("layout");
        QTest::addColumn<QStringList>("state"); // see installedState()

        const QByteArray xp = xpJson;
        const QByteArray pi = piJson;
        const QByteArray tp = tpJson;

        // Layout{} still makes the X-Plane and Touch Portal folders, only with nothing installed.
        QTest::newRow("nothing installed")
            << Layout{} << QStringList{u"none"_s, u"false"_s, u"none"_s, u"none"_s};
        QTest::newRow("everything with versions")
            << Layout{true, xp, true, pi, true, tp, {}}
            << QStringList{u"4.3.0"_s, u"true"_s, u"1.2.0"_s, u"1.1.0"_s};
        QTest::newRow("components without version.json")
            << Layout{true, {}, true, {}, true, {}, {}} << QStringList{dash, u"true"_s, dash, dash};
        // A version.json in PythonPlugins without the plugin file counts for nothing: piPresent
        // stays false.
        QTest::newRow("version.json without the plugin file")
            << Layout{false, {}, false, pi, false, {}, {}}
            << QStringList{u"none"_s, u"false"_s, u"none"_s, u"none"_s};
        // Each version.json holds another component's key, so every component is present without a
        // readable version.
        QTest::newRow("version.json without the key")
            << Layout{true, pi, true, xp, true, xp, {}} << QStringList{dash, u"true"_s, dash, dash};
        // A broken text and a JSON array give the dash; the empty Touch Portal text writes no
        // file, giving the dash as for a missing version.json.
        QTest::newRow("version.json not a JSON object")
            << Layout{true, "{broken", true, "[]", true, "", {}}
            << QStringList{dash, u"true"_s, dash, dash};
        // The version.json lies beside the plugin folder, where the reader does not look.
        QTest::newRow("version.json beside a missing Touch Portal plugin")
            << Layout{false, {}, false, {}, false, {}, tp}
            << QStringList{u"none"_s, u"false"_s, u"none"_s, u"none"_s};
    }

    void installedStateFollowsWhatIsThere() {
        QFETCH(Layout, layout);
        QFETCH(QStringList, state);
        lay(layout);
        // Both folders bookmarked, so both are found by detect().
        rememberFolders(m_xplane, m_tp);

        FolderModelUnderTest m = run();
        m->detect();
        m.queues->runPendingMainTasks();
        QCOMPARE(installedState(*m), state);
        QVERIFY(!m->isBusy());
        // Reading a broken version.json is reported, and nothing worse happens.
        if (layout.xppython3Json.startsWith("{broken")) {
            const QString warning = u"\u26A0\uFE0F Failed reading version.json at "_s +
                                    shown(m_xplane + u"/Resources/plugins/XPPython3"_s) + u": "_s;
            const QStringList lines = m_home->logMessages();
            QVERIFY(std::any_of(lines.begin(), lines.end(),
                                [&](const QString& line) { return line.startsWith(warning); }));
        }
    }

    void missingBundleVersionSkipsOnlyTheDirectReading() {
        // The bundle's version.json is removed before the model is made, so the model has no
        // bundle version.
        QFile::remove(m_bundle->resourcesPath() + u"/version.json"_s);
        // XPPython3 and the plugin file, neither with a version.json; nothing for Touch Portal.
        lay(Layout{true, {}, true, {}, false, {}, {}});

        // Nothing found: no refresh and no direct reading, the fields keep their values.
        FolderModelUnderTest m = run();
        QCOMPARE(m->bundleVersion(), std::nullopt);
        // Set by hand, so it shows whether detection touches these fields.
        m->setInstalledXPPythonVersion(u"old"_s);
        m->setInstalledTP_Version(u"old"_s);
        m->detect();
        m.queues->runPendingMainTasks();
        // With nothing found the fields keep their values; PI and piPresent were already none and
        // false.
        QCOMPARE(installedState(*m), (QStringList{u"old"_s, u"false"_s, u"none"_s, u"old"_s}));

        // A folder found: the fields come from the refresh alone.
        rememberFolders(m_xplane, std::nullopt);
        FieldRecorder effects(*m);
        m->detect();
        // With no bundle version, detect() changes no installed field before the queue runs.
        QVERIFY(!effects.takeAll().join(u' ').contains(u"installed"_s));
        m.queues->runPendingMainTasks();
        // From the refresh: XPPython3 and the PI plugin without versions, no Touch Portal folder
        // known.
        QCOMPARE(installedState(*m), (QStringList{dash, u"true"_s, dash, u"none"_s}));
    }

    void refreshQueuesEveryChange_data() {
        QTest::addColumn<bool>("xplaneKnown");
        QTest::addColumn<bool>("fromInstallThread");
        QTest::addColumn<int>("tasks");
        QTest::addColumn<QStringList>("state");

        // X-Plane known: XPPython3 4.3.0, the PI plugin present without a version, Touch Portal
        // 1.1.0.
        const QStringList found{u"4.3.0"_s, u"true"_s, dash, u"1.1.0"_s};
        // No X-Plane path: only Touch Portal is read.
        const QStringList notFound{u"none"_s, u"false"_s, u"none"_s, u"1.1.0"_s};
        // Three tasks with an X-Plane path, two without; posting from the install thread queues
        // the same three.
        QTest::newRow("X-Plane folder known") << true << false << 3 << found;
        QTest::newRow("no X-Plane folder") << false << false << 2 << notFound;
        QTest::newRow("from the install thread") << true << true << 3 << found;
    }

    void refreshQueuesEveryChange() {
        QFETCH(bool, xplaneKnown);
        QFETCH(bool, fromInstallThread);
        QFETCH(int, tasks);
        QFETCH(QStringList, state);
        lay(Layout{true, xpJson, true, {}, true, tpJson, {}});

        FolderModelUnderTest m = run();
        if (xplaneKnown)
            m->setXplanePath(m_xplane);
        m->setTouchPortalPlugins(m_tp);
        FieldRecorder effects(*m);
        if (fromInstallThread) {
            // Posted to the background queue and waited for, so the refresh really starts off the
            // main thread.
            m.queues->postBackground([&m] { m->refreshInstalledStates(); });
            m.queues->waitForBackground();
        } else {
            m->refreshInstalledStates();
        }
        // Nothing changes before the main queue runs, and nothing is logged.
        QCOMPARE(effects.takeAll(), QStringList());
        QCOMPARE(m.queues->pendingMainTasks(), std::size_t(tasks));
        m.queues->runPendingMainTasks();
        QCOMPARE(installedState(*m), state);
        // A refresh writes nothing to the log.
        QCOMPARE(m_home->logMessages(), QStringList());
        // Nor does it set either detected flag.
        QVERIFY(!m->xplaneDetected());
        QVERIFY(!m->tpDetected());
    }

    void xplaneInstallListGivesTheFolder_data() {
        // In the list, "~" stands for the test's home; "folder" is relative to it.
        QTest::addColumn<QByteArray>("list");
        QTest::addColumn<QString>("folder"); // empty: none detected
        QTest::addColumn<QString>("note");   // after the folder, or the list's problem

        const QString listsNone = u"lists no existing folder"_s;
        // Each row's folder is relative to the test's home; an empty folder means none is found.
        QTest::newRow("one folder") << QByteArray("~/X-Plane 12\n") << u"X-Plane 12"_s << QString();
        QTest::newRow("trailing slash, Windows line end, no last newline")
            << QByteArray("~/X-Plane 12/\r\n") << u"X-Plane 12"_s << QString();
#ifdef _WIN32
        // As Windows writes paths: backslashes, one at the end too.
        QTest::newRow("backslashes")
            << QByteArray("~\\X-Plane 12\\\r\n") << u"X-Plane 12"_s << QString();
#endif
        // A UTF-8 byte-order mark before the first line is ignored.
        QTest::newRow("byte-order mark")
            << QByteArray("\xEF\xBB\xBF~/X-Plane 12") << u"X-Plane 12"_s << QString();
        // Every line but the last is unusable for one reason or another, so the last one, "X-Plane
        // 12 Beta", is taken.
        QTest::newRow("unusable lines before the folder")
            << QByteArray("\n   \nX-Plane 12\n./X-Plane 12\n~/notes.txt\n~/gone\n"
                          "~/X-Plane 12\x00junk\n~/\xff\xfe\n~/X-Plane 12 Beta\n"_ba)
            << u"X-Plane 12 Beta"_s << QString();
        // The first usable line wins; the missing folder is not counted among the two others.
        QTest::newRow("several installations")
            << QByteArray("~/X-Plane 12\n~/gone\n~/X-Plane 12 Beta/\n~/Other X-Plane\n")
            << u"X-Plane 12"_s
            << u" \u2013 2 other installations listed; \u201CBrowse\u2026\u201D chooses another"_s;
        // The first folder again, with a trailing slash, is no other; the other one listed twice
        // counts once.
        QTest::newRow("one other, listed twice; the first again is no other")
            << QByteArray("~/X-Plane 12\n~/X-Plane 12/\n~/Other X-Plane\n~/Other X-Plane\n")
            << u"X-Plane 12"_s
            << u" \u2013 1 other installation listed; \u201CBrowse\u2026\u201D chooses it"_s;
        // A null list: no file is written, and no line about the list is logged.
        QTest::newRow("missing") << QByteArray() << QString() << QString();
        // A file that lists nothing gets its own log line.
        QTest::newRow("empty") << QByteArray("\n") << QString() << listsNone;
        QTest::newRow("only a file and a missing folder")
            << QByteArray("~/notes.txt\n~/gone\n") << QString() << listsNone;
        // Binary content is read as lines and yields nothing usable.
        QTest::newRow("binary") << "\x7f"
                                   "ELF\x02\x01\x00\x00\xff\n\x00\x00/\x00"_ba
                                << QString() << listsNone;
        // 40000 lines without a usable one; the timing check below bounds how long reading them
        // takes.
        QTest::newRow("thousands of lines")
            << QByteArray("X-Plane 12\n~/gone\n").repeated(20000) << QString() << listsNone;
    }

    void xplaneInstallListGivesTheFolder() {
        QFETCH(QByteArray, list);
        QFETCH(QString, folder);
        QFETCH(QString, note);
        const QString home = m_home->path();
        // Three real X-Plane folders, so several rows can list more than one.
        for (const QString& name : {u"X-Plane 12"_s, u"X-Plane 12 Beta"_s, u"Other X-Plane"_s})
            makeXPlaneFolder(home + u'/' + name);
        // Only "X-Plane 12" has XPPython3 with version 4.3.0.
        writeFile(home + u"/X-Plane 12/Resources/plugins/XPPython3/version.json"_s, xpJson);
        writeFile(home + u"/notes.txt"_s, "not a folder");
        const QString listFile = xplaneInstallListPath(); // below the test's home
        // A null QByteArray writes no file at all; "\n" is not null and writes one.
        if (!list.isNull())
            writeFile(listFile, list.replace("~", QFile::encodeName(home)));

        FolderModelUnderTest m = run();
        QElapsedTimer timer;
        timer.start();
        m->detect();
        m.queues->runPendingMainTasks();
        // Even the 40000-line list is read in under 5 seconds.
        QVERIFY(timer.elapsed() < 5000);

        if (folder.isEmpty()) {
            QVERIFY(!m->xplaneDetected());
            QCOMPARE(m->xplanePath(), std::nullopt);
            QStringList lines{detecting, xpNotDetected, tpNotDetected};
            // The note on the list comes right after the "detecting" line.
            if (!note.isEmpty())
                lines.insert(1, u"\u2022 X\u2011Plane installation list "_s + shown(listFile) +
                                    u' ' + note);
            QCOMPARE(m->log(), lines);
        } else {
            const QString detected = home + u'/' + folder;
            QVERIFY(m->xplaneDetected());
            QCOMPARE(m->xplanePath(), detected);
            QCOMPARE(m->log(), (QStringList{detecting,
                                            u"\u2022 X\u2011Plane (listed in "_s + shown(listFile) +
                                                u"): "_s + shown(detected) + note,
                                            tpNotDetected}));
            // Found as a restored bookmark would be: the installed state follows.
            QCOMPARE(m->installedXPPythonVersion(),
                     folder == u"X-Plane 12"_s ? std::optional(u"4.3.0"_s) : std::nullopt);
        }
        // Taken as it is: nothing remembered, no access started.
        QVERIFY(!QFileInfo::exists(m_settings));
        QVERIFY(m->folderBookmarks().accessEvents().isEmpty());
    }

    // The list may name stale folders, the root folder or a home folder: what
    // does not look like an X-Plane installation is passed over, and the log
    // says so.
    void listedFoldersThatAreNoXPlaneAreSkipped() {
        const QString home = m_home->path();
        makeXPlaneFolder(home + u"/X-Plane 12"_s);
        const QString listFile = xplaneInstallListPath();
        // The home folder, the root folder, then the real installation; the first two are skipped
        // in that order.
        writeFile(listFile, QFile::encodeName(home) + '\n' + QFile::encodeName(QDir::rootPath()) +
                                '\n' + QFile::encodeName(home) + "/X-Plane 12\n");
        FolderModelUnderTest m = run();
        m->detect();
        m.queues->runPendingMainTasks();
        QCOMPARE(m->xplanePath(), home + u"/X-Plane 12"_s);
        const QString skipped = u"\u2022 X\u2011Plane installation list %1 names %2, which does "
                                u"not look like an X\u2011Plane installation (no "
                                u"%3); skipped"_s;
        const QString missing = shown(u"Resources/plugins"_s);
        QCOMPARE(m->log().mid(1, 2),
                 (QStringList{skipped.arg(shown(listFile), shown(home), missing),
                              skipped.arg(shown(listFile), shown(QDir::rootPath()), missing)}));
        // A folder taken from the list, once it passes the check, gets no note.
        QCOMPARE(m->xplaneFolderNote(), std::nullopt);
    }

    // A folder chosen by hand is kept whatever it holds (set-ups differ), but
    // what makes it doubtful is said, in the model's note and in the log; an
    // X-Plane 11 folder is named as such.
    void aChosenXPlaneFolderIsChecked_data() {
        QTest::addColumn<QString>("layout"); // real, empty, resources, root, xplane11
        QTest::addColumn<QString>("note");
        QTest::addColumn<QString>("version");
        const QString doubtful =
            u"\u26A0\uFE0F This folder does not look like an X\u2011Plane 12 installation (%1)."_s;
        // A real folder gives no note and the version from its Log.txt.
        QTest::newRow("an X-Plane 12 folder") << u"real"_s << QString() << u"12.1.4"_s;
        QTest::newRow("an empty folder")
            << u"empty"_s << doubtful.arg(u"no "_s + shown(u"Resources/plugins"_s)) << QString();
        QTest::newRow("its Resources folder picked by mistake")
            << u"resources"_s << doubtful.arg(u"no "_s + shown(u"Resources/plugins"_s))
            << QString();
        // Resources/plugins exists, but nothing beside it shows an X-Plane installation.
        QTest::newRow("a plugins folder without X-Plane beside it")
            << u"plugins only"_s
            << doubtful.arg(u"no X\u2011Plane program, Log.txt or Output folder"_s) << QString();
#ifndef _WIN32
        QTest::newRow("the root folder")
            << u"root"_s << doubtful.arg(u"no "_s + shown(u"Resources/plugins"_s)) << QString();
#endif
        // The version comes from what Log.txt holds, and the note names X-Plane 11.
        QTest::newRow("an X-Plane 11 folder")
            << u"xplane11"_s
            << u"\u26A0\uFE0F XPPython3 4 needs X\u2011Plane 12; this folder holds X\u2011Plane "
               u"11.55."_s
            << u"11.55"_s;
    }

    void aChosenXPlaneFolderIsChecked() {
        QFETCH(QString, layout);
        QFETCH(QString, note);
        QFETCH(QString, version);
        // The layout strings below pick what to build under this folder and which path is chosen.
        const QString xplane = m_home->path() + u"/X-Plane"_s;
        QString chosen = xplane;
        if (layout == u"real"_s) {
            makeXPlaneFolder(xplane);
        } else if (layout == u"resources"_s) {
            makeXPlaneFolder(xplane);
            chosen = xplane + u"/Resources"_s;
        } else if (layout == u"plugins only"_s) {
            QDir().mkpath(xplane + u"/Resources/plugins"_s);
        } else if (layout == u"root"_s) {
            // The root folder itself is chosen, with nothing built; this row exists only where the
            // root is "/".
            chosen = u"/"_s;
        } else if (layout == u"xplane11"_s) {
            QDir().mkpath(xplane + u"/Resources/plugins"_s);
            writeFile(xplane + u"/Log.txt"_s,
                      "log.txt for X-Plane 11.55r2 (build 115502 64-bit)\n");
        } else {
            // "empty": just the folder.
            QDir().mkpath(xplane);
        }
        FolderModelUnderTest m = run();
        // The panel's answer to the folder picker: the chosen path.
        m.panel->answers = {chosen};
        m->pickXPlane();
        m.queues->runPendingMainTasks();
        QCOMPARE(m->xplanePath(), chosen);
        // The chosen path is kept in every row; only the note and the version differ.
        QCOMPARE(m->xplaneFolderNote(), note.isEmpty() ? std::nullopt : std::optional(note));
        QCOMPARE(m->xplaneVersion(), version.isEmpty() ? std::nullopt : std::optional(version));
        if (!note.isEmpty())
            QVERIFY2(m->log().contains(note), qPrintable(m->log().join(u'\n')));
    }

    void xplaneInstallListThatIsNoFile_data() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("folder") << u"folder"_s;
        QTest::newRow("named pipe with no writer") << u"fifo"_s;
        // A link to /dev/zero, which gives bytes without end.
        QTest::newRow("link to an endless device") << u"device"_s;
    }

    void xplaneInstallListThatIsNoFile() {
        QFETCH(QString, kind);
        const QString listFile = xplaneInstallListPath();
        // Only the folder the list lives in is made, so the list path is free for what the row
        // makes there.
        QDir().mkpath(QFileInfo(listFile).path());
        if (kind == u"folder"_s) {
            QVERIFY(QDir().mkpath(listFile));
        } else {
#ifdef _WIN32
            QSKIP("Windows has no named pipes or devices in its folders.");
#else
            const QByteArray native = QFile::encodeName(listFile);
            if (kind == u"fifo"_s)
                QCOMPARE(::mkfifo(native.constData(), 0600), 0);
            else
                QVERIFY(QFile::link(u"/dev/zero"_s, listFile));
#endif
        }

        FolderModelUnderTest m = run();
        m->detect(); // a blocking open or an endless read would hang here
        m.queues->runPendingMainTasks();
        QVERIFY(!m->xplaneDetected());
        // The list is reported as no file, then detection goes on as if there were no list.
        QCOMPARE(m->log(), (QStringList{detecting,
                                        u"\u2022 X\u2011Plane installation list "_s +
                                            shown(listFile) + u" is not a file"_s,
                                        xpNotDetected, tpNotDetected}));
    }

    void aBookmarkWinsOverTheInstallList() {
        lay(Layout{});
        const QString listed = m_home->path() + u"/X-Plane 12 Beta"_s;
        // An existing folder, yet nothing about the list appears in the log below.
        QDir().mkpath(listed);
        writeFile(xplaneInstallListPath(), QFile::encodeName(listed) + "\n");
        // The bookmarked folder is the one the log names.
        rememberFolders(m_xplane, std::nullopt);

        FolderModelUnderTest m = run();
        m->detect();
        m.queues->runPendingMainTasks();
        QCOMPARE(m->xplanePath(), m_xplane);
        QCOMPARE(m->log(),
                 (QStringList{detecting, u"Restored bookmark xpRootBookmark: "_s + shown(m_xplane),
                              u"\u2022 X\u2011Plane (bookmarked): "_s + shown(m_xplane),
                              tpNotDetected}));
    }

    void detectingAgainClearsOnlyTheScreenLog() {
        FolderModelUnderTest m = run();
        m->detect();
        m.queues->runPendingMainTasks();
        m->detect();
        m.queues->runPendingMainTasks();
        const QStringList lines{detecting, xpNotDetected, tpNotDetected};
        QCOMPARE(m->log(), lines);
        // The log in the home folder holds both detections.
        QCOMPARE(m_home->logMessages(), lines + lines);
    }

private:
    FolderModelUnderTest run() const {
        // Each call makes a new model on the same bundle and settings file.
        return makeFolderModel(m_bundle->bundle(), m_settings);
    }

    // Stores bookmarks as an earlier run of the program would have.
    void rememberFolders(const std::optional<QString>& xp, const std::optional<QString>& tp) const {
        // A separate model stores the bookmarks in the settings file and is destroyed on return,
        // so the model under test reads them as an earlier run's.
        FolderModelUnderTest earlier = run();
        if (xp)
            earlier->saveBookmark(*xp, u"xpRootBookmark"_s);
        if (tp)
            earlier->saveBookmark(*tp, u"tpPluginsBookmark"_s);
    }

    // Creates the X-Plane folder and the Touch Portal plugins folder with
    // what the layout says is installed in them.
    // An X-Plane folder as X-Plane leaves it: its plugins folder and its log.
    static void makeXPlaneFolder(const QString& folder) {
        QDir().mkpath(folder + u"/Resources/plugins"_s);
        // This line's version, 12.1.4, is what tests expect for xplaneVersion.
        writeFile(folder + u"/Log.txt"_s, "Log.txt for X-Plane 12.1.4 (build 121409)\n");
    }

    void lay(const Layout& layout, const QString& tpPlugins = {}) const {
        // An empty argument means m_tp; callers pass the usual Touch Portal folder when detection
        // should find it without a bookmark.
        const QString tp = tpPlugins.isEmpty() ? m_tp : tpPlugins;
        const QString xppython3 = m_xplane + u"/Resources/plugins/XPPython3"_s;
        const QString pythonPlugins = m_xplane + u"/Resources/plugins/PythonPlugins"_s;
        const QString tpPlugin = tp + u"/xplane-touchportal-vantelo-plugin"_s;
        // The X-Plane folder is always made, even for an empty Layout.
        makeXPlaneFolder(m_xplane);
        QDir().mkpath(tp);
        if (layout.xppython3)
            QDir().mkpath(xppython3);
        // An empty text writes no version.json, as the Layout comment says.
        if (!layout.xppython3Json.isEmpty())
            writeFile(xppython3 + u"/version.json"_s, layout.xppython3Json);
        if (layout.pluginFile)
            writeFile(pythonPlugins + u"/PI_C172TouchPortal.py"_s, "# plugin\n");
        if (!layout.pythonPluginsJson.isEmpty())
            writeFile(pythonPlugins + u"/version.json"_s, layout.pythonPluginsJson);
        if (layout.tpPlugin)
            QDir().mkpath(tpPlugin);
        if (!layout.tpPluginJson.isEmpty())
            writeFile(tpPlugin + u"/version.json"_s, layout.tpPluginJson);
        if (!layout.tpPluginsFolderJson.isEmpty())
            writeFile(tp + u"/version.json"_s, layout.tpPluginsFolderJson);
    }

    // A fresh home per test, so logs and settings start empty.
    std::unique_ptr<TestHome> m_home;
    std::unique_ptr<BundleFixture> m_bundle;
    // The settings file inside the test's home.
    QString m_settings;
    QString m_xplane;
    QString m_tp;
    // The usual Touch Portal plugins folder, below the test's home.
    QString m_usualTp;
};

QUORVIN_TEST_MAIN(TestDetection)
#include "tst_detection.moc"
