/*
 * shown is copied into both the folder fallback and the reply handler, so it is called once,
 * either before this returns or when the bus answers.
 */
#include "../RevealInFileManager.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

using namespace Qt::StringLiterals;

// Asks the desktop's file manager, on the session bus, to show the file
// selected; when no file manager answers there, opens the folder with the
// desktop's URL opener instead.
void revealInFileManager(const QString& file, const QString& folder,
                         std::function<void(bool shown)> shown) {
    const QUrl fileUrl = QUrl::fromLocalFile(file);
    const QUrl folderUrl = QUrl::fromLocalFile(folder);
    // Captures by value: it may run from the reply handler after this function has returned.
    const auto openFolder = [folderUrl, shown] {
        const bool opened = QDesktopServices::openUrl(folderUrl);
        if (shown)
            shown(opened);
    };

    QDBusConnection bus = QDBusConnection::sessionBus();
    // Without a session bus the folder is opened, and shown called, before returning.
    if (!bus.isConnected()) {
        openFolder();
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        u"org.freedesktop.FileManager1"_s, u"/org/freedesktop/FileManager1"_s,
        u"org.freedesktop.FileManager1"_s, u"ShowItems"_s);
    // ShowItems takes a list of file URIs and a startup id, left empty here.
    call << QStringList{fileUrl.toString()} << QString();
    // A call unanswered after 3000 ms finishes as an error, so it also falls back to opening the
    // folder.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, 3000));
    // The watcher is the context object, so the handler runs on the watcher's thread and is
    // disconnected when the watcher goes.
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [openFolder, shown](QDBusPendingCallWatcher* finished) {
                         if (finished->isError())
                             openFolder();
                         else if (shown)
                             shown(true);
                         // deleteLater, since the watcher is still emitting finished when this
                         // runs.
                         finished->deleteLater();
                     });
}
