#pragma once

#include <QString>
#include <QStringList>

#include "core/Step.h"

#include <cstdio>
#include <optional>

// What the program was asked to do on its command line.
struct CommandLine {
    enum class Action {
        openWindow,
        help,
        version,
        status,
        install,
        verify,
        repair,
        uninstall,
        usageError,
    };

    Action action = Action::openWindow;
    QString error; // set for usageError
    // The folders given to --install, --verify, --repair or --uninstall, as given.
    std::optional<QString> xplaneFolder;
    std::optional<QString> touchPortalFolder;
    // The arguments without the folder options and their values: what the
    // model chooses its mode from, so that no folder name can select one.
    QStringList modelArguments;
    // The component the mode options alone pick (the program's file name
    // left out): what a removal follows.
    Mode optionMode = Mode::all;

    // arguments: all of them, the program path first.
    static CommandLine parse(const QStringList& arguments);
};

QString usageText(const QString& programName);

// "Quorvin 1.0.0" and the versions of the components in the bundle at bundlePath.
QString versionText(const QString& bundlePath);

// Writes text as UTF-8 to the stream, at once.
void print(std::FILE* stream, const QString& text);
