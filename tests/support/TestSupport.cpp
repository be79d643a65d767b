/*
 * Gives tests a private home and application bundle and runs the built program against them.
 * TestHome sets the home variables and, through useProgramSettingsOf, the program's settings. On
 * Windows those settings sit in one shared registry key. A static RegistryOwner records which
 * home's file was loaded last and writes changed registry values back to that file before loading
 * another. runProgram starts the program with the home's variables, waits for it and restores the
 * test home's settings. ProgramRun splits the output into timestamped log entries and the report
 * after them.
 */
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>

#include <stdexcept>

using namespace Qt::StringLiterals;

namespace {

// Matches a "[YYYY-MM-DDTHH:MM:SSZ] " prefix, at the start of a line only.
const QRegularExpression& logStamp() {
    static const QRegularExpression stamp(u"^\\[\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ\\] "_s);
    return stamp;
}

// The lines of a text file without the last line feed; empty when missing.
QStringList fileLines(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QString text = QString::fromUtf8(file.readAll());
    // Only one trailing line feed is dropped, so "a\n\n" gives {"a", ""}; an empty file gives no
    // lines rather than one empty line.
    if (text.endsWith(u'\n'))
        text.chop(1);
    if (text.isEmpty())
        return {};
    return text.split(u'\n');
}

#ifdef _WIN32
// The registry keys of QSettings("Quorvin", "Quorvin") and of its organization.
const QString programKey = u"HKEY_CURRENT_USER\\Software\\Quorvin\\Quorvin"_s;
const QString organizationKey = u"HKEY_CURRENT_USER\\Software\\Quorvin"_s;

using SettingsValues = QMap<QString, QVariant>;

// Collects every key, including nested ones as "group/key", into a map that compares by value.
SettingsValues valuesIn(const QSettings& settings) {
    SettingsValues values;
    for (const QString& key : settings.allKeys())
        values.insert(key, settings.value(key));
    return values;
}

// Whose settings the registry holds now, and what was loaded into it then.
struct RegistryOwner {
    std::optional<QString> home;
    SettingsValues loaded;
};

// One owner for the whole process; it starts with no home, so the first call never writes back.
RegistryOwner& registryOwner() {
    static RegistryOwner owner;
    return owner;
}
#endif

} // namespace

QString settingsFileIn(const QString& home) {
    return home + u"/.config/Quorvin/Quorvin.conf"_s;
}

QString xplaneInstallListUnder(const QString& home) {
#ifdef _WIN32
    return home + u"/AppData/Local/x-plane_install_12.txt"_s;
#else
    return home + u"/.x-plane/x-plane_install_12.txt"_s;
#endif
}

QString usualTouchPortalPluginsUnder(const QString& home) {
#ifdef _WIN32
    return home + u"/AppData/Roaming/TouchPortal/plugins"_s;
#else
    return home + u"/Documents/TouchPortal/plugins"_s;
#endif
}

void useProgramSettingsOf(const QString& home) {
#ifdef _WIN32
    RegistryOwner& owner = registryOwner();
    // Same home as last time: the registry already holds its settings.
    if (owner.home == home)
        return;
    // Writes back only when the previous home still exists and the registry differs from what was
    // loaded, so a run that changed nothing leaves that file untouched.
    if (owner.home && QFileInfo::exists(*owner.home)) {
        const SettingsValues now = valuesIn(QSettings(programKey, QSettings::NativeFormat));
        if (now != owner.loaded) {
            QSettings file(settingsFileIn(*owner.home), QSettings::IniFormat);
            // The file is cleared first, so keys the run removed from the registry disappear from
            // the file too.
            file.clear();
            for (auto it = now.cbegin(); it != now.cend(); ++it)
                file.setValue(it.key(), it.value());
        }
    }
    // Whatever an earlier test program left in the registry goes as well.
    QSettings(organizationKey, QSettings::NativeFormat).clear();
    // The loaded values are remembered so later changes can be detected; a missing file gives an
    // empty map and therefore an empty registry key.
    owner.loaded = valuesIn(QSettings(settingsFileIn(home), QSettings::IniFormat));
    QSettings registry(programKey, QSettings::NativeFormat);
    for (auto it = owner.loaded.cbegin(); it != owner.loaded.cend(); ++it)
        registry.setValue(it.key(), it.value());
    owner.home = home;
#else
    // Each home has its settings file already.
    Q_UNUSED(home);
#endif
}

QList<std::pair<QString, QString>> homeVariables(const QString& home) {
    // XDG_STATE_HOME points where logsFolderUnder looks outside Windows: home + "/.local/state".
    QList<std::pair<QString, QString>> variables{{u"HOME"_s, home},
                                                 {u"XDG_CONFIG_HOME"_s, home + u"/.config"_s},
                                                 {u"XDG_STATE_HOME"_s, home + u"/.local/state"_s}};
#ifdef _WIN32
    // Windows finds the user's folders through these.
    variables.append({{u"USERPROFILE"_s, QDir::toNativeSeparators(home)},
                      {u"APPDATA"_s, QDir::toNativeSeparators(home + u"/AppData/Roaming"_s)},
                      {u"LOCALAPPDATA"_s, QDir::toNativeSeparators(home + u"/AppData/Local"_s)}});
#endif
    return variables;
}

QString logsFolderUnder(const QString& home) {
#ifdef _WIN32
    return home + u"/AppData/Local/Quorvin/Logs"_s;
#else
    return home + u"/.local/state/Quorvin"_s;
#endif
}

TestHome::TestHome() {
    if (!m_dir.isValid())
        throw std::runtime_error("cannot create a temporary home folder");
    // Each previous value is saved before the variable is set. qgetenv gives an empty array for an
    // unset variable, so the destructor sets it to empty rather than unsetting it.
    for (const auto& [name, value] : homeVariables(m_dir.path())) {
        const QByteArray key = name.toLocal8Bit();
        m_oldValues.append({key, qgetenv(key.constData())});
        qputenv(key.constData(), value.toLocal8Bit());
    }
    // Settings are switched after the variables, so a later runProgram without a home reads this
    // folder as HOME.
    useProgramSettingsOf(m_dir.path());
}

TestHome::~TestHome() {
    for (const auto& [key, value] : m_oldValues)
        qputenv(key.constData(), value);
    // HOME is read after the restore, so the settings go back to the home the process had before.
    useProgramSettingsOf(qEnvironmentVariable("HOME"));
}

QString TestHome::logFile() const {
    return logsFolderUnder(path()) + u"/installer.log"_s;
}

QStringList TestHome::logFileLines() const {
    return fileLines(logFile());
}

QStringList TestHome::logMessages() const {
    return logMessagesUnder(path());
}

QStringList logMessagesUnder(const QString& home) {
    return logMessagesIn(logsFolderUnder(home) + u"/installer.log"_s);
}

QStringList logMessagesIn(const QString& logFile) {
    QStringList messages;
    // Each line loses its stamp; a line without one is kept whole.
    for (QString line : fileLines(logFile))
        messages.append(line.remove(logStamp()));
    return messages;
}

BundleFixture::BundleFixture() {
    if (!m_dir.isValid())
        throw std::runtime_error("cannot create a temporary bundle folder");
    // resources/ exists from construction, so a resource written later only needs its own
    // subfolders.
    QDir().mkpath(resourcesPath());
}

AppBundle BundleFixture::bundle(const QString& name) const {
    return AppBundle{bundlePath(), name};
}

void BundleFixture::writeResource(const QString& relativePath, const QByteArray& content) const {
    writeFile(resourcesPath() + u'/' + relativePath, content);
}

void BundleFixture::writeVersionJson(const QByteArray& content) const {
    writeResource(u"version.json"_s, content);
}

QByteArray BundleFixture::defaultVersionJson() {
    return R"({"xplane_plugin": "4.3.0", "pi_plugin": "1.2.0", "touchportal_plugin": "1.1.0"})";
}

ModelUnderTest makeModel(const AppBundle& bundle, const QStringList& arguments) {
    auto queues = std::make_unique<ThreadTaskQueues>();
    ModelUnderTest result;
    result.queues = queues.get();
    InstallerEnvironment environment;
    environment.arguments = arguments;
    environment.bundle = bundle;
    environment.queues = std::move(queues);
    result.model = std::make_unique<InstallerModel>(std::move(environment));
    return result;
}

QString shown(const QString& path) {
    return QDir::toNativeSeparators(path);
}

void writeFile(const QString& path, const QByteArray& content) {
    // Parent folders are created first. A failed open or a short write throws, so a test fails at
    // the write itself.
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(content) != content.size())
        throw std::runtime_error("cannot write test file " + path.toStdString());
}

QByteArray readFile(const QString& path) {
    QFile file(path);
    // A file that cannot be opened reads as empty, the same as an empty file.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

QStringList ProgramRun::logged() const {
    QStringList lines;
    // Collection stops at the first line without a stamp, and report() drops exactly that leading
    // run. Example: "[s] a\n[s] b\nDone\n[s] c" gives logged {a, b} and report {"Done", "[s] c"}.
    for (QString line : out.split(u'\n', Qt::SkipEmptyParts)) {
        if (!line.contains(logStamp()))
            break;
        lines.append(line.remove(logStamp()));
    }
    return lines;
}

QStringList ProgramRun::report() const {
    QStringList lines = out.split(u'\n', Qt::SkipEmptyParts);
    while (!lines.isEmpty() && lines.first().contains(logStamp()))
        lines.removeFirst();
    return lines;
}

QString programText(const QByteArray& output) {
    QString text = QString::fromUtf8(output);
#ifdef _WIN32
    // After this, splitting on '\n' leaves no '\r' at line ends.
    text.replace(u"\r\n"_s, u"\n"_s);
#endif
    return text;
}

QString programInBundle() {
#ifdef _WIN32
    return qEnvironmentVariable("QUORVIN_BUNDLE_DIR") + u"/quorvin.exe"_s;
#else
    return qEnvironmentVariable("QUORVIN_BUNDLE_DIR") + u"/quorvin"_s;
#endif
}

ProgramRun runProgram(const QStringList& arguments, const QString& home, const QString& program) {
    // The test's own HOME is read before anything changes, so settings can be returned to it
    // afterwards.
    const QString testHome = qEnvironmentVariable("HOME");
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (!home.isEmpty()) {
        for (const auto& [name, value] : homeVariables(home))
            environment.insert(name, value);
    }
    // The registry must hold the run's settings before the program starts.
    useProgramSettingsOf(home.isEmpty() ? testHome : home);
    // Display and platform variables are removed so the program starts without a display.
    for (const QString& name : {u"DISPLAY"_s, u"WAYLAND_DISPLAY"_s, u"QT_QPA_PLATFORM"_s})
        environment.remove(name);

    QProcess process;
    process.setProcessEnvironment(environment);
    process.setProgram(program.isEmpty() ? programInBundle() : program);
    process.setArguments(arguments);
    process.start();
    ProgramRun run;
    // Waits up to 120 s. On a timeout nothing is read and exitCode stays -1; a crash also gives
    // -1, but its output is still read.
    if (process.waitForFinished(120000)) {
        run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        run.out = programText(process.readAllStandardOutput());
        run.err = programText(process.readAllStandardError());
    }
    // Runs whether or not the program finished, so the registry always returns to the test home's
    // settings.
    useProgramSettingsOf(testHome);
    return run;
}
