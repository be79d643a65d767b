#include "FileOps.h"
#include "InstallerModel.h"
#include "platform/ItemStatus.h"
#include "platform/PathBytes.h"

#include <QFile>
#include <QSettings>
#include <QVariant>

using namespace Qt::StringLiterals;

std::optional<QString> InstallerModel::settingsFile() const {
    if (!m_settingsFile.isEmpty())
        return m_settingsFile;
    return nativeSettingsFile();
}

std::unique_ptr<QSettings> InstallerModel::openSettings() const {
    if (m_settingsFile.isEmpty())
        return std::make_unique<QSettings>(u"Quorvin"_s, u"Quorvin"_s);
    return std::make_unique<QSettings>(m_settingsFile, QSettings::IniFormat);
}

std::optional<QString> InstallerModel::askForFolder(const QString& confirmText,
                                                    const std::optional<QString>& chosenSoFar) {
    if (!m_folderPanel)
        return std::nullopt;
    return m_folderPanel->chooseFolder(confirmText, chosenSoFar);
}

void InstallerModel::pickXPlane() {
    const std::optional<QString> url = askForFolder(FolderPanel::xplaneConfirmText, xplanePath());
    if (!url)
        return;
    // A folder from the panel is used without starting access; the stop for
    // the folder it replaces is issued all the same.
    if (const std::optional<QString> previous = xplanePath())
        m_folderBookmarks.stopAccess(*previous);
    setXplanePath(url);
    setXplaneDetected(true);
    examineXPlane();
    saveBookmark(*url, m_xpBookmarkKey);
}

void InstallerModel::pickTP() {
    const std::optional<QString> url =
        askForFolder(FolderPanel::touchPortalConfirmText, touchPortalPlugins());
    if (!url)
        return;
    if (const std::optional<QString> previous = touchPortalPlugins())
        m_folderBookmarks.stopAccess(*previous);
    setTouchPortalPlugins(url);
    setTpDetected(true);
    saveBookmark(*url, m_tpBookmarkKey);
}

namespace {

// Whether what has the settings file's name may be read: missing, or a
// regular file. Anything else (a pipe, a device, a link to one, a folder)
// would make reading it wait for ever, never end, or fail; it is never read.
bool settingsFileReadable(const std::optional<QString>& file, ItemStatus* status) {
    if (!file)
        return true;
    const QByteArray path = pathBytes(*file);
    *status = targetStatus(path.constData());
    return status->error != 0 || status->type == ItemType::file;
}

} // namespace

void InstallerModel::saveBookmark(const QString& url, const QString& key) {
    QString error;
    if (const std::optional<QByteArray> data = m_folderBookmarks.create(url, &error)) {
        const std::optional<QString> file = settingsFile();
        ItemStatus status;
        // Something else under the file's name goes, so that a settings file
        // can take its place: a link itself, never what it leads to. A folder
        // stays, and the save then fails.
        if (!settingsFileReadable(file, &status) && status.type != ItemType::folder &&
            QFile::remove(*file))
            logLine(u"\u2022 Replaced %1, which was not a regular file"_s.arg(shownPath(*file)));
        const std::unique_ptr<QSettings> settings = openSettings();
        bool saved = false;
        if (settings->format() == QSettings::NativeFormat && !nativeSettingsAreAFile()) {
            settings->setValue(key, *data);
            settings->sync();
            saved = settings->status() == QSettings::NoError;
        } else {
            // An atomic save writes a new file and renames it over the old one,
            // so a kept write always leaves another file at the path. status()
            // cannot tell: it keeps its first error, and a damaged file, which
            // is still rewritten, reads as FormatError whether the write then
            // failed or not.
            settings->setAtomicSyncRequired(true);
            const std::optional<ItemIdentity> before = itemIdentity(settings->fileName());
            settings->setValue(key, *data);
            settings->sync();
            const std::optional<ItemIdentity> after = itemIdentity(settings->fileName());
            saved = settings->status() != QSettings::AccessError && after && after != before;
        }
        if (saved) {
            logLine(u"Saved bookmark for %1: %2"_s.arg(key, shownPath(url)));
            return;
        }
        error =
            u"The settings file %1 could not be written."_s.arg(shownPath(settings->fileName()));
    }
    logLine(u"Failed to save bookmark for %1: %2"_s.arg(key, error));
}

std::optional<QString> InstallerModel::restoreBookmark(const QString& key) {
    const std::optional<QString> file = settingsFile();
    ItemStatus status;
    if (!settingsFileReadable(file, &status)) {
        logLine(u"\u26A0\uFE0F Skipped the settings file %1: it is not a regular file"_s.arg(
            shownPath(*file)));
        return std::nullopt;
    }
    const QVariant stored = openSettings()->value(key);
    if (!stored.isValid())
        return std::nullopt;

    QString error;
    std::optional<FolderBookmarks::Resolved> resolved;
    if (stored.typeId() == QMetaType::QByteArray)
        resolved = m_folderBookmarks.resolve(stored.toByteArray(), &error);
    else
        error = u"The stored value is not bookmark data."_s;
    if (!resolved) {
        // The stored value stays: a folder that comes back is found again.
        logLine(u"Failed to restore bookmark %1: %2"_s.arg(key, error));
        return std::nullopt;
    }

    // A stale bookmark (another folder now at that path) is used as it
    // resolves and is not renewed.
    if (!m_folderBookmarks.startAccess(resolved->path)) {
        logLine(u"Failed to start security scope for %1"_s.arg(key));
        return std::nullopt;
    }
    logLine(u"Restored bookmark %1: %2"_s.arg(key, shownPath(resolved->path)));
    return resolved->path;
}
