#include "../platform/Quarantine.h"
#include "FileOps.h"
#include "InstallerModel.h"
#include "platform/ItemStatus.h"
#include "platform/PathBytes.h"
#include "platform/TreeWalk.h"

#include <QFile>

#include <algorithm>
#include <cerrno>

using namespace Qt::StringLiterals;

namespace {

// The path in the file system's byte form, or none when it has none (a NUL
// inside would cut the path short in the system call).
std::optional<QByteArray> fileSystemRepresentation(const QString& path) {
    QByteArray bytes = pathBytes(path);
    if (bytes.isEmpty() || bytes.contains('\0'))
        return std::nullopt;
    return bytes;
}

bool isMarked(const QByteArray& path) {
    return QuarantineAttribute::probe(path.constData()) >= 0;
}

// True when the item carries no mark afterwards; errno tells why otherwise.
bool removeMark(const QByteArray& path) {
    return QuarantineAttribute::remove(path.constData()) == 0 ||
           errno == QuarantineAttribute::missingError;
}

// Adds the owner-write bit so that the owner may change the item's
// attributes. Never through a link; every failure is ignored.
void chmodWritable(const QByteArray& path) {
    const ItemStatus status = itemStatus(path.constData());
    if (status.error != 0 || status.type == ItemType::link)
        return;
    setItemMode(path.constData(), status.permissions | 0200);
}

} // namespace

bool InstallerModel::hasQuarantine(const QString& path) {
    const std::optional<QByteArray> native = fileSystemRepresentation(path);
    return native && isMarked(*native);
}

bool InstallerModel::hasQuarantineNative(const QString& path) {
    return hasQuarantine(path);
}

bool InstallerModel::tryRemoveQuarantine(const QString& path) {
    const std::optional<QByteArray> native = fileSystemRepresentation(path);
    return native && removeMark(*native);
}

void InstallerModel::removeQuarantineNative(const QString& path) {
    if (const std::optional<QByteArray> native = fileSystemRepresentation(path))
        QuarantineAttribute::remove(native->constData());
}

void InstallerModel::dropQuarantineRecursively(const QString& root) {
    const std::optional<QByteArray> native = fileSystemRepresentation(root);
    if (!native)
        return;
    QuarantineAttribute::remove(native->constData());
    // A link's target may lie anywhere, so links are left alone.
    walkTree(*native, false, [](const TreeItem& item) {
        if (!item.isSymlink)
            QuarantineAttribute::remove(item.path.constData());
        return true;
    });
}

bool InstallerModel::hasAnyQuarantine(const QString& root, int maxScan) {
    const std::optional<QByteArray> native = fileSystemRepresentation(root);
    if (!native)
        return false;
    if (isMarked(*native))
        return true;
    const int limit = std::max(maxScan, 1);
    int scanned = 0;
    bool found = false;
    walkTree(*native, false, [&](const TreeItem& item) {
        if (isMarked(item.path)) {
            found = true;
            return false;
        }
        return ++scanned < limit;
    });
    return found;
}

namespace {

// Removes the mark from an item that is no link; true when it still carries
// one afterwards. A refused removal is checked with a probe, as an item
// without the mark may refuse it too.
bool dropMark(const QByteArray& path) {
    if (removeMark(path))
        return false;
    return isMarked(path);
}

} // namespace

namespace {

// The marked items under root, root first, each counted through its target
// when it is a link. With drop, the marks go first (never from a link, whose
// target may lie anywhere), and what still carries one is collected.
QStringList markedItems(const QString& root, bool drop) {
    QStringList marked;
    const std::optional<QByteArray> native = fileSystemRepresentation(root);
    if (!native)
        return marked;
    const auto stillMarked = [drop](const QByteArray& path, bool isLink) {
        return drop && !isLink ? dropMark(path) : isMarked(path);
    };
    if (stillMarked(*native, false))
        marked.append(root);
    walkTree(*native, false, [&](const TreeItem& item) {
        if (stillMarked(item.path, item.isSymlink))
            marked.append(pathFromBytes(item.path));
        return true;
    });
    return marked;
}

} // namespace

qsizetype InstallerModel::summarizeQuarantine(const QString& root, const QString& label,
                                              int sample) {
    const QStringList marked = markedItems(root, false);
    logQuarantineSummary(label, marked, sample);
    return marked.size();
}

qsizetype InstallerModel::dropAndSummarizeQuarantine(const QString& root, const QString& label,
                                                     int sample) {
    const QStringList marked = markedItems(root, true);
    logQuarantineSummary(label, marked, sample);
    return marked.size();
}

void InstallerModel::logQuarantineSummary(const QString& label, const QStringList& marked,
                                          int sample) {
    const qsizetype count = marked.size();
    const qsizetype shown = std::clamp<qsizetype>(sample, 0, count);
    logLine(
        u"\u2022 Quarantine remaining under %1: %2 item(s)"_s.arg(label, QString::number(count)));
    for (qsizetype i = 0; i < shown; ++i)
        logLine(u"  \u2013 %1"_s.arg(shownPath(marked.at(i))));
    if (shown < count)
        logLine(u"  \u2026 %1 more not shown"_s.arg(QString::number(count - shown)));
}

void InstallerModel::forceClearQuarantine(const QString& root, int maxLog, bool knownClear) {
    const std::optional<QByteArray> native =
        knownClear ? std::nullopt : fileSystemRepresentation(root);
    int logged = 0;

    // Removes the mark, making the item owner-writable for a second try;
    // logs a failure while fewer than maxLog have been logged.
    const auto clear = [&](const QByteArray& path) {
        if (removeMark(path))
            return;
        chmodWritable(path);
        if (removeMark(path))
            return;
        const int error = errno;
        if (logged < maxLog) {
            logLine(u"\u26A0\uFE0F cannot clear quarantine: %1 (errno %2)"_s.arg(
                shownPath(pathFromBytes(path)), QString::number(error)));
            ++logged;
        }
    };

    if (native) {
        if (isMarked(*native))
            clear(*native);
        walkTree(*native, false, [&](const TreeItem& item) {
            if (!item.isSymlink && isMarked(item.path))
                clear(item.path);
            return true;
        });
    }

    // The recount tests links through their targets, so a link to a marked
    // item outside the tree shows up here although nothing above touched it.
    int remaining = 0;
    if (native) {
        walkTree(*native, false, [&](const TreeItem& item) {
            if (isMarked(item.path)) {
                if (++remaining <= 3)
                    logLine(u"  still quarantined: %1"_s.arg(shownPath(pathFromBytes(item.path))));
            }
            return true;
        });
    }
    const QString name = itemName(root);
    if (remaining > 0)
        logLine(u"\u26A0\uFE0F %1 item(s) still quarantined under %2"_s.arg(
            QString::number(remaining), name));
    else
        logLine(u"\u2705 Quarantine cleared under %1"_s.arg(name));
}
