#pragma once

#include "../platform/AppBundle.h"
#include "../platform/FolderBookmarks.h"
#include "../platform/FolderPanel.h"
#include "../platform/SigningTool.h"
#include "Logger.h"
#include "Maintenance.h"
#include "Step.h"
#include "TaskQueues.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>
#include <mutex>
#include <optional>

class QSettings;

// The three component versions that this installer delivers.
struct BundleVersion {
    QString xplane_plugin;
    QString pi_plugin;
    QString touchportal_plugin;

    bool operator==(const BundleVersion&) const = default;
};

// Reads a version record; none when the file is missing, unreadable, or not a
// JSON object of strings. A missing key reads as "?".
std::optional<BundleVersion> readBundleVersionFile(const QString& path);

// The two folders the components go into; none for a folder not known.
struct ComponentFolders {
    std::optional<QString> xplane;
    std::optional<QString> touchPortal;

    bool operator==(const ComponentFolders&) const = default;
};

// What is installed in a pair of folders, read as the status rows show it.
struct InstalledVersions {
    std::optional<QString> xppython3;
    bool piPresent = false;
    std::optional<QString> pi;
    std::optional<QString> touchPortal;

    bool operator==(const InstalledVersions&) const = default;
};

// What the model takes from the process it runs in. Tests build their own.
struct InstallerEnvironment {
    QStringList arguments; // all process arguments, the program path included
    AppBundle bundle;
    std::unique_ptr<TaskQueues> queues;
    // Run on every installed executable; none where the system needs no signature.
    std::optional<SigningTool> signingTool = platformSigningTool();
    // The user-defaults file; empty for the program's standard one,
    // QSettings("Quorvin", "Quorvin"). Tests name a file in their own home.
    QString settingsFile;
    // Answers the folder pickers; without one every pick is a cancel.
    std::unique_ptr<FolderPanel> folderPanel;

    // The running program's arguments and bundle, with the event-loop queues.
    static InstallerEnvironment forProcess();
};

// The one object behind the wizard: every piece of state a page shows or an
// operation needs, and nearly every operation of the installer.
//
// Published fields are assigned on the main thread only; each assignment
// emits changed() once the new value is stored, also when it equals the old
// one. The install thread reads the two folders and the bundle versions,
// which are therefore guarded by a mutex.
class InstallerModel : public QObject {
    Q_OBJECT

public:
    enum class Field {
        currentStep,
        isBusy,
        error,
        overallProgress,
        stageLabel,
        log,
        doInstallXPPython,
        doInstallPI,
        doInstallTP,
        xplanePath,
        touchPortalPlugins,
        xplaneDetected,
        tpDetected,
        piPresent,
        installedXPPythonVersion,
        installedPI_Version,
        installedTP_Version,
        xplaneFolderNote,
        xplaneVersion,
    };
    Q_ENUM(Field)

    explicit InstallerModel(InstallerEnvironment environment, QObject* parent = nullptr);
    // Waits for a running install step to finish: it holds on to this model.
    ~InstallerModel() override;

    Step currentStep() const { return m_currentStep; }
    bool isBusy() const { return m_isBusy; }
    const std::optional<QString>& error() const { return m_error; }
    double overallProgress() const { return m_overallProgress; }
    const QString& stageLabel() const { return m_stageLabel; }
    const QStringList& log() const { return m_log; }
    bool doInstallXPPython() const { return m_doInstallXPPython; }
    bool doInstallPI() const { return m_doInstallPI; }
    bool doInstallTP() const { return m_doInstallTP; }
    Mode mode() const { return m_mode; }
    // The mode that these arguments (the program path first) and this
    // program name select.
    static Mode modeFor(const QStringList& arguments, const QString& programName);
    // Takes another mode and ticks the components it selects. Main thread.
    void setMode(Mode mode);
    std::optional<QString> xplanePath() const;
    std::optional<QString> touchPortalPlugins() const;
    bool xplaneDetected() const { return m_xplaneDetected; }
    bool tpDetected() const { return m_tpDetected; }
    bool piPresent() const { return m_piPresent; }
    const std::optional<QString>& installedXPPythonVersion() const {
        return m_installedXPPythonVersion;
    }
    const std::optional<QString>& installedPI_Version() const { return m_installedPI_Version; }
    const std::optional<QString>& installedTP_Version() const { return m_installedTP_Version; }
    // What is wrong with the X-Plane folder, as warning lines ("⚠️ This folder
    // does not look like an X‑Plane 12 installation (…)."); none when nothing is.
    const std::optional<QString>& xplaneFolderNote() const { return m_xplaneFolderNote; }
    // X-Plane's version as the folder's Log.txt gives it ("12.1.4").
    const std::optional<QString>& xplaneVersion() const { return m_xplaneVersion; }
    std::optional<BundleVersion> bundleVersion() const;

    // Main thread only. The review page's toggles and the footer's Install
    // action write some of these directly.
    void setCurrentStep(Step step);
    void setIsBusy(bool busy);
    void setError(std::optional<QString> message);
    void setOverallProgress(double progress);
    void setStageLabel(QString label);
    void setLog(QStringList lines);
    void setDoInstallXPPython(bool on);
    void setDoInstallPI(bool on);
    void setDoInstallTP(bool on);
    void setXplanePath(std::optional<QString> path);
    void setTouchPortalPlugins(std::optional<QString> path);
    void setXplaneDetected(bool detected);
    void setTpDetected(bool detected);
    void setPiPresent(bool present);
    void setInstalledXPPythonVersion(std::optional<QString> version);
    void setInstalledPI_Version(std::optional<QString> version);
    void setInstalledTP_Version(std::optional<QString> version);
    void setXplaneFolderNote(std::optional<QString> note);
    void setXplaneVersion(std::optional<QString> version);

    // welcome, choosePaths, review, the selected install steps, done.
    QList<Step> sidebarSteps() const;
    // The selected install steps in their fixed order.
    QList<Step> installSteps() const;
    void next();
    void back();

    // Starts installing the selected components, one after another, on the
    // install thread. Called by the progress page.
    void runInstallFlow();

    // Whether an install run has started and not yet ended (done, failed or
    // stopped). Main thread only.
    bool isInstalling() const { return m_installing; }
    // Main thread. Lets the running step finish (a copy is never cut short),
    // starts no further step, and logs one warning that names the steps that
    // will not run. installEnded() follows once the running step has ended.
    // Returns false, changing nothing, when no run is in progress.
    bool stopAfterCurrentStep();
    // The warning that names the steps a stopped run did not install.
    static QString notInstalledLine(const QList<Step>& steps);

    // The one logging call, from any thread: the line goes to installer.log at
    // once and to the on-screen log through the main queue.
    void logLine(const QString& line);

    // ---- Folders: choosing, remembering and detecting them. ----
    // Called by the locations page, on the main thread.

    // Asks for the folder in the folder panel; a choice replaces the folder,
    // marks it detected and is remembered as a bookmark. A cancel changes nothing.
    void pickXPlane();
    void pickTP();
    // Finds both folders again (bookmarks, then the default Touch Portal
    // folder) and what is installed in them. isBusy ends false through the
    // main queue.
    void detect();
    // The folders chosen now (picked, or found by detect()).
    ComponentFolders chosenFolders() const;
    // The folders chosen now, and where one is not chosen, the folder
    // detect() would find; publishes nothing, so the pages keep showing what
    // was chosen. What an interrupted transaction left in a found folder is
    // settled first, as detect() does. Main thread.
    ComponentFolders findFolders();

    const AppBundle& bundle() const { return m_bundle; }
    TaskQueues& queues() const { return *m_queues; }

    // ---- Internal operations: the pages do not call these. ----

    // Location of the bundled version.json; throws InstallerError 90 when
    // the resources hold none.
    QString bundleVersionFileURL() const;
    void loadBundleVersion();
    // Places a byte-for-byte copy of the bundled version.json in the folder.
    void writeVersionJSON(const QString& folder);
    // The text under key in folder/version.json, or none. Logs a warning when
    // the file exists but cannot be read or parsed.
    std::optional<QString> readVersionKey(const QString& key, const QString& folder);

    // ---- Files and executables (install thread; copyOverwrite() is in FileOps.h) ----

    // Sets the mode of the file to exactly 0755; never acts through a link.
    void makeExecutable(const QString& path);
    // Runs the signing tool on the file, waits for it and logs its status.
    void codeSignIfNeeded(const QString& path);
    // Everything below root (root itself excluded, hidden items and the inside
    // of hidden folders left out) whose name is one of names, in walk order.
    QStringList findExecutables(const QString& root, const QStringList& names);

    // ---- Quarantine mark (install thread; never throw) ----

    // Whether the item (a link's target, for a link) carries the mark.
    bool hasQuarantine(const QString& path);
    bool hasQuarantineNative(const QString& path);
    // Removes the mark; true when the item carries none afterwards.
    bool tryRemoveQuarantine(const QString& path);
    void removeQuarantineNative(const QString& path);
    // Removes the mark from root and everything below it except links. Logs nothing.
    void dropQuarantineRecursively(const QString& root);
    // Whether root or one of the first maxScan items below it (at least one) is marked.
    bool hasAnyQuarantine(const QString& root, int maxScan);
    // Logs how many items under root are marked and lists the first sample
    // of them; returns how many.
    qsizetype summarizeQuarantine(const QString& root, const QString& label, int sample);
    // dropQuarantineRecursively and summarizeQuarantine in one walk: what
    // still carries the mark after its removal is what the summary counts.
    qsizetype dropAndSummarizeQuarantine(const QString& root, const QString& label, int sample);
    void logQuarantineSummary(const QString& label, const QStringList& marked, int sample);
    // Removes the mark, making items owner-writable where that is what it
    // takes, then logs what resists (at most maxLog failures) and a recount.
    // With knownClear (a count just made found no mark under root) neither
    // walk is needed, and only the outcome is logged.
    void forceClearQuarantine(const QString& root, int maxLog, bool knownClear = false);

    // ---- Quarantine helper (install thread; never throw) ----

    // The helper in the bundled XPPython3 folder, or none.
    std::optional<QString> locateDropHelperInBundle();
    // Copies the helper into folder, which must exist, and makes it runnable.
    std::optional<QString> installDropHelper(const QString& folder);
    // Mode 0755 on every entry of the bundle's Contents/MacOS.
    void makeBundleExecutablesRunnable(const QString& app);
    // Runs the helper on target and waits for it; its exit status, or 255
    // when it cannot be started.
    int runDropHelper(const QString& app, const QString& target);
    void removeDropHelper(const QString& path);

    // ---- Install flow and the three installers ----

    // Starts the step at index of steps; after the last, refreshes and moves to done.
    void run(const QList<Step>& steps, qsizetype index);
    // Runs the installer of a step on the calling (install) thread; throws on
    // failure. Without folders, into the folders chosen now.
    void performInstallStep(Step step);
    void performInstallStep(Step step, const ComponentFolders& folders);
    // performInstallStep(), its failure caught: the message the user reads, or none.
    std::optional<QString> tryInstallStep(Step step, const ComponentFolders& folders);
    // The lines an install run logs when a step has ended.
    static QString stepCompletedLine(Step step);
    static QString stepFailedLine(Step step, const QString& message);
    void installXPPython3();
    void installXPPython3(const std::optional<QString>& xplane);
    void installXPlanePI();
    void installXPlanePI(const std::optional<QString>& xplane);
    void installTPPlugin();
    void installTPPlugin(const std::optional<QString>& plugins);
    // Throws InstallerError 20, naming the program, when a program of this
    // user runs from the folder the step writes into (the X-Plane folder, or
    // the Vantelo Touch Portal plugin folder), or, for the Touch Portal step,
    // when Touch Portal runs. Nothing is stopped: the user quits it and retries.
    void refuseIfInUse(Step step);
    void refuseIfInUse(Step step, const ComponentFolders& folders);

    // ---- Maintenance: checking, repairing and removing a component (any thread) ----
    // Without folders, in the folders chosen now.

    // Compares the component (named by its install step) with the bundle and
    // logs every finding and a summary line. Throws when its folder is unknown.
    ComponentCheck verifyComponent(Step component);
    ComponentCheck verifyComponent(Step component, const ComponentFolders& folders);
    // Installs the component again through its install step, with the same
    // checks, lock and log lines as an install run, the step's completion or
    // failure included. The failure's message, or none when it succeeded.
    std::optional<QString> repairComponent(Step component, const ComponentFolders& folders);
    // Removes the component's own files and nothing else, crash-safely and
    // under the install's folder lock; logs what it does. False when nothing
    // of it was installed. Throws InstallerError, logged, on failure.
    bool removeComponent(Step component);
    bool removeComponent(Step component, const ComponentFolders& folders);
    // ---- Folders: bookmarks, user defaults, installed state. ----

    const QString& xpBookmarkKey() const { return m_xpBookmarkKey; }
    const QString& tpBookmarkKey() const { return m_tpBookmarkKey; }
    // Bookmarks and folder access; the installers start and stop access too.
    FolderBookmarks& folderBookmarks() { return m_folderBookmarks; }
    // The user defaults, opened afresh for each use.
    std::unique_ptr<QSettings> openSettings() const;
    // The file they are kept in; none where they are kept in no file.
    std::optional<QString> settingsFile() const;
    // Stores a bookmark of the folder under the key; logs the outcome.
    void saveBookmark(const QString& url, const QString& key);
    // The folder bookmarked under the key with access started, or none
    // (logged unless nothing is stored under the key).
    std::optional<QString> restoreBookmark(const QString& key);
    // Reads what is installed in the current folders on the calling thread,
    // any thread, and hands every field change to the main queue.
    void refreshInstalledStates();
    // What is installed in those folders, read on the calling thread; changes nothing.
    InstalledVersions readInstalledVersions(const ComponentFolders& folders);

Q_SIGNALS:
    void changed(InstallerModel::Field field);
    // An install run ended: every step done, a step failed, or the run was
    // stopped after a step. Emitted on the main thread once the run's last
    // line is in installer.log and its last field is set.
    void installEnded();

private:
    void detectMode(const QStringList& arguments);
    void applyModeDefaults();
    void setBundleVersion(std::optional<BundleVersion> version);
    void appendLogEntry(const QString& line);
    void endInstallRun();
    // The folder panel's answer; none when cancelled or when there is no panel.
    std::optional<QString> askForFolder(const QString& confirmText,
                                        const std::optional<QString>& chosenSoFar);

    // Installs the quarantine helper beside the plugins, runs it on target
    // (once more after a failure while marks remain) and removes it again.
    void runHelperOn(const QString& target, const QString& helperFolder);

    template <typename T> void assign(T& member, T value, Field field);
    void moveAlongSidebar(int offset);
    // Looks at the X-Plane folder now set: its note and version, and the
    // note's lines in the log.
    void examineXPlane();

    Step m_currentStep = Step::welcome;
    bool m_isBusy = false;
    std::optional<QString> m_error;
    double m_overallProgress = 0.0;
    QString m_stageLabel;
    QStringList m_log;
    bool m_doInstallXPPython = true;
    bool m_doInstallPI = true;
    bool m_doInstallTP = true;
    Mode m_mode = Mode::all;
    bool m_xplaneDetected = false;
    bool m_tpDetected = false;
    bool m_piPresent = false;
    std::optional<QString> m_installedXPPythonVersion;
    std::optional<QString> m_installedPI_Version;
    std::optional<QString> m_installedTP_Version;
    std::optional<QString> m_xplaneFolderNote;
    std::optional<QString> m_xplaneVersion;
    LoggerService& m_logger = LoggerService::shared();
    // The install run, main thread only: whether one is in progress and
    // whether it is to stop after its running step.
    bool m_installing = false;
    bool m_stopRequested = false;
    const QString m_xpBookmarkKey = QStringLiteral("xpRootBookmark");
    const QString m_tpBookmarkKey = QStringLiteral("tpPluginsBookmark");

    // Read by the install thread too.
    mutable std::mutex m_sharedMutex;
    std::optional<QString> m_xplanePath;
    std::optional<QString> m_touchPortalPlugins;
    std::optional<BundleVersion> m_bundleVersion;

    AppBundle m_bundle;
    std::unique_ptr<TaskQueues> m_queues;
    const std::optional<SigningTool> m_signingTool;

    // Folders: where their bookmarks are kept and how folders are asked for.
    QString m_settingsFile;
    std::unique_ptr<FolderPanel> m_folderPanel;
    FolderBookmarks m_folderBookmarks;
};
