/*
 * Walks a folder tree depth first, visiting each item in the byte order of its UTF-8 name. One
 * Walker keeps a single path buffer: each child's name is appended for its visit and cut off again
 * afterwards. walkTree checks the root and strips its trailing separators before walking. A visit
 * that answers false ends the whole walk.
 */
#include "../TreeWalk.h"

#include "WinFiles.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

struct Entry {
    std::string name; // UTF-8, so that sorting gives byte order
    ItemInfo info;
};

class Walker {
public:
    // Keeps visit by reference; this Walker lives only within walkTree's call, which holds visit.
    Walker(QByteArray path, bool skipHidden, const std::function<bool(const TreeItem&)>& visit)
        : m_path(std::move(path))
        , m_skipHidden(skipHidden)
        , m_visit(visit) {}

    // The whole folder is listed and sorted before any visit, so the find handle is closed before
    // the walk goes deeper.
    void walk() {
        std::vector<Entry> entries;
        WIN32_FIND_DATAW data;
        const std::string folder(m_path.constData(), static_cast<std::size_t>(m_path.size()));
        const HANDLE find = ::FindFirstFileExW(wide(folder + "/*").c_str(), FindExInfoBasic, &data,
                                               FindExSearchNameMatch, nullptr, 0);
        if (find == INVALID_HANDLE_VALUE)
            return; // unreadable: passed over
        do {
            const std::wstring name = data.cFileName;
            // A name with ':' is a stream listed as a file (Wine); NTFS never lists one.
            if (name == L"." || name == L".." || name.find(L':') != name.npos)
                continue;
            // With skipHidden, a name starting with '.' is left out, and a folder's whole content
            // goes with it.
            if (m_skipHidden && name[0] == L'.')
                continue;
            // For a reparse point, dwReserved0 holds its reparse tag, which ItemInfo takes beside
            // the attributes.
            entries.push_back(Entry{utf8(name), ItemInfo{data.dwFileAttributes, data.dwReserved0}});
        } while (::FindNextFileW(find, &data));
        ::FindClose(find);
        std::sort(entries.begin(), entries.end(),
                  [](const Entry& a, const Entry& b) { return a.name < b.name; });

        // With m_path "C:/a" and child "b", the visit sees "C:/a/b". Afterwards m_path is cut back
        // to "C:/a", as it was given.
        const qsizetype base = m_path.size();
        for (const Entry& entry : entries) {
            if (m_stopped)
                break;
            m_path.truncate(base);
            m_path.append('/');
            m_path.append(entry.name.data(), static_cast<qsizetype>(entry.name.size()));
            const bool isLink = entry.info.isLink();
            // A link to a folder is reported as a link only and is never entered.
            const bool isDirectory = entry.info.isDirectory() && !isLink;
            // m_stopped is also checked by the loops of the enclosing walk calls, so a false
            // answer ends every level.
            if (!m_visit(TreeItem{m_path, isLink, isDirectory})) {
                m_stopped = true;
                break;
            }
            if (isDirectory)
                walk();
        }
        m_path.truncate(base);
    }

private:
    QByteArray m_path;
    bool m_skipHidden;
    const std::function<bool(const TreeItem&)>& m_visit;
    bool m_stopped = false;
};

} // namespace

bool walkTree(const QByteArray& root, bool skipHidden,
              const std::function<bool(const TreeItem&)>& visit) {
    // An empty root, or one with an embedded NUL, cannot name an item.
    if (root.isEmpty() || root.contains('\0'))
        return false;
    // The root itself is followed when it is a link, as opening it would.
    const DWORD attributes = ::GetFileAttributesW(wide(root.toStdString()).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
        return false;
    QByteArray prefix = root;
    while (prefix.endsWith('/') || prefix.endsWith('\\'))
        prefix.chop(1); // "C:/" becomes "C:", so its items read "C:/name"
    Walker(prefix, skipHidden, visit).walk();
    return true;
}
