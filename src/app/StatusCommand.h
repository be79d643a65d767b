#pragma once

#include <QString>

class InstallerModel;

// Runs the detection as "Rescan" does and returns once the main queue has
// applied its results. Needs the program's event-loop queues.
void detectAndWait(InstallerModel& model);

// The status block's rows, then the two folders, one line each.
QString statusReport(const InstallerModel& model);

// `quorvin --status`: creates the model as the program does, without a
// window, detects, prints the report after the logged lines. Needs a
// QCoreApplication; returns the exit status.
int runStatusCommand();
