#pragma once

#include <QString>
#include <QStringList>

// What the program was asked to do on its command line.
struct CommandLine {
    enum class Action {
        openWindow,
        help,
        version,
        status,
        usageError,
    };

    Action action = Action::openWindow;
    QString error; // set for usageError

    // arguments: all of them, the program path first.
    static CommandLine parse(const QStringList& arguments);
};

QString usageText(const QString& programName);

// "Quorvin 1.0.0" and the versions of the components in the bundle at bundlePath.
QString versionText(const QString& bundlePath);
