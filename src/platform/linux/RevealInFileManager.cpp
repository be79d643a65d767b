#include "core/Logger.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

using namespace Qt::StringLiterals;

// Asks the desktop's file manager to show the log file selected; when no file
// manager answers on the session bus, opens the log folder instead. Whether
// either worked is reported, so that the window can say when nothing did.
void LoggerService::revealInFinder(std::function<void(bool shown)> shown) const {
    const QUrl fileUrl = QUrl::fromLocalFile(logFilePath());
    const QUrl folderUrl = QUrl::fromLocalFile(logFolderPath());
    const auto openFolder = [folderUrl, shown] {
        const bool opened = QDesktopServices::openUrl(folderUrl);
        if (shown)
            shown(opened);
    };

    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        openFolder();
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        u"org.freedesktop.FileManager1"_s, u"/org/freedesktop/FileManager1"_s,
        u"org.freedesktop.FileManager1"_s, u"ShowItems"_s);
    call << QStringList{fileUrl.toString()} << QString();
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, 3000));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [openFolder, shown](QDBusPendingCallWatcher* finished) {
                         if (finished->isError())
                             openFolder();
                         else if (shown)
                             shown(true);
                         finished->deleteLater();
                     });
}
