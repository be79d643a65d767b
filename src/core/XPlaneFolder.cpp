/*
 * Judges whether a folder looks like an X-Plane installation and which X-Plane version it holds.
 * typeAt classifies items without throwing, and versionFromLog reads the version from a log's
 * first line. examineXPlaneFolder combines both into XPlaneFolderFacts, and warning turns those
 * facts into message lines.
 */
#include "XPlaneFolder.h"

#include "InstallSupport.h"
#include "platform/ItemStatus.h"
#include "platform/PathBytes.h"
#include "platform/PlatformNames.h"
#include "platform/SmallFile.h"

#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace {

// A path whose byte form holds a NUL cannot be passed as a C string, so it counts as missing, as
// does any status error.
ItemType typeAt(const QString& path) {
    const QByteArray bytes = pathBytes(path);
    if (bytes.contains('\0'))
        return ItemType::missing;
    const ItemStatus status = targetStatus(bytes.constData());
    return status.error == 0 ? status.type : ItemType::missing;
}

// X-Plane's version as its log's first line gives it; X-Plane 11 wrote the
// file as log.txt.
std::optional<QString> versionFromLog(const QString& folder) {
    // Only the first log that reads is used: if Log.txt reads but shows no version, log.txt is not
    // tried.
    for (const QString& name : {u"Log.txt"_s, u"log.txt"_s}) {
        const SmallFileRead log = readSmallFile(childPath(folder, name), 4096);
        if (log.outcome != SmallFileRead::Outcome::read)
            continue;
        // Without a newline, indexOf gives -1 and left(-1) keeps all bytes read, at most 4096.
        const QString firstLine = QString::fromUtf8(log.bytes.left(log.bytes.indexOf('\n')));
        // "Log.txt for X-Plane 12.1.4 …" captures "12.1.4"; the third part is optional, so "11.55"
        // matches too.
        static const QRegularExpression versioned(u"X-Plane (\\d+\\.\\d+(?:\\.\\d+)?)"_s);
        if (const QRegularExpressionMatch match = versioned.match(firstLine); match.hasMatch())
            return match.captured(1);
        return std::nullopt;
    }
    return std::nullopt;
}

} // namespace

XPlaneFolderFacts examineXPlaneFolder(const QString& folder) {
    XPlaneFolderFacts facts;
    bool hasProgram = false;
    for (const QString& name : xplaneProgramNames())
        hasProgram = hasProgram || typeAt(childPath(folder, name)) != ItemType::missing;
    const bool hasLog = typeAt(childPath(folder, u"Log.txt"_s)) == ItemType::file ||
                        typeAt(childPath(folder, u"log.txt"_s)) == ItemType::file ||
                        typeAt(childPath(folder, u"Output"_s)) == ItemType::folder;
    // A missing Resources/plugins is reported first, even when the program or a log is present.
    if (typeAt(childPath(folder, u"Resources/plugins"_s)) != ItemType::folder)
        facts.missing = u"no "_s + shownPath(u"Resources/plugins"_s);
    else if (!hasProgram && !hasLog)
        facts.missing = u"no X\u2011Plane program, Log.txt or Output folder"_s;
    facts.version = versionFromLog(folder);
    if (facts.version)
        facts.majorVersion = facts.version->section(u'.', 0, 0).toInt();
    return facts;
}

QString XPlaneFolderFacts::warning() const {
    QStringList lines;
    if (!looksLikeXPlane())
        lines.append(u"\u26A0\uFE0F This folder does not look like an X\u2011Plane 12 installation "
                     u"(%1)."_s.arg(missing));
    // An unknown version (0) gives no version line; a major version above 0 only comes with a
    // version text.
    if (majorVersion > 0 && majorVersion < 12)
        lines.append(u"\u26A0\uFE0F XPPython3 4 needs X\u2011Plane 12; this folder holds "
                     u"X\u2011Plane %1."_s.arg(*version));
    return lines.join(u'\n');
}
