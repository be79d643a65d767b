#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>

#include <stdexcept>

using namespace Qt::StringLiterals;

namespace {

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
    if (text.endsWith(u'\n'))
        text.chop(1);
    if (text.isEmpty())
        return {};
    return text.split(u'\n');
}

} // namespace

namespace {

// The environment that places a user's own folders under home: the
// application data folders of Windows too.
QList<std::pair<QString, QString>> homeEnvironment(const QString& home) {
    return {{u"HOME"_s, home},
            {u"XDG_CONFIG_HOME"_s, home + u"/.config"_s},
            {u"LOCALAPPDATA"_s, home + u"/AppData/Local"_s},
            {u"APPDATA"_s, home + u"/AppData/Roaming"_s}};
}

} // namespace

TestHome::TestHome() {
    if (!m_dir.isValid())
        throw std::runtime_error("cannot create a temporary home folder");
    for (const auto& [name, value] : homeEnvironment(m_dir.path())) {
        m_oldEnvironment.append({name, qgetenv(name.toLatin1().constData())});
        qputenv(name.toLatin1().constData(), value.toUtf8());
    }
}

TestHome::~TestHome() {
    for (const auto& [name, value] : std::as_const(m_oldEnvironment))
        qputenv(name.toLatin1().constData(), value);
}

QString TestHome::logFile() const {
    return logFolderUnder(path()) + u"/installer.log"_s;
}

QString logFolderUnder(const QString& home) {
#ifdef _WIN32
    return home + u"/AppData/Local/Quorvin/Logs"_s;
#else
    return home + u"/Library/Logs/Quorvin"_s;
#endif
}

QStringList TestHome::logFileLines() const {
    return fileLines(logFile());
}

QStringList TestHome::logMessages() const {
    return logMessagesUnder(path());
}

QStringList logMessagesUnder(const QString& home) {
    return logMessagesIn(logFolderUnder(home) + u"/installer.log"_s);
}

QStringList logMessagesIn(const QString& logFile) {
    QStringList messages;
    for (QString line : fileLines(logFile))
        messages.append(line.remove(logStamp()));
    return messages;
}

BundleFixture::BundleFixture() {
    if (!m_dir.isValid())
        throw std::runtime_error("cannot create a temporary bundle folder");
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

void writeFile(const QString& path, const QByteArray& content) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(content) != content.size())
        throw std::runtime_error("cannot write test file " + path.toStdString());
}

QByteArray readFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

QStringList ProgramRun::logged() const {
    QStringList lines;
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

ProgramRun runProgram(const QStringList& arguments, const QString& home) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (!home.isEmpty())
        for (const auto& [name, value] : homeEnvironment(home))
            environment.insert(name, value);
    for (const QString& name : {u"DISPLAY"_s, u"WAYLAND_DISPLAY"_s, u"QT_QPA_PLATFORM"_s})
        environment.remove(name);

    QProcess process;
    process.setProcessEnvironment(environment);
    process.setProgram(qEnvironmentVariable("QUORVIN_BUNDLE_DIR") + u"/quorvin"_s);
    process.setArguments(arguments);
    process.start();
    ProgramRun run;
    if (!process.waitForFinished(120000))
        return run;
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}
