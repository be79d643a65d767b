/*
 * Builds the names of staging items from an item's name. Each name is a stem, followed by a kind
 * marker and six random letters or digits. The stem is a prefix plus the name or, when that is too
 * long, a cut name with a hash. fresh makes a new name; matches recognises one by the same stem,
 * so items left from a run can be found on a later run. joinPath and the StagingMessages texts
 * give the display forms the staging code reports.
 */
#include "StagingNames.h"

#include "FileOps.h"
#include "platform/PathBytes.h"

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <random>

using namespace Qt::StringLiterals;

namespace {

constexpr std::size_t kRandomLength = 6;

// Draws six characters from std::random_device, each uniform over the 62 letters and digits; the
// upper bound sizeof alphabet - 2 is index 61, which leaves out the terminating NUL.
std::string randomSuffix() {
    static constexpr char alphabet[] =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::random_device device;
    std::uniform_int_distribution<std::size_t> pick(0, sizeof alphabet - 2);
    std::string suffix;
    for (std::size_t i = 0; i < kRandomLength; ++i)
        suffix += alphabet[pick(device)];
    return suffix;
}

// True for a UTF-8 continuation byte, one of the form 10xxxxxx.
bool isUtf8Continuation(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

} // namespace

StagingNames StagingNames::inWorkFolder(const std::string& name, NameLimits limits) {
    return StagingNames(name, "", {".new-", ".old-", ".del-"}, limits);
}

StagingNames StagingNames::besideDestination(const std::string& name, NameLimits limits) {
    return StagingNames(name, ".", {".quorvin-new-", ".quorvin-old-", ".quorvin-del-"}, limits);
}

StagingNames::StagingNames(const std::string& name, const std::string& prefix,
                           std::array<std::string, 3> markers, NameLimits limits)
    : m_markers(std::move(markers)) {
    // These are the bytes left for the stem once prefix, marker and suffix fit; all three markers
    // of a set have one length, so the first stands for all. With maxBytes 255 in the work folder:
    // 255 - 0 - 5 - 6 = 244.
    const std::size_t room = limits.maxBytes - prefix.size() - m_markers[0].size() - kRandomLength;
    if (name.size() <= room) {
        m_stem = prefix + name;
        return;
    }
    std::uint64_t hash = 14695981039346656037ull; // FNV-1a: stable across runs
    for (const unsigned char c : name)
        hash = (hash ^ c) * 1099511628211ull;
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash));
    // Here 17 bytes go to "~" and the 16 hex digits. A 300-byte name with room 244 keeps 227
    // bytes, so the stem is 244 bytes and the full name 255.
    std::size_t kept = room - 17;
    // Moves the cut back past continuation bytes, so name[kept], the first byte dropped, starts a
    // character and none is split.
    while (limits.wholeCharacters && kept > 0 && isUtf8Continuation(name[kept]))
        --kept;
    m_stem = prefix + name.substr(0, kept) + "~" + hex;
}

std::string StagingNames::fresh(Kind kind) const {
    return m_stem + m_markers[kind] + randomSuffix();
}

bool StagingNames::matches(const std::string& entry, Kind kind) const {
    const std::string& marker = m_markers[kind];
    if (entry.size() != m_stem.size() + marker.size() + kRandomLength ||
        entry.compare(0, m_stem.size(), m_stem) != 0 ||
        entry.compare(m_stem.size(), marker.size(), marker) != 0)
        return false;
    // The suffix must be six letters or digits, as randomSuffix makes them.
    for (std::size_t i = entry.size() - kRandomLength; i < entry.size(); ++i) {
        if (!std::isalnum(static_cast<unsigned char>(entry[i])))
            return false;
    }
    return true;
}

bool StagingNames::matchesAny(const std::string& entry) const {
    return matches(entry, copy) || matches(entry, aside) || matches(entry, doomed);
}

QString joinPath(const std::string& folder, const std::string& name) {
    return pathFromBytes(QByteArray::fromStdString(joinPathBytes(folder, name)));
}

namespace StagingMessages {

QString copyFailed(const QString& from, const QString& to) {
    return u"Could not copy %1 to %2"_s.arg(shownPath(from), shownPath(to));
}

QString replaceFailed(const QString& to) {
    return u"Could not replace %1"_s.arg(shownPath(to));
}

QString removeFailed(const QString& path) {
    return u"Could not remove %1"_s.arg(shownPath(path));
}

QString insideSource() {
    return u": the destination lies inside the source"_s;
}

QString folderNotDurable(const QString& folder, const QString& reason) {
    return u"Could not write the folder %1 to disk: %2"_s.arg(shownPath(folder), reason);
}

QString replacedCopyResists() {
    return u"Could not remove the replaced copy, kept at %1: %2. The next installation tries "
           u"again."_s;
}

QString removedItemResists() {
    return u"Could not remove everything of the removed item, kept at %1: %2. The next "
           u"installation or removal tries again."_s;
}

} // namespace StagingMessages
