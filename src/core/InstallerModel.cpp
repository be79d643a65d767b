/*
 * Holds the installer's state and the setters that change it. Each setter stores the value and
 * emits changed with the field's tag, so the interface learns of every update. The paths and the
 * bundle version sit behind m_sharedMutex, because install tasks on the background queue read them
 * through the locked getters. The mode, taken from the arguments and the bundle name, sets the
 * default install flags. Those flags then decide the steps of a run and the sidebar.
 */
#include "InstallerModel.h"

#include <QCoreApplication>

using namespace Qt::StringLiterals;

InstallerEnvironment InstallerEnvironment::forProcess() {
    InstallerEnvironment environment;
    environment.arguments = QCoreApplication::arguments();
    environment.bundle = AppBundle::current();
    environment.queues = std::make_unique<QtTaskQueues>();
    return environment;
}

InstallerModel::InstallerModel(InstallerEnvironment environment, QObject* parent)
    : QObject(parent)
    , m_bundle(std::move(environment.bundle))
    , m_queues(std::move(environment.queues))
    , m_signingTool(std::move(environment.signingTool))
    , m_settingsFile(std::move(environment.settingsFile))
    , m_folderPanel(std::move(environment.folderPanel)) {
    // Every field already holds its initial value; nothing is logged while creating.
    m_logger.reset();
    // The mode must be detected before the defaults are applied, because applyModeDefaults reads
    // m_mode.
    detectMode(environment.arguments);
    applyModeDefaults();
    loadBundleVersion();
}

InstallerModel::~InstallerModel() {
    // Waits for the background tasks, which capture this, so none of them runs on a destroyed
    // model.
    m_queues->waitForBackground();
}

// Emits changed even when the new value equals the old one.
template <typename T> void InstallerModel::assign(T& member, T value, Field field) {
    member = std::move(value);
    Q_EMIT changed(field);
}

void InstallerModel::setCurrentStep(Step step) {
    assign(m_currentStep, step, Field::currentStep);
}

void InstallerModel::setIsBusy(bool busy) {
    assign(m_isBusy, busy, Field::isBusy);
}

void InstallerModel::setError(std::optional<QString> message) {
    assign(m_error, std::move(message), Field::error);
}

void InstallerModel::setOverallProgress(double progress) {
    assign(m_overallProgress, progress, Field::overallProgress);
}

void InstallerModel::setStageLabel(QString label) {
    assign(m_stageLabel, std::move(label), Field::stageLabel);
}

void InstallerModel::setLog(QStringList lines) {
    assign(m_log, std::move(lines), Field::log);
}

void InstallerModel::setDoInstallXPPython(bool on) {
    assign(m_doInstallXPPython, on, Field::doInstallXPPython);
}

void InstallerModel::setDoInstallPI(bool on) {
    assign(m_doInstallPI, on, Field::doInstallPI);
}

void InstallerModel::setDoInstallTP(bool on) {
    assign(m_doInstallTP, on, Field::doInstallTP);
}

void InstallerModel::setXplaneDetected(bool detected) {
    assign(m_xplaneDetected, detected, Field::xplaneDetected);
}

void InstallerModel::setTpDetected(bool detected) {
    assign(m_tpDetected, detected, Field::tpDetected);
}

void InstallerModel::setPiPresent(bool present) {
    assign(m_piPresent, present, Field::piPresent);
}

void InstallerModel::setInstalledXPPythonVersion(std::optional<QString> version) {
    assign(m_installedXPPythonVersion, std::move(version), Field::installedXPPythonVersion);
}

void InstallerModel::setInstalledPI_Version(std::optional<QString> version) {
    assign(m_installedPI_Version, std::move(version), Field::installedPI_Version);
}

void InstallerModel::setInstalledTP_Version(std::optional<QString> version) {
    assign(m_installedTP_Version, std::move(version), Field::installedTP_Version);
}

std::optional<QString> InstallerModel::xplanePath() const {
    std::lock_guard lock(m_sharedMutex);
    return m_xplanePath;
}

std::optional<QString> InstallerModel::touchPortalPlugins() const {
    std::lock_guard lock(m_sharedMutex);
    return m_touchPortalPlugins;
}

std::optional<BundleVersion> InstallerModel::bundleVersion() const {
    std::lock_guard lock(m_sharedMutex);
    return m_bundleVersion;
}

void InstallerModel::setXplaneFolderNote(std::optional<QString> note) {
    assign(m_xplaneFolderNote, std::move(note), Field::xplaneFolderNote);
}

void InstallerModel::setXplaneVersion(std::optional<QString> version) {
    assign(m_xplaneVersion, std::move(version), Field::xplaneVersion);
}

// The signal is emitted after the lock is released, so receivers run without it held.
void InstallerModel::setXplanePath(std::optional<QString> path) {
    {
        std::lock_guard lock(m_sharedMutex);
        m_xplanePath = std::move(path);
    }
    Q_EMIT changed(Field::xplanePath);
}

void InstallerModel::setTouchPortalPlugins(std::optional<QString> path) {
    {
        std::lock_guard lock(m_sharedMutex);
        m_touchPortalPlugins = std::move(path);
    }
    Q_EMIT changed(Field::touchPortalPlugins);
}

// Unlike the other setters, this one emits no changed signal.
void InstallerModel::setBundleVersion(std::optional<BundleVersion> version) {
    std::lock_guard lock(m_sharedMutex);
    m_bundleVersion = std::move(version);
}

// Matching ignores case, and an argument must equal a flag as a whole. For example, "--TP-ONLY"
// with the bundle name "XPPython3 Setup" gives xppython3Only, because the XPPython3 rule is
// checked first.
Mode InstallerModel::modeFor(const QStringList& arguments, const QString& programName) {
    QStringList lowered;
    lowered.reserve(arguments.size());
    for (const QString& argument : arguments)
        lowered.append(argument.toLower());
    const QString name = programName.toLower();

    // Earlier rules win: XPPython3 over Touch Portal over the plugin alone,
    // and within each pair the argument before the name.
    if (lowered.contains(u"--xppython3"_s) || name.contains(u"xppython3"_s))
        return Mode::xppython3Only;
    if (lowered.contains(u"--tp-only"_s) || name.contains(u"touch portal"_s))
        return Mode::tpOnly;
    if (lowered.contains(u"--pi-only"_s) || name.contains(u"vantelo plugin"_s))
        return Mode::piOnly;
    return Mode::all;
}

void InstallerModel::detectMode(const QStringList& arguments) {
    m_mode = modeFor(arguments, m_bundle.name);
}

// Resets all three install flags to the mode's defaults, replacing any earlier choice.
void InstallerModel::setMode(Mode mode) {
    m_mode = mode;
    applyModeDefaults();
}

void InstallerModel::applyModeDefaults() {
    setDoInstallXPPython(m_mode == Mode::all || m_mode == Mode::xppython3Only);
    setDoInstallPI(m_mode == Mode::all || m_mode == Mode::piOnly);
    setDoInstallTP(m_mode == Mode::all || m_mode == Mode::tpOnly);
}

QList<Step> InstallerModel::installSteps() const {
    // The order is fixed: XPPython3, the plugin, then Touch Portal, whatever order the flags were
    // set in.
    QList<Step> steps;
    if (m_doInstallXPPython)
        steps.append(Step::installXPPython);
    if (m_doInstallPI)
        steps.append(Step::installPI);
    if (m_doInstallTP)
        steps.append(Step::installTP);
    return steps;
}

QList<Step> InstallerModel::sidebarSteps() const {
    // With all three flags on, the sidebar has seven entries: welcome, choosePaths, review, the
    // three installs and done.
    QList<Step> steps{Step::welcome, Step::choosePaths, Step::review};
    steps.append(installSteps());
    steps.append(Step::done);
    return steps;
}

void InstallerModel::moveAlongSidebar(int offset) {
    const QList<Step> steps = sidebarSteps();
    const qsizetype position = steps.indexOf(m_currentStep);
    // When the current step is not in the sidebar (an install step whose flag was turned off),
    // next and back do nothing.
    if (position < 0)
        return;
    // Clamped at both ends: back on welcome stays on welcome, and next on done stays on done.
    const qsizetype target = std::clamp<qsizetype>(position + offset, 0, steps.size() - 1);
    setCurrentStep(steps.at(target));
}

void InstallerModel::next() {
    moveAlongSidebar(+1);
}

void InstallerModel::back() {
    moveAlongSidebar(-1);
}

void InstallerModel::appendLogEntry(const QString& line) {
    // Appends in place, unlike setLog, which replaces the whole list.
    m_log.append(line);
    Q_EMIT changed(Field::log);
}

void InstallerModel::logLine(const QString& line) {
    // The screen's copy is appended later, on the main queue, so logLine can be called from
    // background tasks. m_logger gets the line at once, on the calling thread.
    m_queues->postMain([this, line] { appendLogEntry(line); });
    m_logger.append(line);
}
