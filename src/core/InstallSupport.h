#pragma once

#include "FileOps.h"

#include <QString>
#include <QStringList>

class InstallerModel;

// Creates a folder and every missing parent; an existing folder is fine.
// Throws InstallerError naming the folder and the system's reason.
void createFolderWithParents(const QString& path);

// folder + "/" + relative, without a doubled slash for the root folder.
QString childPath(const QString& folder, const QString& relative);

// Opens access to a folder for the life of the object and gives it up on
// every way out of the scope, thrown or not, when it was opened.
class ScopedFolderAccess {
public:
    ScopedFolderAccess(InstallerModel& model, QString folder);
    ~ScopedFolderAccess();
    ScopedFolderAccess(const ScopedFolderAccess&) = delete;
    ScopedFolderAccess& operator=(const ScopedFolderAccess&) = delete;

private:
    InstallerModel& m_model;
    QString m_folder;
    bool m_started;
};

// The platform folders of the bundled XPPython3 whose quarantine marks the
// installer clears, in the order it looks for them.
extern const QStringList xppython3PlatformFolders;
// The Touch Portal plugin's executables, which the installer makes runnable.
extern const QStringList touchPortalExecutableNames;

// Logs what the file layer reports as lines of the step: what it could not
// tidy up as warnings, interrupted work it finished as steps.
FileOpsLog logLeftoversOf(InstallerModel& model);

// Settles what a killed installation or removal left half done in folder,
// before anything there is read, so that what is read is one whole set. An
// installation at work there is left to finish its own; other problems are
// logged as warnings.
void finishInterruptedWork(InstallerModel& model, const QString& folder);
