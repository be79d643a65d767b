#include "TreeComparison.h"

#include "InstallerError.h"
#include "platform/posix/PosixFiles.h"
#include "platform/Quarantine.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

QString kindOf(mode_t mode) {
    if (S_ISDIR(mode))
        return u"a folder"_s;
    if (S_ISLNK(mode))
        return u"a link"_s;
    if (S_ISREG(mode))
        return u"a file"_s;
    return u"a special file"_s;
}

std::string childOf(const std::string& folder, const std::string& name) {
    return folder.empty() ? name : folder + "/" + name;
}

// Reads as much as asked unless the file ends first; the count read, or -1.
ssize_t readFully(int fd, char* buffer, size_t size) {
    size_t done = 0;
    while (done < size) {
        const ssize_t got = ::read(fd, buffer + done, size - done);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return -1;
        if (got == 0)
            break;
        done += static_cast<size_t>(got);
    }
    return static_cast<ssize_t>(done);
}

// 0 when both files hold the same bytes, -1 when they differ, or the error
// that stopped the reading.
int compareContents(const std::string& a, const std::string& b) {
    const FileDescriptor first(::open(a.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!first.valid())
        return errno;
    const FileDescriptor second(::open(b.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!second.valid())
        return errno;
    constexpr size_t chunk = 256 * 1024;
    std::vector<char> left(chunk);
    std::vector<char> right(chunk);
    for (;;) {
        const ssize_t l = readFully(first.get(), left.data(), chunk);
        const ssize_t r = readFully(second.get(), right.data(), chunk);
        if (l < 0 || r < 0)
            return errno;
        if (l != r || std::memcmp(left.data(), right.data(), static_cast<size_t>(l)) != 0)
            return -1;
        if (static_cast<size_t>(l) < chunk)
            return 0;
    }
}

std::string linkTarget(const std::string& path) {
    std::string target(4096, '\0');
    const ssize_t length = ::readlink(path.c_str(), target.data(), target.size());
    target.resize(length < 0 ? 0 : static_cast<size_t>(length));
    return target;
}

std::vector<std::string> sortedEntries(const std::string& folder) {
    std::vector<std::string> names;
    const FileDescriptor fd(
        ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (fd.valid())
        listDirectory(fd.get(), names);
    std::sort(names.begin(), names.end());
    return names;
}

class Comparison {
public:
    Comparison(const ComparisonRules& rules, const DiscrepancyHandler& report)
        : m_rules(rules)
        , m_report(report) {}

    void item(const std::string& bundled, const std::string& installed,
              const std::string& relative) {
        struct stat source;
        struct stat target;
        if (::lstat(bundled.c_str(), &source) != 0)
            return; // gone from the bundle while being read: nothing to compare
        if (::lstat(installed.c_str(), &target) != 0) {
            if (errno == ENOENT || errno == ENOTDIR)
                m_report(Discrepancy::missing, installed, QString());
            else
                m_report(Discrepancy::changed, installed,
                         u"cannot be read: "_s + systemErrorText(errno));
            return;
        }
        if ((source.st_mode & S_IFMT) != (target.st_mode & S_IFMT)) {
            m_report(
                Discrepancy::wrongType, installed,
                u"is %1 where %2 belongs"_s.arg(kindOf(target.st_mode), kindOf(source.st_mode)));
            return;
        }
        if (!S_ISLNK(target.st_mode) && m_rules.mustBeUnmarked &&
            m_rules.mustBeUnmarked(relative) &&
            QuarantineAttribute::probeNoFollow(installed.c_str()) >= 0)
            m_report(Discrepancy::quarantined, installed, QString());

        if (S_ISLNK(source.st_mode)) {
            if (linkTarget(bundled) != linkTarget(installed))
                m_report(Discrepancy::changed, installed, QString());
        } else if (S_ISREG(source.st_mode)) {
            file(bundled, installed, relative, source, target);
        } else if (S_ISDIR(source.st_mode)) {
            folder(bundled, installed, relative);
        }
    }

private:
    void file(const std::string& bundled, const std::string& installed, const std::string& relative,
              const struct stat& source, const struct stat& target) {
        if (source.st_size != target.st_size) {
            m_report(Discrepancy::changed, installed, QString());
        } else if (const int outcome = compareContents(bundled, installed); outcome == -1) {
            m_report(Discrepancy::changed, installed, QString());
        } else if (outcome != 0) {
            m_report(Discrepancy::changed, installed,
                     u"cannot be read: "_s + systemErrorText(outcome));
        }
        const bool runnable = (source.st_mode & S_IXUSR) ||
                              (m_rules.mustBeRunnable && m_rules.mustBeRunnable(relative));
        if (runnable && !(target.st_mode & S_IXUSR))
            m_report(Discrepancy::notRunnable, installed, QString());
    }

    void folder(const std::string& bundled, const std::string& installed,
                const std::string& relative) {
        const std::vector<std::string> names = sortedEntries(bundled);
        for (const std::string& name : names)
            item(bundled + "/" + name, installed + "/" + name, childOf(relative, name));
        if (!m_rules.listExtras)
            return;
        for (const std::string& name : sortedEntries(installed)) {
            if (std::binary_search(names.begin(), names.end(), name))
                continue;
            if (relative.empty() &&
                std::find(m_rules.addedAtRoot.begin(), m_rules.addedAtRoot.end(), name) !=
                    m_rules.addedAtRoot.end())
                continue;
            m_report(Discrepancy::extra, installed + "/" + name, QString());
        }
    }

    const ComparisonRules& m_rules;
    const DiscrepancyHandler& m_report;
};

} // namespace

void compareWithBundle(const std::string& bundled, const std::string& installed,
                       const ComparisonRules& rules, const DiscrepancyHandler& report) {
    Comparison(rules, report).item(bundled, installed, std::string());
}
