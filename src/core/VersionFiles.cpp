/*
 * Finds, reads and copies the version record (version.json) that ships in the installer's
 * resources folder. bundleVersionFileURL locates it or throws. readBundleVersionFile and
 * loadBundleVersion turn it into a BundleVersion, and writeVersionJSON copies its bytes into a
 * component folder. readVersionKey reads one key back from an installed folder. Every read goes
 * through readSmallFile with a 64 KiB cap, and stringObject accepts only an object whose values
 * are all strings.
 */
#include "FileOps.h"
#include "InstallerError.h"
#include "InstallerModel.h"
#include "platform/SmallFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include <cerrno>

using namespace Qt::StringLiterals;

namespace {

// The same name is used in the bundle's resources folder and in each installed component folder.
const QString versionFileName = u"version.json"_s;

// A version record holds three short texts; anything much larger is not one.
constexpr qsizetype maxVersionFileBytes = 64 * 1024;

// A version record is a JSON object whose every value is a string; anything
// else counts as unreadable.
std::optional<QJsonObject> stringObject(const QJsonDocument& document) {
    // A document that failed to parse is null and not an object, so it ends here too.
    if (!document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    // One non-string value rejects the whole record: {"pi_plugin": 3} is unreadable, not partly
    // read.
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (!it.value().isString())
            return std::nullopt;
    }
    return object;
}

QString stringOrQuestionMark(const QJsonObject& object, const QString& key) {
    const auto it = object.constFind(key);
    // A key that is absent shows as "?" rather than failing; a present value is a string, since
    // stringObject checked it.
    return it == object.constEnd() ? u"?"_s : it.value().toString();
}

} // namespace

// Error 90 is thrown both when the bundle has no resources folder and when version.json is not a
// regular file there, for example a folder of that name.
QString InstallerModel::bundleVersionFileURL() const {
    const std::optional<QString> resources = m_bundle.resourcesPath();
    if (resources) {
        const QString path = *resources + u'/' + versionFileName;
        if (QFileInfo(path).isFile())
            return path;
    }
    throw InstallerError::installer(90, u"Bundle version.json missing"_s);
}

std::optional<BundleVersion> readBundleVersionFile(const QString& path) {
    const SmallFileRead read = readSmallFile(path, maxVersionFileBytes);
    // A file over the cap comes back truncated and is rejected, never parsed from its first 64
    // KiB.
    if (read.outcome != SmallFileRead::Outcome::read || read.truncated)
        return std::nullopt;
    const std::optional<QJsonObject> object = stringObject(QJsonDocument::fromJson(read.bytes));
    if (!object)
        return std::nullopt;
    // Only these three keys are taken; any other keys in the record are ignored.
    return BundleVersion{stringOrQuestionMark(*object, u"xplane_plugin"_s),
                         stringOrQuestionMark(*object, u"pi_plugin"_s),
                         stringOrQuestionMark(*object, u"touchportal_plugin"_s)};
}

void InstallerModel::loadBundleVersion() {
    QString path;
    try {
        path = bundleVersionFileURL();
    } catch (const InstallerError&) {
        return; // silently: bundleVersion stays as it was
    }
    // An unreadable record also leaves bundleVersion unchanged, without a message.
    if (std::optional<BundleVersion> version = readBundleVersionFile(path))
        setBundleVersion(std::move(version));
}

void InstallerModel::writeVersionJSON(const QString& folder) {
    const QString target = folder + u'/' + versionFileName;
    const QString source = bundleVersionFileURL(); // fails before the folder is touched

    const SmallFileRead in = readSmallFile(source, maxVersionFileBytes);
    // Only an unreadable source carries the system's errno; a missing file, a non-file or an
    // oversized one is reported as EINVAL.
    if (in.outcome != SmallFileRead::Outcome::read || in.truncated)
        throw InstallerError::fromErrno(in.outcome == SmallFileRead::Outcome::unreadable ? in.error
                                                                                         : EINVAL,
                                        u"Could not read %1"_s.arg(shownPath(source)));
    const QByteArray& bytes = in.bytes;

    // A folder or link of that name is removed first; a file is replaced in one
    // rename, so a failure never leaves the component without its old record.
    const QFileInfo existing(target);
    // The link test comes first because isDir follows links; a link to a folder is removed itself,
    // never the folder it points to.
    if (existing.isSymLink()) {
        if (!QFile::remove(target))
            throw InstallerError::fromErrno(errno, u"Could not remove %1"_s.arg(shownPath(target)));
    } else if (existing.isDir()) {
        if (!QDir(target).removeRecursively())
            throw InstallerError(u"FileSystem"_s, EIO,
                                 u"Could not remove the folder %1"_s.arg(shownPath(target)));
    }

    QSaveFile out(target);
    // Without the direct-write fallback, a temporary file that cannot be made fails the write
    // instead of writing over the target in place.
    out.setDirectWriteFallback(false);
    // A short write counts as a failure; commit is then never reached, and an uncommitted
    // QSaveFile is discarded, so the old record stays.
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit())
        throw InstallerError(u"FileSystem"_s, static_cast<int>(out.error()),
                             u"Could not write %1: %2"_s.arg(shownPath(target), out.errorString()));
}

// Returns none silently when no record exists, logs a line for any other read or parse failure,
// and returns none without a log for valid JSON that is not an object of strings or that lacks the
// key.
std::optional<QString> InstallerModel::readVersionKey(const QString& key, const QString& folder) {
    const QString path = folder + u'/' + versionFileName;
    // Read as any file the installer did not write: a pipe, a device or a
    // huge file in its place is reported, never waited on or taken in whole.
    const SmallFileRead read = readSmallFile(path, maxVersionFileBytes);
    // Stays a null string while reading and parsing succeed, which is what the isNull test below
    // relies on.
    QString failure;
    QJsonDocument document;
    switch (read.outcome) {
    case SmallFileRead::Outcome::missing:
        return std::nullopt;
    case SmallFileRead::Outcome::notAFile:
        failure = u"It is not a regular file."_s;
        break;
    case SmallFileRead::Outcome::unreadable:
        failure = systemErrorText(read.error);
        break;
    case SmallFileRead::Outcome::read:
        if (read.truncated) {
            // With the 64 * 1024 cap this reads "It is larger than 64 KiB."
            failure = u"It is larger than %1 KiB."_s.arg(maxVersionFileBytes / 1024);
            break;
        }
        QJsonParseError parseError;
        document = QJsonDocument::fromJson(read.bytes, &parseError);
        if (parseError.error != QJsonParseError::NoError)
            failure = u"The data isn't valid JSON (%1 at offset %2)."_s.arg(
                parseError.errorString(), QString::number(parseError.offset));
        break;
    }
    if (!failure.isNull()) {
        logLine(u"\u26A0\uFE0F Failed reading %1 at %2: %3"_s.arg(versionFileName,
                                                                  shownPath(folder), failure));
        return std::nullopt;
    }

    // parseError is checked only on the read path; every other outcome either returned or set
    // failure, so document here is the parsed one.
    const std::optional<QJsonObject> object = stringObject(document);
    if (!object)
        return std::nullopt;
    const auto it = object->constFind(key);
    if (it == object->constEnd())
        return std::nullopt;
    return it.value().toString();
}
