/*
 * Walks the tree under a root folder depth first, calling visit for every item below it with its
 * full path and whether it is a link or a folder. walkTree checks and opens the root, then hands
 * the descriptor and the root path without trailing slashes to a Walker. Each level reads its
 * entries, sorts them and visits them, descending into folders as it goes. A single path buffer is
 * extended for each item and cut back afterwards. Once visit returns false, no further item is
 * visited at any level.
 */
#include "../TreeWalk.h"

#include <algorithm>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

struct Entry {
    std::string name;
    unsigned char type;
};

class Walker {
public:
    Walker(QByteArray path, bool skipHidden, const std::function<bool(const TreeItem&)>& visit)
        : m_path(std::move(path))
        , m_skipHidden(skipHidden)
        , m_visit(visit) {}

    // Takes ownership of dirFd.
    void walk(int dirFd) {
        // fdopendir owns the descriptor only once it succeeds, so on failure it is closed here.
        DIR* dir = ::fdopendir(dirFd);
        if (!dir) {
            ::close(dirFd);
            return;
        }
        std::vector<Entry> entries;
        while (const dirent* entry = ::readdir(dir)) {
            const char* name = entry->d_name;
            if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
                continue;
            if (m_skipHidden && name[0] == '.')
                continue;
            entries.push_back(Entry{name, entry->d_type});
        }
        // Sorting by byte value makes the order independent of the directory's own order; "B"
        // comes before "a".
        std::sort(entries.begin(), entries.end(),
                  [](const Entry& a, const Entry& b) { return a.name < b.name; });

        const qsizetype base = m_path.size();
        for (Entry& entry : entries) {
            if (m_stopped)
                break;
            // Cutting back to the parent's length before each append keeps only the current item's
            // path in the buffer; the cut after the loop restores the parent's path for the
            // caller.
            m_path.truncate(base);
            m_path.append('/');
            m_path.append(entry.name.data(), static_cast<qsizetype>(entry.name.size()));
            // Some file systems leave d_type unknown; fstatat without following links supplies it,
            // and if that fails the item is reported as neither link nor folder and is not
            // entered.
            if (entry.type == DT_UNKNOWN) {
                struct stat st;
                if (::fstatat(::dirfd(dir), entry.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0)
                    entry.type = IFTODT(st.st_mode);
            }
            const bool isDirectory = entry.type == DT_DIR;
            if (!m_visit(TreeItem{m_path, entry.type == DT_LNK, isDirectory})) {
                m_stopped = true;
                break;
            }
            if (isDirectory) {
                // O_NOFOLLOW refuses a link that replaced the folder after it was listed; a child
                // that cannot be opened is skipped silently.
                const int child = ::openat(::dirfd(dir), entry.name.c_str(),
                                           O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
                if (child >= 0)
                    walk(child);
            }
        }
        m_path.truncate(base);
        ::closedir(dir);
    }

private:
    QByteArray m_path;
    bool m_skipHidden;
    const std::function<bool(const TreeItem&)>& m_visit;
    // Checked in every level's loop, so one refusal from visit unwinds the whole recursion.
    bool m_stopped = false;
};

} // namespace

bool walkTree(const QByteArray& root, bool skipHidden,
              const std::function<bool(const TreeItem&)>& visit) {
    // A path with a NUL byte would be cut short by open and name another item.
    if (root.isEmpty() || root.contains('\0'))
        return false;
    const int fd = ::open(root.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    QByteArray prefix = root;
    while (prefix.endsWith('/'))
        prefix.chop(1); // "/" becomes "", so its items read "/name"
    Walker(prefix, skipHidden, visit).walk(fd);
    return true;
}
