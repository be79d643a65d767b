#include "TestSupport.h"

#include "core/Logger.h"
#include "platform/RevealInFileManager.h"

#include <QDesktopServices>
#include <QDir>
#include <QGuiApplication>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTest>
#include <QUrl>

using namespace Qt::StringLiterals;

// "Open Logs Folder" against a real file manager: Thunar, started on demand
// by a private session bus, draws its window on a private X server. Nothing
// of the user's desktop is reached: the bus, the display and the home folder
// are the test's own.
class TestReveal : public QObject {
    Q_OBJECT

public:
    TestReveal(QString home, QString busSocket)
        : m_home(std::move(home))
        , m_busSocket(std::move(busSocket)) {}

public Q_SLOTS:
    // Stands in for the desktop's URL opener: reached only when the file
    // manager refused the call or did not answer.
    void openedWithoutFileManager(const QUrl& url) { m_fallbackUrls.append(url); }

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void fileManagerShowsTheLogsFolder();

private:
    QStringList windowTitles() const;

    QString m_home;
    QString m_busSocket;
    QString m_display;
    QProcess m_xServer;
    QProcess m_bus;
    QList<QUrl> m_fallbackUrls;
};

void TestReveal::initTestCase() {
    for (const QString& program : {u"Xvfb"_s, u"dbus-daemon"_s, u"Thunar"_s, u"xwininfo"_s}) {
        if (QStandardPaths::findExecutable(program).isEmpty())
            QSKIP(qPrintable(program + u" is not installed (scripts/setup installs it)"_s));
    }

    // Thunar titles its window with the folder's full path, so the test can
    // tell which folder it shows.
    writeFile(m_home + u"/.config/xfce4/xfconf/xfce-perchannel-xml/thunar.xml"_s,
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
              "<channel name=\"thunar\" version=\"1.0\">\n"
              "  <property name=\"misc-full-path-in-window-title\" type=\"bool\" "
              "value=\"true\"/>\n"
              "</channel>\n");

    // The X server picks a free display and writes its number to standard output.
    m_xServer.start(u"Xvfb"_s, {u"-displayfd"_s, u"1"_s, u"-nolisten"_s, u"tcp"_s});
    QVERIFY2(m_xServer.waitForStarted(), qPrintable(m_xServer.errorString()));
    QTRY_VERIFY_WITH_TIMEOUT(m_xServer.canReadLine(), 20000);
    m_display = u":"_s + QString::fromLatin1(m_xServer.readLine().trimmed());

    // Services the bus starts on demand inherit its environment: the display
    // and the test's home.
    QProcessEnvironment busEnvironment = QProcessEnvironment::systemEnvironment();
    busEnvironment.insert(u"DISPLAY"_s, m_display);
    m_bus.setProcessEnvironment(busEnvironment);
    m_bus.start(u"dbus-daemon"_s, {u"--session"_s, u"--nofork"_s, u"--print-address=1"_s,
                                   u"--address=unix:path="_s + m_busSocket});
    QVERIFY2(m_bus.waitForStarted(), qPrintable(m_bus.errorString()));
    QTRY_VERIFY_WITH_TIMEOUT(m_bus.canReadLine(), 20000); // listening once it prints its address
}

void TestReveal::cleanupTestCase() {
    // The file manager leaves with the bus it was started by.
    for (QProcess* process : {&m_bus, &m_xServer}) {
        if (process->state() == QProcess::NotRunning)
            continue;
        process->terminate();
        if (!process->waitForFinished(5000)) {
            process->kill();
            process->waitForFinished(5000);
        }
    }
}

QStringList TestReveal::windowTitles() const {
    QProcess list;
    list.start(u"xwininfo"_s, {u"-display"_s, m_display, u"-root"_s, u"-tree"_s});
    if (!list.waitForFinished(10000))
        return {};
    QStringList titles;
    const QStringList lines = QString::fromUtf8(list.readAllStandardOutput()).split(u'\n');
    for (const QString& line : lines) {
        const qsizetype open = line.indexOf(u'"');
        const qsizetype close = line.indexOf(u"\": "_s, open + 1);
        if (open >= 0 && close > open)
            titles.append(line.mid(open + 1, close - open - 1));
    }
    return titles;
}

void TestReveal::fileManagerShowsTheLogsFolder() {
    LoggerService::shared().reset();
    LoggerService::shared().append(u"\u2022 a line to show"_s);
    QDesktopServices::setUrlHandler(u"file"_s, this, "openedWithoutFileManager");
    const auto unsetHandler = qScopeGuard([] { QDesktopServices::unsetUrlHandler(u"file"_s); });

    revealInFileManager(LoggerService::logFilePath(), LoggerService::logFolderPath());

    const QString expectedTitle = LoggerService::logFolderPath() + u" - Thunar"_s;
    const auto fellBack = [this] {
        return (u"the file manager refused the call or did not answer; opened instead: "_s +
                m_fallbackUrls.value(0).toString())
            .toUtf8();
    };
    QTRY_VERIFY2_WITH_TIMEOUT(!m_fallbackUrls.isEmpty() || windowTitles().contains(expectedTitle),
                              qPrintable(u"no window titled \""_s + expectedTitle +
                                         u"\"; windows: "_s + windowTitles().join(u", "_s)),
                              30000);
    QVERIFY2(m_fallbackUrls.isEmpty(), fellBack().constData());
    // The call waits at most 3 s for its answer; an error or no answer opens
    // the folder without the file manager by then.
    QTest::qWait(3500);
    QVERIFY2(m_fallbackUrls.isEmpty(), fellBack().constData());
}

int main(int argc, char** argv) {
    TestHome home;
    // Every connection to a session bus goes to the test's own bus, started
    // in initTestCase: fixed before anything can connect to one.
    const QString busSocket = home.path() + u"/session-bus"_s;
    qputenv("DBUS_SESSION_BUS_ADDRESS", QFile::encodeName(u"unix:path="_s + busSocket));
    QGuiApplication app(argc, argv);
    TestReveal test(home.path(), busSocket);
    return QTest::qExec(&test, argc, argv);
}

#include "tst_reveal.moc"
