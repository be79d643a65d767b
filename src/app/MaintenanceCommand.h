#pragma once

#include <QString>

struct CommandLine;

// `quorvin --verify`: compares the selected components (all three, or the one
// a mode option picks) with the bundle, logging every finding and a summary
// line each, then prints the summary lines. Returns 0 when every selected
// component is installed and matches, 1 when any is missing or differs, 2 on
// a usage error. Needs a QCoreApplication.
int runVerifyCommand(const CommandLine& command, const QString& programName);

// `quorvin --repair`: verifies as --verify does, installs again through the
// install steps every selected component that is there but differs, verifies
// those again and prints the summary lines. Returns 0 when every selected
// component matches afterwards, 1 when any is missing or still differs, or
// when a step failed (its message last on standard error), 2 on a usage
// error. Needs a QCoreApplication.
int runRepairCommand(const CommandLine& command, const QString& programName);

// `quorvin --uninstall`: removes the Vantelo X-Plane and Touch Portal plugins,
// or the one component a mode option picks, then prints what is installed.
// Returns 0 when removed or when nothing was installed, 1 on a failure (its
// message last on standard error), 2 on a usage error. Needs a QCoreApplication.
int runUninstallCommand(const CommandLine& command, const QString& programName);
