/*
 * Finds the user's application data folders. A non-empty environment variable takes precedence
 * over the shell's known-folder record.
 */
#include "KnownFolders.h"

#include <QDir>

#include <windows.h>

#include <knownfolders.h>
#include <shlobj.h>

namespace {

QString knownFolder(const char* variable, REFKNOWNFOLDERID id) {
    const QString fromEnvironment = qEnvironmentVariable(variable);
    if (!fromEnvironment.isEmpty())
        return QDir::fromNativeSeparators(fromEnvironment);
    PWSTR path = nullptr;
    QString folder;
    if (SUCCEEDED(::SHGetKnownFolderPath(id, KF_FLAG_DEFAULT, nullptr, &path)))
        folder = QDir::fromNativeSeparators(QString::fromWCharArray(path));
    ::CoTaskMemFree(path);
    return folder;
}

} // namespace

QString localAppDataPath() {
    return knownFolder("LOCALAPPDATA", FOLDERID_LocalAppData);
}

QString roamingAppDataPath() {
    return knownFolder("APPDATA", FOLDERID_RoamingAppData);
}
