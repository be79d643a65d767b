#pragma once

#include <QString>

struct CommandLine;

// `quorvin --install`: creates the model as the program does, without a
// window, finds the folders again as "Rescan" does, takes the given folders
// as choices in the folder panel, installs the selected components and
// prints what is installed. Needs a QCoreApplication; returns the exit
// status: 0 when every step succeeded, 1 when one failed, 2 on a usage error,
// 128 + N when signal N (SIGINT, SIGTERM) stopped the run after its running
// step, before every step had run.
int runInstallCommand(const CommandLine& command, const QString& programName);
