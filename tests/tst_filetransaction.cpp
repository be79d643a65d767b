// The crash-safe protocol on its own, over stand-in file primitives that keep
// a tree in memory: each branch of the sequence (a failing exchange, a
// failing put-back, a kill after any primitive call, a damaged record) is
// driven here the same way on every system, without a real file system. The
// real primitives keep their tests on real folders.
#include "TestSupport.h"
#include "core/FileOps.h"
#include "core/FolderLock.h"
#include "core/InstallerError.h"

#include <QTest>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// Thrown by the stand-in when a run is killed: nothing after it reaches the
// tree, as nothing reaches a disk after a process has died.
struct Killed {};

// One entry of the in-memory tree. The same struct serves as a file, a folder or a link, and only
// the primitives below give the type a meaning. A link is never followed, because its target is
// kept as plain content.
struct Node {
    enum class Type { file, folder, link };
    Type type = Type::file;
    std::string content; // a file's bytes, a link's target
    // Children are kept by name in a std::map, so a listing comes out sorted. They are held by
    // shared_ptr, so an exchange or a rename moves a whole subtree by swapping or moving one
    // pointer.
    std::map<std::string, std::shared_ptr<Node>> children;
    // makeNode gives each node a fresh identity. The root keeps the default one. Identity travels
    // with the node through exchanges and renames, as an inode does.
    FileId id;
};

// An open folder handle. It holds the node itself, not the path, so it keeps reaching the same
// folder even after that folder is renamed. m_path is the path it was opened by, and it is used
// only to spell out the paths of later calls.
class FakeFolder final : public OpenFolder {
public:
    FakeFolder(std::shared_ptr<Node> node, std::string path)
        : node(std::move(node))
        , m_path(std::move(path)) {}
    const std::string& path() const override { return m_path; }
    std::shared_ptr<Node> node;

private:
    std::string m_path;
};

// A held lock that shows up only as a count. It raises the count on construction and lowers it on
// destruction, so locksHeld returning to 0 proves that every lock was dropped, also on the way out
// of a killed run.
class FakeLock final : public HeldFolderLock {
public:
    explicit FakeLock(int& held)
        : m_held(held) {
        ++m_held;
    }
    ~FakeLock() override { --m_held; }

private:
    // This is a reference to FakeFiles::locksHeld, so a lock must not outlive the FakeFiles that
    // made it.
    int& m_held;
};

// One primitive call, as the fault hook sees it: the operation and the paths
// it concerns.
struct Call {
    // The name the fault hook matches on. renameNoReplace reports itself as "rename".
    std::string op;
    // This is the path the call acts on. For copy it is the source, and for exchange and rename it
    // is the first of the two paths.
    std::string first;
    // This is the destination for copy, exchange and rename, and it is empty for every other call.
    std::string second;
};

// The file primitives over the in-memory tree. Each call passes begin first, which counts it, lets
// the fault hook fail it before it takes effect, and fails it once the run is dead. Only put and
// at reach the tree directly, and the tests use them for setup and inspection.
class FakeFiles final : public FilePrimitives {
public:
    // The root starts as a folder, so absolute paths can be resolved and created below it.
    FakeFiles() { root->type = Node::Type::folder; }

    std::shared_ptr<Node> root = std::make_shared<Node>();
    // When false, exchange answers ENOTSUP. The tests that fault "rename" calls set it to false,
    // because their hooks expect the transaction to move items by renaming.
    bool canExchange = true;
    // When true, every lock attempt that passes begin fails with EWOULDBLOCK, as if another
    // process held the folder.
    bool lockedElsewhere = false;
    // Written only by FakeLock. The kill test checks that it is back at 0 after every run.
    int locksHeld = 0;
    // Counts calls that passed begin while the run was alive, including calls the fault hook
    // failed. It does not count calls made after a kill.
    int calls = 0;
    int killAfter = -1; // the call after which the run dies
    // Returns an errno to fail the call before it changes anything, or 0 to let it go ahead. It is
    // empty by default and cleared by revive.
    std::function<int(const Call&)> fault;

    // The node at an absolute path ("/a/b"), links not followed.
    std::shared_ptr<Node> at(const std::string& path) const {
        // The walk starts at the root, and start = 1 skips the leading slash. For "/a/b", the
        // first pass takes "a" and moves start to 3, and the second takes "b", finds no further
        // slash and sets start to the size, which ends the loop. For "/" the loop never runs, so
        // the root is returned.
        std::shared_ptr<Node> node = root;
        std::size_t start = 1;
        while (node && start < path.size()) {
            const std::size_t end = path.find('/', start);
            const std::string name = path.substr(start, end - start);
            const auto child = node->children.find(name);
            // A missing name makes the node null, and the loop stops. A link has no children, so a
            // path that goes on through a link resolves to null instead of to the link's target.
            node = child == node->children.end() ? nullptr : child->second;
            start = end == std::string::npos ? path.size() : end + 1;
        }
        return node;
    }

    std::shared_ptr<Node> makeNode(Node::Type type, std::string content = {}) {
        auto node = std::make_shared<Node>();
        node->type = type;
        node->content = std::move(content);
        // Identities are {1, n}, with n counting up from 1 in each FakeFiles, so no two nodes made
        // here share one. The setup trees of two FakeFiles objects built the same way get the same
        // identities.
        node->id = FileId{1, ++m_nextId};
        return node;
    }

    // Creates what path names, with its folders.
    void put(const std::string& path, Node::Type type, const std::string& content = {}) {
        // Setup only: put does not pass begin, so it is never counted, faulted or killed.
        std::shared_ptr<Node> folder = root;
        std::size_t start = 1;
        for (;;) {
            const std::size_t end = path.find('/', start);
            const std::string name = path.substr(start, end - start);
            if (end == std::string::npos) {
                // The last name is assigned, so putting an existing path replaces the node and its
                // whole subtree.
                folder->children[name] = makeNode(type, content);
                return;
            }
            // operator[] makes an empty entry for a missing folder, and the next line fills it
            // with a new folder.
            auto& child = folder->children[name];
            if (!child)
                child = makeNode(Node::Type::folder);
            folder = child;
            start = end + 1;
        }
    }

    std::unique_ptr<OpenFolder> openFolder(const std::string& path, int& error) override {
        // The fault comes first, so a failed call leaves the error the hook chose even when the
        // path exists.
        if (const int failed = begin({"openFolder", path, {}})) {
            error = failed;
            return nullptr;
        }
        const std::shared_ptr<Node> node = at(path);
        // at does not follow links, so a link at the path answers ENOTDIR and is never opened as a
        // folder.
        error = !node ? ENOENT : node->type != Node::Type::folder ? ENOTDIR : 0;
        return error ? nullptr : std::make_unique<FakeFolder>(node, path);
    }

    std::unique_ptr<OpenFolder> openChildFolder(OpenFolder& folder, const std::string& name,
                                                int& error) override {
        if (const int failed = begin({"openChildFolder", join(folder, name), {}})) {
            error = failed;
            return nullptr;
        }
        // The checks mirror an open that does not follow links. A link answers ELOOP, anything
        // else that is not a folder answers ENOTDIR, and only a real folder gives a handle.
        const std::shared_ptr<Node> node = child(folder, name);
        error = !node                              ? ENOENT
                : node->type == Node::Type::link   ? ELOOP
                : node->type != Node::Type::folder ? ENOTDIR
                                                   : 0;
        return error ? nullptr : std::make_unique<FakeFolder>(node, join(folder, name));
    }

    // The third argument is accepted but ignored, since the tree has no hidden flag.
    int makeFolder(OpenFolder& folder, const std::string& name, bool) override {
        if (const int failed = begin({"makeFolder", join(folder, name), {}}))
            return failed;
        // Any existing child under that name, of whatever type, blocks the new folder.
        if (child(folder, name))
            return EEXIST;
        nodeOf(folder)->children[name] = makeNode(Node::Type::folder);
        return 0;
    }

    int removeEmptyFolder(OpenFolder& folder, const std::string& name) override {
        if (const int failed = begin({"removeEmptyFolder", join(folder, name), {}}))
            return failed;
        const std::shared_ptr<Node> node = child(folder, name);
        if (!node)
            return ENOENT;
        if (node->type != Node::Type::folder)
            return ENOTDIR;
        // Only an empty folder is removed. A folder with contents answers ENOTEMPTY and stays
        // whole.
        if (!node->children.empty())
            return ENOTEMPTY;
        nodeOf(folder)->children.erase(name);
        return 0;
    }

    int kindOf(OpenFolder& folder, const std::string& name, ItemKind& kind) override {
        if (const int failed = begin({"kindOf", join(folder, name), {}}))
            return failed;
        // A missing name is not an error here. The call succeeds and reports the kind as missing,
        // unlike kindAt, which answers ENOENT.
        kind = kindOfNode(child(folder, name));
        return 0;
    }

    int kindAt(const std::string& path, ItemKind& kind) override {
        if (const int failed = begin({"kindAt", path, {}}))
            return failed;
        kind = kindOfNode(at(path));
        // kind is set before the error is returned, so a caller sees it as missing and also gets
        // ENOENT.
        return kind == ItemKind::missing ? ENOENT : 0;
    }

    int identify(OpenFolder& folder, const std::string& name, FileId& id) override {
        if (const int failed = begin({"identify", join(folder, name), {}}))
            return failed;
        const std::shared_ptr<Node> node = child(folder, name);
        if (!node)
            return ENOENT;
        // The node's own identity, so a copy, which deepCopy gives a fresh one, never looks like
        // its source.
        id = node->id;
        return 0;
    }

    int identifyFolder(OpenFolder& folder, FileId& id) override {
        if (const int failed = begin({"identifyFolder", folder.path(), {}}))
            return failed;
        id = nodeOf(folder)->id;
        return 0;
    }

    int list(OpenFolder& folder, std::vector<std::string>& names) override {
        if (const int failed = begin({"list", folder.path(), {}}))
            return failed;
        // Names are appended to whatever the vector already holds, in the map's sorted order.
        for (const auto& [name, node] : nodeOf(folder)->children)
            names.push_back(name);
        return 0;
    }

    CopyOutcome copy(const std::string& source, OpenFolder& folder,
                     const std::string& name) override {
        if (const int failed = begin({"copy", source, join(folder, name)}))
            return {failed, {}};
        // The source is an absolute path resolved without following links.
        const std::shared_ptr<Node> from = at(source);
        if (!from)
            return {ENOENT, {}};
        // The copy never overwrites: an existing destination answers EEXIST and is left as it was.
        if (child(folder, name))
            return {EEXIST, {}};
        // The whole subtree lands in one call, so a kill right after it leaves a complete copy.
        nodeOf(folder)->children[name] = deepCopy(*from);
        // The default-built outcome is what success returns here. Failures carry the errno as the
        // first member.
        return {};
    }

    int exchange(OpenFolder& first, const std::string& firstName, OpenFolder& second,
                 const std::string& secondName) override {
        // The fault is checked before canExchange, so a hook sees and counts an exchange even when
        // exchanging is turned off.
        if (const int failed =
                begin({"exchange", join(first, firstName), join(second, secondName)}))
            return failed;
        if (!canExchange)
            return ENOTSUP;
        auto& a = nodeOf(first)->children;
        auto& b = nodeOf(second)->children;
        // Both sides must already exist. Otherwise the call fails before the operator[] calls
        // below could create empty entries.
        if (!a.count(firstName) || !b.count(secondName))
            return ENOENT;
        // Swapping the two pointers swaps the subtrees together with their identities in one step,
        // so no call count falls between "old out" and "new in".
        std::swap(a[firstName], b[secondName]);
        return 0;
    }

    int renameNoReplace(OpenFolder& from, const std::string& fromName, OpenFolder& to,
                        const std::string& toName) override {
        if (const int failed = begin({"rename", join(from, fromName), join(to, toName)}))
            return failed;
        const std::shared_ptr<Node> node = child(from, fromName);
        if (!node)
            return ENOENT;
        // Like a no-replace rename, an existing destination answers EEXIST, and the source stays
        // where it was.
        if (child(to, toName))
            return EEXIST;
        nodeOf(from)->children.erase(fromName);
        nodeOf(to)->children[toName] = node;
        return 0;
    }

    int removeTree(OpenFolder& folder, const std::string& name) override {
        if (const int failed = begin({"removeTree", join(folder, name), {}}))
            return failed;
        // The name and everything under it go in one step, whatever its type.
        return nodeOf(folder)->children.erase(name) ? 0 : ENOENT;
    }

    int writeFile(OpenFolder& folder, const std::string& name, const std::string& bytes) override {
        if (const int failed = begin({"writeFile", join(folder, name), {}}))
            return failed;
        // An existing file is never overwritten. The whole content arrives in one call, so a
        // record cut short has to be built directly with put, as the damaged-record test does.
        if (child(folder, name))
            return EEXIST;
        nodeOf(folder)->children[name] = makeNode(Node::Type::file, bytes);
        return 0;
    }

    int readFile(OpenFolder& folder, const std::string& name, std::size_t maxBytes,
                 std::string& bytes) override {
        if (const int failed = begin({"readFile", join(folder, name), {}}))
            return failed;
        const std::shared_ptr<Node> node = child(folder, name);
        if (!node)
            return ENOENT;
        // Folders and links answer EINVAL, so reading through a link is refused.
        if (node->type != Node::Type::file)
            return EINVAL;
        // Content beyond maxBytes is dropped without an error. For example, with maxBytes 4, "new
        // data" reads as "new ".
        bytes = node->content.substr(0, maxBytes);
        return 0;
    }

    // The tree is always as durable as it will ever be, so both syncs only count and can fail or
    // mark a kill point.
    int syncFileSystem(OpenFolder& folder) override {
        return begin({"syncFileSystem", folder.path(), {}});
    }
    int syncFolder(OpenFolder& folder) override { return begin({"syncFolder", folder.path(), {}}); }

    std::unique_ptr<HeldFolderLock> lock(OpenFolder& folder, int& error) override {
        error = begin({"lock", folder.path(), {}});
        // A fault on the call wins. Otherwise lockedElsewhere gives EWOULDBLOCK, and only a clean
        // call makes a FakeLock.
        if (error == 0 && lockedElsewhere)
            error = EWOULDBLOCK;
        return error ? nullptr : std::make_unique<FakeLock>(locksHeld);
    }

    bool liesInside(OpenFolder& folder, const std::string& name,
                    const std::string& source) override {
        // A plain prefix test on paths, which is not counted and cannot fail. For example, folder
        // "/xp/PythonPlugins" with name "PI_x.py" and source "/xp" gives true, because
        // "/xp/PythonPlugins/PI_x.py" starts with "/xp/". Source "/bundle" gives false.
        return join(folder, name).rfind(source + "/", 0) == 0;
    }

    // Fixed limits, which are not counted as a call and cannot be faulted.
    NameLimits nameLimits() const override { return {255, false}; }

private:
    // Counts the call; once the run is dead, every call fails unseen.
    int begin(const Call& call) {
        // A dead run fails every call with EIO and neither asks the hook nor counts, so the tree
        // stays as the kill left it.
        if (m_dead)
            return EIO;
        // The hook runs before the count rises, so inside it calls is the number of earlier calls,
        // and this call's index is calls + 1.
        const int failed = fault ? fault(call) : 0;
        ++calls;
        return failed;
    }

public:
    // After a call: the run dies here when asked to.
    void checkKill() {
        // killAfter k means the run dies once k calls have been counted, so the k-th call has
        // already taken effect. m_dead is set before the throw, so anything run while unwinding
        // meets EIO.
        if (!m_dead && killAfter >= 0 && calls >= killAfter) {
            m_dead = true;
            throw Killed{};
        }
    }
    bool dead() const { return m_dead; }
    // Readies the same tree for the next run. The tree, canExchange, lockedElsewhere and locksHeld
    // stay, while the death, the kill point, the count and the hook are cleared.
    void revive() {
        m_dead = false;
        killAfter = -1;
        calls = 0;
        fault = {};
    }

private:
    static std::shared_ptr<Node> nodeOf(OpenFolder& folder) {
        // This assumes every folder handed in was opened by this FakeFiles. KillingFiles only
        // forwards the FakeFolders it got from here.
        return static_cast<FakeFolder&>(folder).node;
    }
    static std::shared_ptr<Node> child(OpenFolder& folder, const std::string& name) {
        const auto& children = nodeOf(folder)->children;
        const auto found = children.find(name);
        return found == children.end() ? nullptr : found->second;
    }
    static std::string join(OpenFolder& folder, const std::string& name) {
        // The root is joined separately, giving "/name" instead of "//name", so call paths match
        // the strings the fault hooks compare with.
        return folder.path() == "/" ? "/" + name : folder.path() + "/" + name;
    }
    static ItemKind kindOfNode(const std::shared_ptr<Node>& node) {
        if (!node)
            return ItemKind::missing;
        switch (node->type) {
        case Node::Type::file:
            return ItemKind::file;
        case Node::Type::folder:
            return ItemKind::folder;
        case Node::Type::link:
            return ItemKind::link;
        }
        // Reached only for a type value outside the enum.
        return ItemKind::other;
    }
    std::shared_ptr<Node> deepCopy(const Node& from) {
        // makeNode gives every copied node a fresh identity. Subtrees are copied by recursion.
        std::shared_ptr<Node> copy = makeNode(from.type, from.content);
        for (const auto& [name, child] : from.children)
            copy->children[name] = deepCopy(*child);
        return copy;
    }

    // Counts identities handed out, and only grows.
    std::uint64_t m_nextId = 0;
    bool m_dead = false;
};

// Kills happen after a primitive call has taken effect: the stand-in checks
// after every call, through this wrapper's forwarding.
class KillingFiles final : public FilePrimitives {
public:
    // Holds a reference, so the FakeFiles must outlive it.
    explicit KillingFiles(FakeFiles& files)
        : m_files(files) {}

    std::unique_ptr<OpenFolder> openFolder(const std::string& path, int& error) override {
        return after(m_files.openFolder(path, error));
    }
    std::unique_ptr<OpenFolder> openChildFolder(OpenFolder& folder, const std::string& name,
                                                int& error) override {
        return after(m_files.openChildFolder(folder, name, error));
    }
    int makeFolder(OpenFolder& folder, const std::string& name, bool hidden) override {
        return after(m_files.makeFolder(folder, name, hidden));
    }
    int removeEmptyFolder(OpenFolder& folder, const std::string& name) override {
        // The last tidying on the way out, also while a killed run unwinds:
        // a kill after it changes nothing, and it must never throw.
        return m_files.removeEmptyFolder(folder, name);
    }
    int kindOf(OpenFolder& folder, const std::string& name, ItemKind& kind) override {
        return after(m_files.kindOf(folder, name, kind));
    }
    int kindAt(const std::string& path, ItemKind& kind) override {
        return after(m_files.kindAt(path, kind));
    }
    int identify(OpenFolder& folder, const std::string& name, FileId& id) override {
        return after(m_files.identify(folder, name, id));
    }
    int identifyFolder(OpenFolder& folder, FileId& id) override {
        return after(m_files.identifyFolder(folder, id));
    }
    int list(OpenFolder& folder, std::vector<std::string>& names) override {
        return after(m_files.list(folder, names));
    }
    CopyOutcome copy(const std::string& source, OpenFolder& folder,
                     const std::string& name) override {
        return after(m_files.copy(source, folder, name));
    }
    int exchange(OpenFolder& first, const std::string& firstName, OpenFolder& second,
                 const std::string& secondName) override {
        return after(m_files.exchange(first, firstName, second, secondName));
    }
    int renameNoReplace(OpenFolder& from, const std::string& fromName, OpenFolder& to,
                        const std::string& toName) override {
        return after(m_files.renameNoReplace(from, fromName, to, toName));
    }
    int removeTree(OpenFolder& folder, const std::string& name) override {
        return after(m_files.removeTree(folder, name));
    }
    int writeFile(OpenFolder& folder, const std::string& name, const std::string& bytes) override {
        return after(m_files.writeFile(folder, name, bytes));
    }
    int readFile(OpenFolder& folder, const std::string& name, std::size_t maxBytes,
                 std::string& bytes) override {
        return after(m_files.readFile(folder, name, maxBytes, bytes));
    }
    int syncFileSystem(OpenFolder& folder) override {
        return after(m_files.syncFileSystem(folder));
    }
    int syncFolder(OpenFolder& folder) override { return after(m_files.syncFolder(folder)); }
    std::unique_ptr<HeldFolderLock> lock(OpenFolder& folder, int& error) override {
        // When the kill comes right after the lock, after's by-value parameter holds the new lock
        // and is destroyed as Killed leaves, so locksHeld goes back down.
        return after(m_files.lock(folder, error));
    }
    bool liesInside(OpenFolder& folder, const std::string& name,
                    const std::string& source) override {
        // liesInside counts no call, so this kill check sees the count as it stood after the last
        // counted call.
        return after(m_files.liesInside(folder, name, source));
    }
    NameLimits nameLimits() const override { return m_files.nameLimits(); }

private:
    template <typename T> T after(T result) {
        // The forwarded call has already changed the tree when the check runs, so a kill always
        // falls between two calls and never inside one.
        m_files.checkKill();
        return result;
    }

    FakeFiles& m_files;
};

// A readable listing of a tree: "name f:content", "name/ (folder)", sorted,
// identities left out.
void listTree(const Node& folder, const std::string& prefix, QStringList& lines) {
    // The map's order and the path prefix make the listing sorted and stable, so two trees can be
    // compared as lists. Identities are not part of it.
    for (const auto& [name, node] : folder.children) {
        const QString path = QString::fromStdString(prefix + name);
        switch (node->type) {
        case Node::Type::file:
            lines.append(path + u" f:"_s + QString::fromStdString(node->content));
            break;
        case Node::Type::link:
            lines.append(path + u" l:"_s + QString::fromStdString(node->content));
            break;
        case Node::Type::folder:
            lines.append(path + u"/"_s);
            // A folder's line comes just before the lines of its contents, each with the folder's
            // name in front.
            listTree(*node, prefix + name + "/", lines);
            break;
        }
    }
}

QStringList treeOf(const FakeFiles& files, const std::string& path) {
    QStringList lines;
    // A missing path gives an empty list, as an empty folder does.
    if (const std::shared_ptr<Node> node = files.at(path))
        listTree(*node, "", lines);
    return lines;
}

// The folders and items of one scenario.
struct Scenario {
    QString name;
    bool removal = false;
    std::vector<ComponentItem> items; // what is placed (or, for a removal, the names)
};

// The bundle lives under /bundle, outside this folder, so treeOf(kFolder) lists only the target
// and the transaction's own leftovers.
const std::string kFolder = "/xp/PythonPlugins";

// The bundle and an earlier set of three files beside another program's file.
void fillThreeFiles(FakeFiles& files, bool earlier) {
    files.put("/bundle/PI_x.py", Node::Type::file, "new plugin");
    files.put("/bundle/data.json", Node::Type::file, "new data");
    files.put("/bundle/version.json", Node::Type::file, "new version");
    // Another program's file, which every scenario expects to find unchanged.
    files.put(kFolder + "/PI_other.py", Node::Type::file, "someone else's");
    if (earlier) {
        files.put(kFolder + "/PI_x.py", Node::Type::file, "old plugin");
        files.put(kFolder + "/data.json", Node::Type::file, "old data");
        files.put(kFolder + "/version.json", Node::Type::file, "old version");
    }
}

// The bundle's folder with its version record added, and an earlier folder.
void fillFolder(FakeFiles& files, bool earlier) {
    files.put("/bundle/XPPython3/lin_x64/XPPython3.xpl", Node::Type::file, "new xpl");
    files.put("/bundle/XPPython3/README", Node::Type::file, "new readme");
    // The version record sits beside the bundle's folder. oneFolder's nested entry places it
    // inside the placed folder.
    files.put("/bundle/version.json", Node::Type::file, "new version");
    files.put(kFolder + "/other", Node::Type::folder);
    if (earlier) {
        files.put(kFolder + "/XPPython3/lin_x64/XPPython3.xpl", Node::Type::file, "old xpl");
        // The earlier folder has its own version record and a settings file the bundle lacks, so
        // the old and new folders can be told apart in a listing.
        files.put(kFolder + "/XPPython3/version.json", Node::Type::file, "old version");
        files.put(kFolder + "/XPPython3/settings.ini", Node::Type::file, "old settings");
    }
}

// Each item pairs the name it takes in the folder with its source path in the bundle.
const std::vector<ComponentItem> threeFiles{{u"PI_x.py"_s, u"/bundle/PI_x.py"_s},
                                            {u"data.json"_s, u"/bundle/data.json"_s},
                                            {u"version.json"_s, u"/bundle/version.json"_s}};
// One folder item whose nested entry adds /bundle/version.json inside the placed folder as
// version.json.
const std::vector<ComponentItem> oneFolder{
    {u"XPPython3"_s, u"/bundle/XPPython3"_s, {{u"version.json"_s, u"/bundle/version.json"_s}}}};

// Removal and recovery take only the names, in the items' order.
QStringList namesOf(const std::vector<ComponentItem>& items) {
    QStringList names;
    for (const ComponentItem& item : items)
        names.append(item.name);
    return names;
}

enum class Layout { threeFiles, oneFolder };

void fill(FakeFiles& files, Layout layout, bool earlier) {
    if (layout == Layout::threeFiles)
        fillThreeFiles(files, earlier);
    else
        fillFolder(files, earlier);
}

const std::vector<ComponentItem>& itemsOf(Layout layout) {
    // Returns a reference to one of the two file-level vectors, so it stays valid for the whole
    // test.
    return layout == Layout::threeFiles ? threeFiles : oneFolder;
}

// Runs the operation over files; true when it completed, false when killed.
bool runOperation(FakeFiles& files, Layout layout, bool removal, SwapMethod method) {
    // The transaction runs over the killing wrapper, so a kill reaches it as a Killed exception
    // thrown from inside a primitive call.
    KillingFiles killing(files);
    FileTransaction transaction(killing, {}, method);
    try {
        if (removal)
            transaction.remove(QString::fromStdString(kFolder), namesOf(itemsOf(layout)));
        else
            transaction.place(QString::fromStdString(kFolder), itemsOf(layout));
    } catch (const Killed&) {
        // The tree is left exactly as the killed call made it. Calls made while unwinding met a
        // dead FakeFiles and failed with EIO.
        return false;
    }
    return true;
}

// What the next run does first in the folder.
void finishInterrupted(FakeFiles& files, Layout layout, SwapMethod method) {
    // Runs over the bare FakeFiles, so this run cannot be killed. It is called after revive, so no
    // fault hook is left either.
    FileTransaction(files, {}, method)
        .finishInterrupted(QString::fromStdString(kFolder), namesOf(itemsOf(layout)));
}

} // namespace

// addColumn and QFETCH need these enum types registered with Qt's meta-type system.
Q_DECLARE_METATYPE(Layout)
Q_DECLARE_METATYPE(SwapMethod)

class TestFileTransaction : public QObject {
    Q_OBJECT

private:
    // The folder before and after an uninterrupted run of the operation.
    static std::pair<QStringList, QStringList> beforeAndAfter(Layout layout, bool earlier,
                                                              bool removal, SwapMethod method) {
        // Not killed: killAfter stays at -1, so checkKill never fires.
        FakeFiles files;
        fill(files, layout, earlier);
        const QStringList before = treeOf(files, kFolder);
        if (!runOperation(files, layout, removal, method))
            qFatal("an uninterrupted run was killed");
        return {before, treeOf(files, kFolder)};
    }

    // The number of counted calls in a whole uninterrupted run. It gives the kill test one kill
    // point after each of them.
    static int callsOfAWholeRun(Layout layout, bool earlier, bool removal, SwapMethod method) {
        FakeFiles files;
        fill(files, layout, earlier);
        runOperation(files, layout, removal, method);
        // Counted calls include the transaction's final tidying, which KillingFiles forwards
        // without a kill check.
        return files.calls;
    }

    static void addScenarioRows() {
        QTest::addColumn<Layout>("layout");
        QTest::addColumn<bool>("earlier");
        QTest::addColumn<bool>("removal");
        QTest::addColumn<SwapMethod>("method");
        // Every placement scenario runs once with exchanging and once with moving the old item
        // aside first.
        const std::pair<SwapMethod, const char*> methods[] = {
            {SwapMethod::exchange, "exchange"}, {SwapMethod::renameAside, "rename aside"}};
        for (const auto& [method, methodName] : methods) {
            QTest::addRow("three files over an earlier set, %s", methodName)
                << Layout::threeFiles << true << false << method;
            QTest::addRow("three files, first install, %s", methodName)
                << Layout::threeFiles << false << false << method;
            QTest::addRow("a folder over an earlier one, %s", methodName)
                << Layout::oneFolder << true << false << method;
            QTest::addRow("a folder, first install, %s", methodName)
                << Layout::oneFolder << false << false << method;
        }
        // Removals run only with the exchange method, which makes ten rows in all.
        QTest::newRow("removing three files")
            << Layout::threeFiles << true << true << SwapMethod::exchange;
        QTest::newRow("removing a folder")
            << Layout::oneFolder << true << true << SwapMethod::exchange;
    }

private Q_SLOTS:
    // Killed after any one primitive call, and the next run finishes: the
    // folder then holds the earlier set or the new set, whole, and nothing
    // of the transaction is left. The next run may itself be killed at any
    // point, and the one after it still finishes.
    void aKillAfterAnyCallLeavesTheEarlierOrTheNewSet_data() { addScenarioRows(); }

    void aKillAfterAnyCallLeavesTheEarlierOrTheNewSet() {
        QFETCH(Layout, layout);
        QFETCH(bool, earlier);
        QFETCH(bool, removal);
        QFETCH(SwapMethod, method);
        const auto [before, after] = beforeAndAfter(layout, earlier, removal, method);
        // If the operation changed nothing, "earlier or new set" would hold for any result and the
        // test would prove nothing.
        QVERIFY(before != after);
        const int calls = callsOfAWholeRun(layout, earlier, removal, method);
        // Guards against a run so short that the loop below would try only a few kill points.
        QVERIFY(calls > 10);

        // kill = calls kills after the very last call, when every change is made but the run never
        // returned.
        for (int kill = 1; kill <= calls; ++kill) {
            // The recovery's own length after this kill, once.
            int recoveryCalls = 0;
            {
                // This first pass only measures the recovery after this kill, which bounds the
                // second loop.
                FakeFiles files;
                fill(files, layout, earlier);
                files.killAfter = kill;
                runOperation(files, layout, removal, method);
                files.revive();
                finishInterrupted(files, layout, method);
                recoveryCalls = files.calls;
            }
            // secondKill 0 lets the recovery run straight through. Each higher value kills it
            // after that many of its own calls, counted from zero after revive.
            for (int secondKill = 0; secondKill <= recoveryCalls; ++secondKill) {
                FakeFiles files;
                fill(files, layout, earlier);
                files.killAfter = kill;
                const bool completed = runOperation(files, layout, removal, method);
                files.revive();
                if (secondKill > 0) {
                    files.killAfter = secondKill;
                    KillingFiles killing(files);
                    try {
                        FileTransaction(killing, {}, method)
                            .finishInterrupted(QString::fromStdString(kFolder),
                                               namesOf(itemsOf(layout)));
                    } catch (const Killed&) {
                    }
                    files.revive();
                }
                // The final, unkilled recovery, which has to mend whatever the two killed runs
                // left.
                finishInterrupted(files, layout, method);
                const QStringList result = treeOf(files, kFolder);
                const QString where =
                    u"killed after call %1 of %2, then after call %3 of the recovery"_s.arg(
                        QString::number(kill), QString::number(calls), QString::number(secondKill));
                // The new set is always acceptable, and the earlier set only when the run never
                // completed. Half of each, or a leftover of the work folder, fails both
                // comparisons.
                QVERIFY2(result == after || (!completed && result == before),
                         qPrintable(where + u":\n"_s + result.join(u'\n')));
                // Every lock taken by the killed runs and the recoveries has been released.
                QCOMPARE(files.locksHeld, 0);
            }
        }
    }

    // Whichever move fails, the folder is exactly as it was and nothing of
    // the copies is left; the message names the item and the reason.
    void aFailedPlacementPutsEveryItemBack_data() {
        QTest::addColumn<bool>("canExchange");
        QTest::addColumn<QString>("failingOp");
        // Joined to kFolder to build the full path the fault hook compares with.
        QTest::addColumn<QString>("failingPath"); // below the folder
        QTest::addColumn<QString>("failedItem");
        QTest::newRow("exchanging the second item")
            << true << u"exchange"_s << u"data.json"_s << u"data.json"_s;
        QTest::newRow("exchanging the last item")
            << true << u"exchange"_s << u"version.json"_s << u"version.json"_s;
        QTest::newRow("moving the second old item aside")
            << false << u"rename"_s << u"data.json"_s << u"data.json"_s;
        // With exchanging off, "rename" fails moving the old item aside, while "rename-in" fails
        // moving the new copy in, which is recognised by ".new-" in its source.
        QTest::newRow("moving the last new item in")
            << false << u"rename-in"_s << u"version.json"_s << u"version.json"_s;
    }

    void aFailedPlacementPutsEveryItemBack() {
        QFETCH(bool, canExchange);
        QFETCH(QString, failingOp);
        QFETCH(QString, failingPath);
        QFETCH(QString, failedItem);
        FakeFiles files;
        fillThreeFiles(files, true);
        files.canExchange = canExchange;
        const QStringList before = treeOf(files, kFolder);
        // For example, "data.json" becomes "/xp/PythonPlugins/data.json", spelled exactly as join
        // spells call paths.
        const std::string target = kFolder + "/" + failingPath.toStdString();
        files.fault = [&](const Call& call) {
            // Only the call matching the row fails, and every other call goes ahead, so the
            // earlier items are already replaced when the failure comes.
            if (failingOp == u"exchange"_s && call.op == "exchange" && call.second == target)
                return EIO;
            if (failingOp == u"rename"_s && call.op == "rename" && call.first == target)
                return EIO;
            if (failingOp == u"rename-in"_s && call.op == "rename" && call.second == target &&
                call.first.find(".new-") != std::string::npos)
                return EIO;
            return 0;
        };
        try {
            FileTransaction(files).place(QString::fromStdString(kFolder), threeFiles);
            QFAIL("the placement succeeded");
        } catch (const InstallerError& error) {
            QCOMPARE(error.message(), u"Could not replace %1: Input/output error"_s.arg(shown(
                                          QString::fromStdString(kFolder) + u'/' + failedItem)));
        }
        // The earlier set is back and the work folder is gone. Only then does the listing match
        // before.
        QCOMPARE(treeOf(files, kFolder), before);
    }

    // When an item cannot even be put back, the record stays: the folder
    // is left to the next run, which completes the transaction.
    void aFailedPutBackIsFinishedByTheNextRun() {
        FakeFiles files;
        fillThreeFiles(files, true);
        // Moves go by rename, so the two faults below can hit the old item's move aside and the
        // plugin's move back separately.
        files.canExchange = false;
        const std::string data = kFolder + "/data.json";
        const std::string plugin = kFolder + "/PI_x.py";
        files.fault = [&](const Call& call) {
            // The data file cannot be replaced, and the plugin, once
            // replaced, cannot be moved out of the way again.
            if (call.op == "rename" && call.first == data)
                return EIO;
            // The move whose source is PI_x.py and whose destination carries ".new-" sends the
            // placed plugin back toward the work folder, and that is the put-back that fails here.
            if (call.op == "rename" && call.first == plugin &&
                call.second.find(".new-") != std::string::npos)
                return EIO;
            return 0;
        };
        QVERIFY_THROWS_EXCEPTION(InstallerError, FileTransaction(files).place(
                                                     QString::fromStdString(kFolder), threeFiles));
        // The record survives the failure, so the next run knows what to finish.
        QVERIFY(files.at(kFolder + "/.quorvin-work/transaction"));

        // Clears the fault, so the next run meets no failures.
        files.revive();
        QStringList notes;
        // The second argument's second member receives the transaction's notes, and this test
        // collects them.
        FileTransaction(files, {{}, [&](const QString& note) { notes.append(note); }})
            .finishInterrupted(QString::fromStdString(kFolder), namesOf(threeFiles));
        // The new set in full, the other program's file kept, and no work folder left.
        QCOMPARE(treeOf(files, kFolder),
                 (QStringList{u"PI_other.py f:someone else's"_s, u"PI_x.py f:new plugin"_s,
                              u"data.json f:new data"_s, u"version.json f:new version"_s}));
        QCOMPARE(notes, QStringList{u"Finished an interrupted installation in "_s +
                                    shown(QString::fromStdString(kFolder))});
    }

    // Nothing is replaced before every item is copied and on disk, and the
    // record of what changes is written before anything moves.
    void aFailureBeforeTheFirstMoveChangesNothing_data() {
        QTest::addColumn<QString>("failingOp");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QStringList>("paths"); // in the message, in the order of its %N
        const QString folder = QString::fromStdString(kFolder);
        QTest::newRow("copying the last item")
            << u"copy"_s << u"Could not copy %1 to %2: Input/output error"_s
            << QStringList{u"/bundle/version.json"_s, folder + u"/version.json"_s};
        QTest::newRow("making the copies durable")
            << u"syncFileSystem"_s << u"Could not copy %1 to %2: Input/output error"_s
            << QStringList{u"/bundle/PI_x.py"_s, folder + u"/PI_x.py"_s};
        QTest::newRow("writing the record")
            << u"writeFile"_s << u"Could not replace %1: Input/output error"_s
            << QStringList{folder + u"/PI_x.py"_s};
    }

    void aFailureBeforeTheFirstMoveChangesNothing() {
        QFETCH(QString, failingOp);
        QFETCH(QString, message);
        QFETCH(QStringList, paths);
        // Each arg fills the lowest remaining marker, so %1 takes the first path and %2 the
        // second.
        for (const QString& path : paths)
            message = message.arg(shown(path));
        FakeFiles files;
        fillThreeFiles(files, true);
        const QStringList before = treeOf(files, kFolder);
        files.fault = [&](const Call& call) {
            if (call.op != failingOp.toStdString())
                return 0;
            // A copy fails only for the last item, so two finished copies are there to be cleared.
            // The other operations fail on their first call.
            return failingOp != u"copy"_s || call.first == "/bundle/version.json" ? EIO : 0;
        };
        try {
            FileTransaction(files).place(QString::fromStdString(kFolder), threeFiles);
            QFAIL("the placement succeeded");
        } catch (const InstallerError& error) {
            QCOMPARE(error.message(), message);
        }
        // Equal to before means the copies and the work folder were cleared as well.
        QCOMPARE(treeOf(files, kFolder), before);
    }

    // A record cut short by a kill while it was written never let an item
    // move: the next run only clears it and the copies.
    void aDamagedRecordIsNeverActedOn_data() {
        QTest::addColumn<QByteArray>("record");
        QTest::newRow("cut short") << QByteArray("quorvin-transaction 1\nplace\nitem 5049");
        QTest::newRow("without its end") << QByteArray("quorvin-transaction 1\nplace\n");
        QTest::newRow("not hex") << QByteArray("quorvin-transaction 1\nplace\nitem zz - -\nend\n");
        QTest::newRow("a name with a slash")
            << QByteArray("quorvin-transaction 1\nplace\nitem 2e2e2f78 - -\nend\n");
        QTest::newRow("another format") << QByteArray("something else entirely\n");
    }

    void aDamagedRecordIsNeverActedOn() {
        QFETCH(QByteArray, record);
        FakeFiles files;
        fillThreeFiles(files, true);
        const QStringList before = treeOf(files, kFolder);
        // The records are written straight into the tree, since writeFile can only write a record
        // whole.
        files.put(kFolder + "/.quorvin-work/transaction", Node::Type::file, record.toStdString());
        // A leftover copy in the work folder, which recovery has to clear along with the record.
        files.put(kFolder + "/.quorvin-work/PI_x.py.new-abc123", Node::Type::file, "half");
        finishInterrupted(files, Layout::threeFiles, SwapMethod::exchange);
        // The items are untouched, and the record and copy are gone, since before held neither.
        QCOMPARE(treeOf(files, kFolder), before);
    }

    // Recovering, an item that is neither the old nor the new one (the user
    // put it there since) is left alone.
    void recoveryLeavesAnItemOfTheUsersAlone() {
        // Killed right after the first item took its place.
        int firstExchange = 0;
        {
            FakeFiles files;
            fillThreeFiles(files, true);
            // The hook fails nothing. It only notes the index of the first exchange, which is
            // calls + 1 because begin asks the hook before counting.
            files.fault = [&](const Call& call) {
                if (call.op == "exchange" && firstExchange == 0)
                    firstExchange = files.calls + 1;
                return 0;
            };
            // An uninterrupted run with the same setup, so the calls, and the index found here,
            // repeat in the next run.
            QVERIFY(runOperation(files, Layout::threeFiles, false, SwapMethod::exchange));
        }
        FakeFiles files;
        fillThreeFiles(files, true);
        // The run dies right after that exchange, with the new plugin in place and the rest still
        // to do.
        files.killAfter = firstExchange;
        QVERIFY(!runOperation(files, Layout::threeFiles, false, SwapMethod::exchange));
        files.revive();
        QCOMPARE(treeOf(files, kFolder).filter(u"PI_x.py "_s),
                 QStringList{u"PI_x.py f:new plugin"_s});
        // The user puts a plugin of their own in its place meanwhile.
        files.at(kFolder)->children["PI_x.py"] = files.makeNode(Node::Type::file, "the user's own");
        finishInterrupted(files, Layout::threeFiles, SwapMethod::exchange);
        // The other two items are finished, while the user's plugin stays as the user left it.
        QCOMPARE(treeOf(files, kFolder),
                 (QStringList{u"PI_other.py f:someone else's"_s, u"PI_x.py f:the user's own"_s,
                              u"data.json f:new data"_s, u"version.json f:new version"_s}));
    }

    // The work folder is the installer's own: a file or a link in its place
    // is refused, and nothing is followed or written through it.
    void aWorkFolderThatIsNoFolderIsRefused_data() {
        QTest::addColumn<bool>("link");
        QTest::newRow("a file") << false;
        QTest::newRow("a link") << true;
    }

    void aWorkFolderThatIsNoFolderIsRefused() {
        QFETCH(bool, link);
        FakeFiles files;
        fillThreeFiles(files, true);
        files.put("/elsewhere/keep", Node::Type::file, "keep");
        // The link points at a real folder, so anything written through it would show up in the
        // whole-tree listing.
        files.put(kFolder + "/.quorvin-work", link ? Node::Type::link : Node::Type::file,
                  link ? "/elsewhere" : "a file");
        // The whole tree is compared, so a change under /elsewhere or in the bundle would be
        // caught too.
        const QStringList before = treeOf(files, "/");
        // Both placing and removing must refuse the work folder in the same way and change
        // nothing.
        for (const bool removal : {false, true}) {
            try {
                if (removal)
                    FileTransaction(files).remove(QString::fromStdString(kFolder), {u"PI_x.py"_s});
                else
                    FileTransaction(files).place(QString::fromStdString(kFolder), threeFiles);
                QFAIL("the work folder was used");
            } catch (const InstallerError& error) {
                QCOMPARE(error.message(),
                         shown(QString::fromStdString(kFolder) + u"/.quorvin-work"_s) +
                             u" is not a folder: move it away, then press Retry."_s);
            }
            QCOMPARE(treeOf(files, "/"), before);
        }
    }

    // Another installer holding the folder stops the transaction before it
    // changes anything, with the busy message.
    void aFolderLockedElsewhereIsLeftAlone() {
        FakeFiles files;
        fillThreeFiles(files, true);
        // Only the lock call fails, so any change made before locking would show in the comparison
        // below.
        files.lockedElsewhere = true;
        const QStringList before = treeOf(files, kFolder);
        try {
            FileTransaction(files).place(QString::fromStdString(kFolder), threeFiles);
            QFAIL("the placement went ahead");
        } catch (const InstallerError& error) {
            // The busy error's code and message both come from FolderLock, as the real lock
            // reports them.
            QCOMPARE(error.code(), FolderLock::busyCode);
            QCOMPARE(error.message(), FolderLock::busyMessage(QString::fromStdString(kFolder)));
        }
        QCOMPARE(treeOf(files, kFolder), before);
    }
};

// A console test runner, with no GUI application needed.
QTEST_GUILESS_MAIN(TestFileTransaction)
#include "tst_filetransaction.moc"
