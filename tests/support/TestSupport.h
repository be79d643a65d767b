#pragma once

#include "core/InstallerModel.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>
#include <utility>

// The environment that points a program at the home folder home: HOME and
// XDG_CONFIG_HOME, and on Windows the profile and application data folders.
QList<std::pair<QString, QString>> homeVariables(const QString& home);

// Where the installer's log files lie under the home folder home.
QString logsFolderUnder(const QString& home);

// Where the program keeps its user defaults under a home folder: the file of
// QSettings("Quorvin", "Quorvin"). On Windows, where the program keeps them in
// the registry, useProgramSettingsOf() carries this file there and back.
QString settingsFileIn(const QString& home);

// Where X-Plane lists the folders it is installed in, under a home folder.
QString xplaneInstallListUnder(const QString& home);
// Where Touch Portal keeps its plugins by default, under a home folder.
QString usualTouchPortalPluginsUnder(const QString& home);

// Gives the program the settings of the home folder home, as on Linux, where
// each home has its own settings file. Windows keeps them in the registry,
// which every run of the program shares: the registry's settings go back into
// the previous home's settings file (when a run changed them and that home
// still exists), and home's settings file is loaded in their place. runProgram()
// and TestHome call this; a test that starts the program by itself calls it
// with the home it gives the program.
void useProgramSettingsOf(const QString& home);

// A home folder of the test's own: the variables of homeVariables() and the
// program's settings (useProgramSettingsOf()) point into a fresh temporary
// folder for the object's lifetime, so nothing touches a real home.
class TestHome {
public:
    TestHome();
    ~TestHome();
    TestHome(const TestHome&) = delete;
    TestHome& operator=(const TestHome&) = delete;

    QString path() const { return m_dir.path(); }
    QString logFile() const;
    // The lines of installer.log; empty when the file is missing.
    QStringList logFileLines() const;
    // installer.log's entries without their "[timestamp] " prefix.
    QStringList logMessages() const;

private:
    QTemporaryDir m_dir;
    QList<std::pair<QByteArray, QByteArray>> m_oldValues;
};

// An application bundle in a temporary folder, with a resources/ folder that
// tests fill as they need.
class BundleFixture {
public:
    BundleFixture();

    QString bundlePath() const { return m_dir.path(); }
    QString resourcesPath() const { return m_dir.path() + QStringLiteral("/resources"); }
    AppBundle bundle(const QString& name = QStringLiteral("quorvin")) const;

    // Writes a file below resources/, creating its folders.
    void writeResource(const QString& relativePath, const QByteArray& content) const;
    void writeVersionJson(const QByteArray& content = defaultVersionJson()) const;
    static QByteArray defaultVersionJson();

private:
    QTemporaryDir m_dir;
};

// A model on ThreadTaskQueues, whose main queue the test runs task by task.
struct ModelUnderTest {
    ThreadTaskQueues* queues = nullptr; // owned by the model
    std::unique_ptr<InstallerModel> model;

    InstallerModel* operator->() const { return model.get(); }
    InstallerModel& operator*() const { return *model; }
};

ModelUnderTest makeModel(const AppBundle& bundle,
                         const QStringList& arguments = {QStringLiteral("/opt/quorvin/quorvin")});

// installer.log's entries under a home folder, without their timestamps.
QStringList logMessagesUnder(const QString& home);
// A log file's entries, without their timestamps.
QStringList logMessagesIn(const QString& logFile);

// A run of the built program (the bundle's quorvin) without a display.
struct ProgramRun {
    int exitCode = -1; // -1 when it crashed or did not finish
    QString out;
    QString err;
    // Standard output's log entries without their timestamps, and the lines after them.
    QStringList logged() const;
    QStringList report() const;
};
// What a program wrote, as text with '\n' line ends: a Windows program's
// standard streams are in text mode and end their lines with "\r\n".
QString programText(const QByteArray& output);

// The built program: quorvin, or quorvin.exe on Windows, in QUORVIN_BUNDLE_DIR.
QString programInBundle();
// home: the home folder (homeVariables()) the program sees; empty keeps the test's.
// program: another name for the built program (a link to it); empty runs it as built.
ProgramRun runProgram(const QStringList& arguments, const QString& home = QString(),
                      const QString& program = QString());

// A path as the installer shows it in its messages, its log and its window:
// with backslashes on Windows.
QString shown(const QString& path);

void writeFile(const QString& path, const QByteArray& content);
QByteArray readFile(const QString& path);

// Runs the test class with the process's home redirected before anything
// (QCoreApplication included) can look at it.
#define QUORVIN_TEST_MAIN(TestClass)                                                               \
    int main(int argc, char** argv) {                                                              \
        TestHome home;                                                                             \
        QCoreApplication app(argc, argv);                                                          \
        TestClass test;                                                                            \
        return QTest::qExec(&test, argc, argv);                                                    \
    }
