#pragma once

#include <QString>

#include <memory>

class InstallerModel;
struct CommandLine;

// The model a headless command works on, created as the program creates it
// but without a window: the folders are found again as "Rescan" finds them,
// then the folders given on the command line are taken as choices in the
// folder panel (so the next run remembers them). None, once the usage error
// is printed, when a given folder does not exist or is not a folder; that is
// found before anything is touched, the log included. Needs a QCoreApplication.
std::unique_ptr<InstallerModel> makeCommandModel(const CommandLine& command,
                                                 const QString& programName);

// Prints "PROGRAM: error" on standard error; returns the usage-error status, 2.
int commandUsageError(const QString& programName, const QString& error);

// The same rule as the locations page's "Next": the folders that the chosen
// components need must be known. Prints the usage error and returns false
// when one is not.
bool requireFolders(const InstallerModel& model, const QString& programName, bool needsXPlane,
                    bool needsTouchPortal);
