/*
 * Checks how command-line arguments are parsed into an action. By running the built program, it
 * also checks the --version and --help output, usage errors and the bundle files shipped. The
 * parse rows fix the precedence: help wins over status, and an unknown option alone still opens
 * the window, while the same option next to --status or --install is a usage error.
 */
#include "TestSupport.h"

#include "app/CommandLine.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

using namespace Qt::StringLiterals;

// Lets the Action enum be a QTest data column.
Q_DECLARE_METATYPE(CommandLine::Action)

class TestCommandLine : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void parse_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<CommandLine::Action>("action");

        using A = CommandLine::Action;
        QTest::newRow("nothing") << QStringList{} << A::openWindow;
        QTest::newRow("mode option") << QStringList{u"--tp-only"_s} << A::openWindow;
        // Mode options match regardless of case.
        QTest::newRow("mode option in capitals") << QStringList{u"--XPPYTHON3"_s} << A::openWindow;
        // Qt's own platform option and its value are passed through to the window.
        QTest::newRow("Qt's own option")
            << QStringList{u"-platform"_s, u"offscreen"_s} << A::openWindow;
        QTest::newRow("help") << QStringList{u"--help"_s} << A::help;
        QTest::newRow("short help") << QStringList{u"-h"_s} << A::help;
        QTest::newRow("version after a mode")
            << QStringList{u"--pi-only"_s, u"--version"_s} << A::version;
        QTest::newRow("status") << QStringList{u"--status"_s} << A::status;
        QTest::newRow("status with a mode option")
            << QStringList{u"--tp-only"_s, u"--status"_s} << A::status;
        QTest::newRow("help after status") << QStringList{u"--status"_s, u"--help"_s} << A::help;
        QTest::newRow("unknown after status")
            << QStringList{u"--status"_s, u"--frobnicate"_s} << A::usageError;
        QTest::newRow("unknown before install")
            << QStringList{u"--frobnicate"_s, u"--install"_s} << A::usageError;
        QTest::newRow("unknown, for the window") << QStringList{u"--frobnicate"_s} << A::openWindow;
        // A mode given a value is not a usage error either.
        QTest::newRow("mode with a value, for the window")
            << QStringList{u"--tp-only=1"_s} << A::openWindow;
    }

    void parse() {
        QFETCH(QStringList, arguments);
        QFETCH(CommandLine::Action, action);
        // The program name is prepended, as argv[0] would be.
        const CommandLine command = CommandLine::parse(QStringList{u"quorvin"_s} + arguments);
        QCOMPARE(command.action, action);
        // An error text exists exactly when the action is usageError.
        QCOMPARE(command.error.isEmpty(), action != CommandLine::Action::usageError);
    }

    void programLaysOutItsBundle() {
        // QUORVIN_BUNDLE_DIR must name the built bundle; each listed file must exist under its
        // resources folder.
        const QString resources = qEnvironmentVariable("QUORVIN_BUNDLE_DIR") + u"/resources/"_s;
        for (const QString& item :
             {u"version.json"_s, u"xppython3/XPPython3"_s, u"PI_C172TouchPortal.py"_s,
              u"aircraft_capabilities.json"_s, u"tp-plugin/entry.tp"_s, u"tp-plugin/launcher.py"_s,
              u"tp-plugin/tp-xplane-cessna-plugin-macos"_s, u"colors.json"_s, u"AppIcon.png"_s})
            QVERIFY2(QFileInfo::exists(resources + item), qPrintable(item));
#ifndef _WIN32 // Windows runs a file by its name's extension, not a mode bit
        QVERIFY(QFileInfo(resources + u"tp-plugin/tp-xplane-cessna-plugin-macos"_s).isExecutable());
#endif
    }

    void versionNamesTheBundledComponents() {
        const QJsonObject bundled =
            QJsonDocument::fromJson(
                readFile(qEnvironmentVariable("QUORVIN_BUNDLE_DIR") + u"/resources/version.json"_s))
                .object();
        QVERIFY(!bundled.isEmpty());
        const ProgramRun run = runProgram({u"--version"_s});
        QCOMPARE(run.exitCode, 0);
        // The output ends in a newline, so splitting yields a final empty string.
        QCOMPARE(run.out.split(u'\n'),
                 (QStringList{u"Quorvin " QUORVIN_VERSION ""_s,
                              u"XPPython3: "_s + bundled[u"xplane_plugin"].toString(),
                              u"Vantelo X\u2011Plane plugin: "_s + bundled[u"pi_plugin"].toString(),
                              u"Vantelo Touch Portal plugin: "_s +
                                  bundled[u"touchportal_plugin"].toString(),
                              QString()}));
    }

    void helpAndUsageErrors() {
        const ProgramRun help = runProgram({u"--help"_s});
        QCOMPARE(help.exitCode, 0);
        QVERIFY(help.out.startsWith(u"Usage: quorvin"_s));

        const ProgramRun wrong = runProgram({u"--status"_s, u"--frobnicate"_s});
        // Exit code 2 marks a usage error; the message goes to standard error and nothing goes to
        // standard output.
        QCOMPARE(wrong.exitCode, 2);
        QVERIFY(wrong.err.contains(u"unknown option --frobnicate"_s));
        QVERIFY(wrong.out.isEmpty());
    }
};

QUORVIN_TEST_MAIN(TestCommandLine)
#include "tst_commandline.moc"
