#include "../RevealInFileManager.h"

#include <QDesktopServices>
#include <QDir>
#include <QProcess>
#include <QTimer>
#include <QUrl>

using namespace Qt::StringLiterals;

// Asks Explorer to open the folder with the file selected; when Explorer
// cannot be started, opens the folder through the shell instead. Like the
// answer of a file manager elsewhere, the outcome is reported after this call
// has returned.
void revealInFileManager(const QString& file, const QString& folder,
                         std::function<void(bool shown)> shown) {
    // "/select," and the path as two arguments: Explorer takes the path after
    // the comma also when it is quoted for its spaces.
    const bool shownByExplorer =
        QProcess::startDetached(u"explorer.exe"_s, {u"/select,"_s, QDir::toNativeSeparators(file)});
    const bool opened = shownByExplorer || QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
    if (shown)
        QTimer::singleShot(0, [shown, opened] { shown(opened); });
}
