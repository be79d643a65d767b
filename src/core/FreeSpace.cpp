#include "FreeSpace.h"
#include "platform/PathBytes.h"

#include "FileOps.h"
#include "InstallerError.h"
#include "InstallerModel.h"
#include "platform/DiskSpace.h"
#include "platform/ItemContents.h"
#include "platform/ItemStatus.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>

#include <cerrno>
#include <utility>

using namespace Qt::StringLiterals;

namespace {

// What everything in the folder takes, links as links. Items are looked up
// by name in their open folder, never by their whole path.
quint64 allocatedInside(FolderReader& folder) {
    std::vector<FolderEntry> entries;
    folder.entries(entries);
    quint64 total = 0;
    for (const FolderEntry& entry : entries) {
        const ItemStatus status = folder.status(entry.name);
        if (status.error != 0)
            continue;
        total += status.allocated;
        if (status.type == ItemType::folder) {
            FolderReader inside(folder, entry.name);
            total += allocatedInside(inside);
        }
    }
    return total;
}

// Both sizes in the same units, with as many decimals as it takes to tell
// them apart, so a shortfall never reads as "1.2 MB needed, 1.2 MB available".
std::pair<QString, QString> humanSizes(quint64 first, quint64 second) {
    const QLocale locale = QLocale::c();
    for (int precision = 1; precision <= 3; ++precision) {
        QString a = locale.formattedDataSize(static_cast<qint64>(first), precision,
                                             QLocale::DataSizeSIFormat);
        QString b = locale.formattedDataSize(static_cast<qint64>(second), precision,
                                             QLocale::DataSizeSIFormat);
        if (a != b || first == second)
            return {a, b};
    }
    return {u"%1 bytes"_s.arg(first), u"%1 bytes"_s.arg(second)};
}

} // namespace

quint64 sizeOnDisk(const QString& path) {
    const QByteArray native = pathBytes(path);
    const ItemStatus status = itemStatus(native.constData());
    if (status.error != 0)
        return 0;
    quint64 total = status.allocated;
    if (status.type == ItemType::folder) {
        FolderReader folder(native.toStdString());
        total += allocatedInside(folder);
    }
    return total;
}

void requireFreeSpace(InstallerModel& model, const QStringList& sources, const QString& folder) {
    quint64 need = 0;
    for (const QString& source : sources)
        need += sizeOnDisk(source);

    // A folder the step is about to create lands on its nearest existing parent's file system.
    QString probe = folder;
    std::uint64_t available = 0;
    int error = 0;
    while ((error = availableSpace(pathBytes(probe).constData(), &available)) == ENOENT ||
           error == ENOTDIR) {
        const QString parent = QFileInfo(probe).path();
        if (parent == probe)
            break;
        probe = parent;
    }
    if (error != 0) {
        // The copy itself still reports a disk that runs full.
        model.logLine(u"\u26A0\uFE0F Could not read the free space of %1: %2"_s.arg(
            shownPath(folder), systemErrorText(error)));
        return;
    }

    if (need <= available)
        return;
    const auto [needText, availableText] = humanSizes(need, available);
    throw InstallerError::installer(
        21, u"Not enough free space in %1: %2 needed, %3 available. Free some space, then press "
            u"Retry."_s.arg(shownPath(folder), needText, availableText));
}
