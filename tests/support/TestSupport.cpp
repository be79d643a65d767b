#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <stdexcept>

using namespace Qt::StringLiterals;

TestHome::TestHome()
    : m_oldHome(qgetenv("HOME"))
    , m_oldConfig(qgetenv("XDG_CONFIG_HOME")) {
    if (!m_dir.isValid())
        throw std::runtime_error("cannot create a temporary home folder");
    qputenv("HOME", QFile::encodeName(m_dir.path()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_dir.path() + u"/.config"_s));
}

TestHome::~TestHome() {
    qputenv("HOME", m_oldHome);
    qputenv("XDG_CONFIG_HOME", m_oldConfig);
}

QString TestHome::logFile() const {
    return path() + u"/Library/Logs/Quorvin/installer.log"_s;
}

QStringList TestHome::logFileLines() const {
    QFile file(logFile());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QString text = QString::fromUtf8(file.readAll());
    if (text.endsWith(u'\n'))
        text.chop(1);
    if (text.isEmpty())
        return {};
    return text.split(u'\n');
}

QStringList TestHome::logMessages() const {
    static const QRegularExpression stamp(u"^\\[\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ\\] "_s);
    QStringList messages;
    for (const QString& line : logFileLines()) {
        QString message = line;
        message.remove(stamp);
        messages.append(message);
    }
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
