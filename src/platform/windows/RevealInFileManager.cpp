#include "core/Logger.h"

#include <QDir>
#include <QProcess>
#include <QTimer>

using namespace Qt::StringLiterals;

// Asks Explorer to open the log folder with the log file selected. Whether
// Explorer could be started is reported, so that the window can say when
// nothing showed the file; like the answer of a file manager elsewhere, it
// comes after this call has returned.
void LoggerService::revealInFinder(std::function<void(bool shown)> shown) const {
    // "/select," and the path as two arguments: Explorer takes the path after
    // the comma also when it is quoted for its spaces.
    const bool started = QProcess::startDetached(
        u"explorer.exe"_s, {u"/select,"_s, QDir::toNativeSeparators(logFilePath())});
    if (shown)
        QTimer::singleShot(0, [shown, started] { shown(started); });
}
