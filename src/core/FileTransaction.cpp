#include "FileOps.h"
#include "FolderLock.h"
#include "InstallerError.h"
#include "StagingNames.h"
#include "platform/PathBytes.h"

#include <cerrno>
#include <charconv>
#include <optional>
#include <string_view>

using namespace Qt::StringLiterals;

namespace {

// The record of the transaction in progress, in the work folder. It is on
// disk before the first item moves and goes once every item is in place.
constexpr char kRecordName[] = "transaction";
constexpr char kRecordHeader[] = "quorvin-transaction 1";
constexpr std::size_t kMaxRecordBytes = 64 * 1024;

enum class Change { place, remove };

struct RecordItem {
    std::string name;
    std::optional<FileId> target;   // what the name is to hold; none: nothing
    std::optional<FileId> previous; // what it held before; none: nothing
};

struct Record {
    Change change = Change::place;
    std::vector<RecordItem> items;
};

constexpr char kHexDigits[] = "0123456789abcdef";

std::string hexOf(const std::string& bytes) {
    std::string text;
    for (const unsigned char c : bytes) {
        text += kHexDigits[c >> 4];
        text += kHexDigits[c & 15];
    }
    return text;
}

std::optional<std::string> bytesOfHex(std::string_view text) {
    if (text.empty() || text.size() % 2 != 0)
        return std::nullopt;
    std::string bytes;
    for (std::size_t i = 0; i < text.size(); i += 2) {
        unsigned value = 0;
        const auto [end, error] = std::from_chars(text.data() + i, text.data() + i + 2, value, 16);
        if (error != std::errc() || end != text.data() + i + 2)
            return std::nullopt;
        bytes += static_cast<char>(value);
    }
    return bytes;
}

std::string idText(const std::optional<FileId>& id) {
    if (!id)
        return "-";
    return std::to_string(id->device) + ":" + std::to_string(id->index);
}

bool parseNumber(std::string_view text, std::uint64_t& value) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size();
}

// An identity, or "-" for none; false when the text is neither.
bool parseId(std::string_view text, std::optional<FileId>& id) {
    if (text == "-") {
        id.reset();
        return true;
    }
    const std::size_t colon = text.find(':');
    FileId parsed;
    if (colon == std::string_view::npos || !parseNumber(text.substr(0, colon), parsed.device) ||
        !parseNumber(text.substr(colon + 1), parsed.index))
        return false;
    id = parsed;
    return true;
}

std::string encodeRecord(const Record& record) {
    std::string text = kRecordHeader;
    text += record.change == Change::place ? "\nplace\n" : "\nremove\n";
    for (const RecordItem& item : record.items)
        text += "item " + hexOf(item.name) + " " + idText(item.target) + " " +
                idText(item.previous) + "\n";
    text += "end\n";
    return text;
}

std::vector<std::string_view> splitOn(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    for (std::size_t start = 0;;) {
        const std::size_t end = text.find(separator, start);
        parts.push_back(text.substr(start, end - start));
        if (end == std::string_view::npos)
            return parts;
        start = end + 1;
    }
}

// None for anything but a whole record: one cut short by a kill while it was
// written never let an item move.
std::optional<Record> decodeRecord(const std::string& text) {
    std::vector<std::string_view> lines = splitOn(text, '\n');
    if (lines.size() < 4 || !lines.back().empty() || lines[0] != kRecordHeader)
        return std::nullopt;
    lines.pop_back();
    if (lines.back() != "end")
        return std::nullopt;
    Record record;
    if (lines[1] == "place")
        record.change = Change::place;
    else if (lines[1] == "remove")
        record.change = Change::remove;
    else
        return std::nullopt;
    for (std::size_t i = 2; i + 1 < lines.size(); ++i) {
        const std::vector<std::string_view> fields = splitOn(lines[i], ' ');
        RecordItem item;
        if (fields.size() != 4 || fields[0] != "item")
            return std::nullopt;
        const std::optional<std::string> name = bytesOfHex(fields[1]);
        if (!name || !isUsableName(*name) || !parseId(fields[2], item.target) ||
            !parseId(fields[3], item.previous))
            return std::nullopt;
        item.name = *name;
        record.items.push_back(std::move(item));
    }
    return record;
}

QString textOf(const std::string& bytes) {
    return pathFromBytes(QByteArray::fromStdString(bytes));
}

// The path's byte form; one with a NUL inside would be cut short by every
// system call, so it is refused.
std::string bytesOf(const QString& path, const QString& whatFailed) {
    const QByteArray bytes = pathBytes(path);
    if (bytes.isEmpty() || bytes.contains('\0'))
        throw InstallerError::fromErrno(EINVAL, whatFailed);
    return bytes.toStdString();
}

// Where a transaction stands when it stops early: the error and the item.
struct Stop {
    int error = 0;
    std::string name;
};

// The work of one transaction in one open folder, under its lock. The work
// folder is removed on the way out once nothing is left in it.
class FolderWork {
public:
    FolderWork(FilePrimitives& files, const FileOpsLog& log, SwapMethod method, OpenFolder& folder)
        : m_files(files)
        , m_log(log)
        , m_method(method)
        , m_folder(folder)
        , m_limits(files.nameLimits()) {}

    ~FolderWork() {
        m_work.reset();
        m_files.removeEmptyFolder(m_folder, kWorkFolder);
    }
    FolderWork(const FolderWork&) = delete;
    FolderWork& operator=(const FolderWork&) = delete;

    // Paths for messages, as they are shown.
    QString pathOf(const std::string& name) const {
        return shownPath(joinPath(m_folder.path(), name));
    }
    QString workPath() const { return pathOf(kWorkFolder); }
    QString folderPath() const { return shownPath(textOf(m_folder.path())); }

    // The work folder when it exists. Only a folder of our own is used:
    // anything else under its name (a file, a link leading elsewhere) is
    // refused, and nothing is written through it.
    OpenFolder* existingWork() {
        if (m_work)
            return m_work.get();
        int error = 0;
        m_work = m_files.openChildFolder(m_folder, kWorkFolder, error);
        if (m_work)
            return m_work.get();
        if (error == ENOENT)
            return nullptr;
        if (error == ENOTDIR || error == ELOOP)
            throw InstallerError(
                u"POSIX"_s, ENOTDIR,
                u"%1 is not a folder: move it away, then press Retry."_s.arg(workPath()));
        throw InstallerError::fromErrno(error, u"Could not open the folder %1"_s.arg(workPath()));
    }

    OpenFolder& work() {
        if (OpenFolder* work = existingWork())
            return *work;
        if (const int error = m_files.makeFolder(m_folder, kWorkFolder, true);
            error != 0 && error != EEXIST)
            throw InstallerError::fromErrno(error,
                                            u"Could not create the folder %1"_s.arg(workPath()));
        if (OpenFolder* work = existingWork())
            return *work;
        throw InstallerError::fromErrno(ENOENT, u"Could not open the folder %1"_s.arg(workPath()));
    }

    // Settles the transaction an interrupted run recorded: completed where
    // every item can take its new place, else undone. Throws when neither
    // can be done; the record then stays for the next run.
    void finishRecorded() {
        OpenFolder* work = existingWork();
        if (!work)
            return;
        std::string bytes;
        const int error = m_files.readFile(*work, kRecordName, kMaxRecordBytes, bytes);
        if (error == ENOENT)
            return;
        if (error != 0 && error != EINVAL)
            throw InstallerError::fromErrno(error, u"Could not read %1"_s.arg(recordPath()));
        const std::optional<Record> record =
            error == 0 ? decodeRecord(bytes) : std::optional<Record>();
        if (record) {
            const bool placing = record->change == Change::place;
            if (const Stop forward = settle(*record, true, true); forward.error == 0) {
                note(placing ? u"Finished an interrupted installation in %1"_s
                             : u"Finished an interrupted removal in %1"_s);
            } else if (settle(*record, false, true).error == 0) {
                note(placing ? u"Undid an interrupted installation in %1"_s
                             : u"Undid an interrupted removal in %1"_s);
            } else {
                throw InstallerError::fromErrno(
                    forward.error, u"Could not finish an interrupted %1 in %2 (%3)"_s.arg(
                                       placing ? u"installation"_s : u"removal"_s, folderPath(),
                                       textOf(forward.name)));
            }
            syncFolder();
        }
        // A record that is not whole never let an item move: it only goes.
        if (const int removeError = m_files.removeTree(*work, kRecordName))
            throw InstallerError::fromErrno(removeError,
                                            u"Could not remove %1"_s.arg(recordPath()));
        if (record) {
            std::vector<std::string> names;
            for (const RecordItem& item : record->items)
                names.push_back(item.name);
            discardLeftovers(names, record->change == Change::place
                                        ? StagingMessages::replacedCopyResists()
                                        : StagingMessages::removedItemResists());
        }
    }

    // Clears what interrupted earlier runs left of the items of these names,
    // beside them (earlier versions) and in the work folder. An old item
    // moved aside whose replacement never arrived goes back to its place first.
    void clearInterrupted(const std::vector<std::string>& names) {
        int cleared = 0;
        for (const std::string& name : names) {
            cleared += clearIn(m_folder, StagingNames::besideDestination(name, m_limits), name,
                               leftoverResists());
            if (OpenFolder* work = existingWork())
                cleared += clearIn(*work, StagingNames::inWorkFolder(name, m_limits), name,
                                   leftoverResists());
        }
        if (cleared > 0)
            note(u"Cleared what an interrupted installation or removal left in %1"_s);
    }

    // Removes the items of these names in the work folder, which nothing
    // needs any more; what resists is reported with resistMessage.
    void discardLeftovers(const std::vector<std::string>& names, const QString& resistMessage) {
        OpenFolder* work = existingWork();
        if (!work)
            return;
        for (const std::string& name : names) {
            const StagingNames staging = StagingNames::inWorkFolder(name, m_limits);
            for (const std::string& entry : entriesOf(*work, staging))
                discard(*work, staging, entry, resistMessage);
        }
    }

    // Copies source into the work folder under a fresh name for name, with
    // additions inside it, and returns that name. Throws InstallerError; what
    // it copied is gone then.
    std::string stage(const std::string& source, const std::string& name,
                      const std::vector<std::pair<std::string, std::string>>& additions,
                      const QString& from, const QString& to) {
        OpenFolder& work = this->work();
        const StagingNames staging = StagingNames::inWorkFolder(name, m_limits);
        std::string staged;
        for (int attempt = 0;; ++attempt) {
            staged = staging.fresh(StagingNames::copy);
            const CopyOutcome outcome = m_files.copy(source, work, staged);
            if (outcome.error == 0)
                break;
            const bool nameTaken = outcome.relative.empty() && outcome.error == EEXIST;
            if (nameTaken && attempt < 8)
                continue; // nothing of ours is there
            if (!nameTaken)
                m_files.removeTree(work, staged);
            const QString below = textOf(outcome.relative);
            throw InstallerError::fromErrno(outcome.error,
                                            StagingMessages::copyFailed(from + below, to + below));
        }
        for (const auto& [inside, addition] : additions) {
            const QString additionFrom = textOf(addition);
            const QString additionTo = to + u'/' + textOf(inside);
            int error = 0;
            const std::unique_ptr<OpenFolder> copy = m_files.openChildFolder(work, staged, error);
            ItemKind kind = ItemKind::missing;
            if (copy && (error = m_files.kindOf(*copy, inside, kind)) == 0 &&
                kind != ItemKind::missing)
                error = m_files.removeTree(*copy, inside);
            CopyOutcome outcome{error, {}};
            if (copy && error == 0)
                outcome = m_files.copy(addition, *copy, inside);
            if (outcome.error != 0) {
                m_files.removeTree(work, staged);
                throw InstallerError::fromErrno(
                    outcome.error, StagingMessages::copyFailed(additionFrom, additionTo));
            }
        }
        return staged;
    }

    void removeStaged(const std::vector<std::string>& staged) {
        if (OpenFolder* work = existingWork()) {
            for (const std::string& name : staged)
                m_files.removeTree(*work, name);
        }
    }

    // Makes everything staged so far durable.
    int syncStaged() { return m_files.syncFileSystem(m_folder); }

    // The identity of name in the folder (inWork: in the work folder); none
    // when nothing is there.
    std::optional<FileId> identityOf(const std::string& name, bool inWork, int& error) {
        FileId id;
        error = m_files.identify(inWork ? work() : m_folder, name, id);
        if (error == ENOENT) {
            error = 0;
            return std::nullopt;
        }
        if (error != 0)
            return std::nullopt;
        return id;
    }

    // The record is on disk, name and content, before anything moves.
    int writeRecord(const Record& record) {
        OpenFolder& work = this->work();
        if (const int error = m_files.writeFile(work, kRecordName, encodeRecord(record)))
            return error;
        return m_files.syncFolder(work);
    }

    // Once everything is settled the record goes; should it stay, the next
    // run finds its items settled already.
    void removeRecord() {
        if (OpenFolder* work = existingWork()) {
            if (const int error = m_files.removeTree(*work, kRecordName); error && error != ENOENT)
                warn(u"Could not remove %1: %2"_s.arg(recordPath(), systemErrorText(error)));
        }
    }

    // Moves every item of the record to where it is to be (forward) or back
    // to where it was. Recovering, an item that is neither (something the
    // user put there since) is left alone.
    Stop settle(const Record& record, bool forward, bool recovering) {
        for (const RecordItem& item : record.items) {
            const std::optional<FileId>& want = forward ? item.target : item.previous;
            const std::optional<FileId>& away = forward ? item.previous : item.target;
            const StagingNames::Kind outKind = !forward ? StagingNames::copy
                                               : record.change == Change::remove
                                                   ? StagingNames::doomed
                                                   : StagingNames::aside;
            const int error = settleItem(item.name, want, away, outKind);
            if (error == EEXIST && recovering)
                continue;
            if (error != 0)
                return {error, item.name};
        }
        return {};
    }

    void syncFolder() {
        if (const int error = m_files.syncFolder(m_folder))
            warn(StagingMessages::folderNotDurable(folderPath(), systemErrorText(error)));
    }

private:
    QString recordPath() const {
        return shownPath(joinPath(joinPathBytes(m_folder.path(), kWorkFolder), kRecordName));
    }

    static QString leftoverResists() {
        return u"Could not remove %1 left by an earlier installation: %2"_s;
    }

    void warn(const QString& line) const {
        if (m_log.warning)
            m_log.warning(line);
    }

    void note(const QString& pattern) const {
        if (m_log.note)
            m_log.note(pattern.arg(folderPath()));
    }

    std::vector<std::string> entriesOf(OpenFolder& folder, const StagingNames& staging) {
        std::vector<std::string> entries;
        std::vector<std::string> matching;
        m_files.list(folder, entries);
        for (std::string& entry : entries) {
            if (staging.matchesAny(entry))
                matching.push_back(std::move(entry));
        }
        return matching;
    }

    // Makes name in the folder hold want (an item in the work folder, or
    // nothing), moving what it holds now, away, into the work folder under
    // a fresh name of outKind. EEXIST when it holds neither: not ours.
    int settleItem(const std::string& name, const std::optional<FileId>& want,
                   const std::optional<FileId>& away, StagingNames::Kind outKind) {
        int error = 0;
        const std::optional<FileId> current = identityOf(name, false, error);
        if (error != 0)
            return error;
        if (current == want)
            return 0;
        if (current && current != away)
            return EEXIST;
        OpenFolder& work = this->work();
        const StagingNames staging = StagingNames::inWorkFolder(name, m_limits);
        if (!want)
            return m_files.renameNoReplace(m_folder, name, work, staging.fresh(outKind));
        std::string from;
        for (const std::string& entry : entriesOf(work, staging)) {
            FileId id;
            if (m_files.identify(work, entry, id) == 0 && id == *want) {
                from = entry;
                break;
            }
        }
        if (from.empty())
            return ENOENT;
        if (!current)
            return m_files.renameNoReplace(work, from, m_folder, name);
        if (m_method == SwapMethod::exchange) {
            if (const int exchanged = m_files.exchange(work, from, m_folder, name);
                exchanged != ENOTSUP)
                return exchanged;
        }
        const std::string aside = staging.fresh(outKind);
        if (const int moved = m_files.renameNoReplace(m_folder, name, work, aside))
            return moved;
        if (const int placed = m_files.renameNoReplace(work, from, m_folder, name)) {
            // What was there goes back; should even that fail, the record
            // says where it is and the next run settles it.
            m_files.renameNoReplace(work, aside, m_folder, name);
            return placed;
        }
        return 0;
    }

    int clearIn(OpenFolder& folder, const StagingNames& staging, const std::string& name,
                const QString& resistMessage) {
        int cleared = 0;
        for (const std::string& entry : entriesOf(folder, staging)) {
            ItemKind kind = ItemKind::missing;
            if (staging.matches(entry, StagingNames::aside) &&
                m_files.kindOf(m_folder, name, kind) == 0 && kind == ItemKind::missing &&
                m_files.renameNoReplace(folder, entry, m_folder, name) == 0) {
                if (m_log.note)
                    m_log.note(
                        u"Put back %1, which an interrupted installation had moved aside"_s.arg(
                            pathOf(name)));
                continue;
            }
            if (discard(folder, staging, entry, resistMessage))
                ++cleared;
        }
        return cleared;
    }

    // Takes an item out for good: it is renamed to a name that is never put
    // back (a half-removed tree must never be taken for a whole one), then
    // removed. What resists stays where nothing loads it and is reported.
    bool discard(OpenFolder& folder, const StagingNames& staging, std::string entry,
                 const QString& resistMessage) {
        if (!staging.matches(entry, StagingNames::doomed)) {
            const std::string doomed = staging.fresh(StagingNames::doomed);
            if (m_files.renameNoReplace(folder, entry, folder, doomed) == 0)
                entry = doomed;
        }
        if (const int error = m_files.removeTree(folder, entry)) {
            warn(resistMessage.arg(shownPath(joinPath(folder.path(), entry)),
                                   systemErrorText(error)));
            return false;
        }
        return true;
    }

    FilePrimitives& m_files;
    const FileOpsLog& m_log;
    SwapMethod m_method;
    OpenFolder& m_folder;
    NameLimits m_limits;
    std::unique_ptr<OpenFolder> m_work;
};

} // namespace

FileTransaction::FileTransaction(FilePrimitives& files, FileOpsLog log, SwapMethod method)
    : m_files(files)
    , m_log(std::move(log))
    , m_method(method) {}

void FileTransaction::place(const QString& folder, const std::vector<ComponentItem>& items) {
    if (items.empty())
        return;
    const QString firstTarget = folder + u'/' + items.front().name;
    const QString firstFailure = StagingMessages::copyFailed(items.front().source, firstTarget);
    const std::string folderBytes = bytesOf(folder, firstFailure);

    struct Planned {
        std::string name;
        std::string source;
        std::vector<std::pair<std::string, std::string>> additions;
        QString from;
        QString to;
    };
    std::vector<Planned> plan;
    for (const ComponentItem& item : items) {
        const QString to = folder + u'/' + item.name;
        const QString whatFailed = StagingMessages::copyFailed(item.source, to);
        Planned planned{
            bytesOf(item.name, whatFailed), bytesOf(item.source, whatFailed), {}, item.source, to};
        if (!isUsableName(planned.name) || planned.name == kWorkFolder)
            throw InstallerError::fromErrno(EINVAL, whatFailed);
        for (const auto& [inside, source] : item.additions)
            planned.additions.emplace_back(bytesOf(inside, whatFailed),
                                           bytesOf(source, whatFailed));
        plan.push_back(std::move(planned));
    }

    int error = 0;
    const std::unique_ptr<OpenFolder> open = m_files.openFolder(folderBytes, error);
    if (!open)
        throw InstallerError::fromErrno(error, firstFailure);
    // Everything from here to the end, clean-up included, happens under the
    // folder's lock, so it can never touch another installation's work.
    const FolderLock lock(*open, folder, m_files);
    FolderWork work(m_files, m_log, m_method, *open);

    std::vector<std::string> names;
    for (const Planned& item : plan)
        names.push_back(item.name);
    work.finishRecorded();
    work.clearInterrupted(names);

    // Nothing is written before every source is known to be there.
    for (const Planned& item : plan) {
        ItemKind kind = ItemKind::missing;
        if (const int sourceError = m_files.kindAt(item.source, kind))
            throw InstallerError::fromErrno(sourceError,
                                            StagingMessages::copyFailed(item.from, item.to));
        if (kind == ItemKind::folder && m_files.liesInside(*open, item.name, item.source))
            throw InstallerError(u"POSIX"_s, EINVAL,
                                 StagingMessages::copyFailed(item.from, item.to) +
                                     StagingMessages::insideSource());
    }

    // Every item is copied and on disk before anything is replaced.
    std::vector<std::string> staged;
    try {
        for (const Planned& item : plan)
            staged.push_back(
                work.stage(item.source, item.name, item.additions, item.from, item.to));
    } catch (const InstallerError&) {
        work.removeStaged(staged);
        throw;
    }
    if (const int syncError = work.syncStaged()) {
        work.removeStaged(staged);
        throw InstallerError::fromErrno(syncError, firstFailure);
    }

    Record record{Change::place, {}};
    for (std::size_t i = 0; i < plan.size(); ++i) {
        int idError = 0;
        const std::optional<FileId> target = work.identityOf(staged[i], true, idError);
        const std::optional<FileId> previous =
            idError == 0 ? work.identityOf(plan[i].name, false, idError) : std::nullopt;
        if (idError != 0 || !target) {
            work.removeStaged(staged);
            throw InstallerError::fromErrno(idError != 0 ? idError : ENOENT,
                                            StagingMessages::replaceFailed(plan[i].to));
        }
        record.items.push_back({plan[i].name, target, previous});
    }
    if (const int recordError = work.writeRecord(record)) {
        work.removeRecord();
        work.removeStaged(staged);
        throw InstallerError::fromErrno(recordError, StagingMessages::replaceFailed(firstTarget));
    }

    if (const Stop stop = work.settle(record, true, false); stop.error != 0) {
        const QString failed = StagingMessages::replaceFailed(work.pathOf(stop.name));
        if (work.settle(record, false, false).error != 0) {
            // Some item could not go back: the record stays, and the next
            // run completes or undoes the transaction.
            work.syncFolder();
            throw InstallerError::fromErrno(stop.error, failed);
        }
        work.syncFolder();
        work.removeRecord();
        work.discardLeftovers(names, StagingMessages::replacedCopyResists());
        throw InstallerError::fromErrno(stop.error, failed);
    }
    // The new names are on disk; the copies are in place either way.
    work.syncFolder();
    work.removeRecord();
    // The old items are out of the way; what of them resists stays in the
    // work folder, where nothing loads it, and the next run tries again.
    work.discardLeftovers(names, StagingMessages::replacedCopyResists());
}

QStringList FileTransaction::remove(const QString& folder, const QStringList& names) {
    if (names.isEmpty())
        return {};
    const QString firstFailure = StagingMessages::removeFailed(folder + u'/' + names.front());
    const std::string folderBytes = bytesOf(folder, firstFailure);
    std::vector<std::string> nameBytes;
    for (const QString& name : names) {
        const QString whatFailed = StagingMessages::removeFailed(folder + u'/' + name);
        nameBytes.push_back(bytesOf(name, whatFailed));
        if (!isUsableName(nameBytes.back()) || nameBytes.back() == kWorkFolder)
            throw InstallerError::fromErrno(EINVAL, whatFailed);
    }

    int error = 0;
    const std::unique_ptr<OpenFolder> open = m_files.openFolder(folderBytes, error);
    if (!open) {
        if (error == ENOENT || error == ENOTDIR)
            return {};
        throw InstallerError::fromErrno(error, firstFailure);
    }
    const FolderLock lock(*open, folder, m_files);
    FolderWork work(m_files, m_log, m_method, *open);
    work.finishRecorded();
    work.clearInterrupted(nameBytes);

    Record record{Change::remove, {}};
    QStringList present;
    for (qsizetype i = 0; i < names.size(); ++i) {
        const std::optional<FileId> previous = work.identityOf(nameBytes[i], false, error);
        if (error != 0)
            throw InstallerError::fromErrno(
                error, StagingMessages::removeFailed(work.pathOf(nameBytes[i])));
        if (!previous)
            continue;
        record.items.push_back({nameBytes[i], std::nullopt, previous});
        present.append(names[i]);
    }
    if (record.items.empty())
        return {};
    if (const int recordError = work.writeRecord(record)) {
        work.removeRecord();
        throw InstallerError::fromErrno(recordError, firstFailure);
    }
    // Each item leaves where it is loaded in one rename: whenever this
    // stops, an item is either all there or gone from there.
    if (const Stop stop = work.settle(record, true, false); stop.error != 0) {
        const QString failed = StagingMessages::removeFailed(work.pathOf(stop.name));
        if (work.settle(record, false, false).error == 0)
            work.removeRecord();
        work.syncFolder();
        throw InstallerError::fromErrno(stop.error, failed);
    }
    work.syncFolder();
    work.removeRecord();
    work.discardLeftovers(nameBytes, StagingMessages::removedItemResists());
    return present;
}

void FileTransaction::finishInterrupted(const QString& folder, const QStringList& names) {
    const QString whatFailed = u"Could not open the folder %1"_s.arg(shownPath(folder));
    const std::string folderBytes = bytesOf(folder, whatFailed);
    std::vector<std::string> nameBytes;
    for (const QString& name : names)
        nameBytes.push_back(bytesOf(name, whatFailed));
    int error = 0;
    const std::unique_ptr<OpenFolder> open = m_files.openFolder(folderBytes, error);
    if (!open) {
        if (error == ENOENT || error == ENOTDIR)
            return;
        throw InstallerError::fromErrno(error, whatFailed);
    }
    const FolderLock lock(*open, folder, m_files);
    FolderWork work(m_files, m_log, m_method, *open);
    work.finishRecorded();
    work.clearInterrupted(nameBytes);
}
