#include "TreeComparison.h"

#include "InstallerError.h"
#include "platform/ItemContents.h"
#include "platform/ItemStatus.h"
#include "platform/Quarantine.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

using namespace Qt::StringLiterals;

namespace {

QString kindOf(ItemType type) {
    switch (type) {
    case ItemType::folder:
        return u"a folder"_s;
    case ItemType::link:
        return u"a link"_s;
    case ItemType::file:
        return u"a file"_s;
    default:
        return u"a special file"_s;
    }
}

std::string childOf(const std::string& folder, const std::string& name) {
    return folder.empty() ? name : folder + "/" + name;
}

struct Finding {
    Discrepancy kind;
    std::string path;
    QString detail;
};

// What is wrong with an installed file, given how its content compared with
// the bundled one's (FileContentComparer::compare()) and whether it carries
// a mark it must not, in the order reported.
void fileFindings(const std::string& installed, const ItemStatus& source, const ItemStatus& target,
                  int outcome, bool wronglyMarked, bool mustBeRunnable,
                  std::vector<Finding>& findings) {
    if (wronglyMarked)
        findings.push_back({Discrepancy::quarantined, installed, QString()});
    if (outcome == -1 || outcome == FileContentComparer::notAFile)
        findings.push_back({Discrepancy::changed, installed, QString()});
    else if (outcome != 0)
        findings.push_back(
            {Discrepancy::changed, installed, u"cannot be read: "_s + systemErrorText(outcome)});
    if ((source.runnableByOwner || mustBeRunnable) && !target.runnableByOwner)
        findings.push_back({Discrepancy::notRunnable, installed, QString()});
}

// A folder held open, and its items sorted by name.
struct Listing {
    std::shared_ptr<FolderReader> folder;
    std::vector<FolderEntry> entries;
    bool complete = false; // false when the folder could not be listed in full

    explicit Listing(std::shared_ptr<FolderReader> opened)
        : folder(std::move(opened)) {
        complete = folder->entries(entries) == 0;
        std::sort(entries.begin(), entries.end(),
                  [](const FolderEntry& a, const FolderEntry& b) { return a.name < b.name; });
    }

    const FolderEntry* find(const std::string& name) const {
        const auto found = std::lower_bound(
            entries.begin(), entries.end(), name,
            [](const FolderEntry& entry, const std::string& key) { return entry.name < key; });
        return found != entries.end() && found->name == name ? &*found : nullptr;
    }
};

// How many threads compare files beside the one that walks the trees, once
// reading turns out to wait on the disk (a cold cache): a disk answers
// several reads at once much sooner than one after the other. From the page
// cache one thread reads fastest; more only add work for the system.
constexpr int helperThreads = 3;

// What comparing a batch of pairs may take when the files come from the page
// cache: a fixed time per pair and a rate for its bytes, both several times
// what the slowest reads from memory need. Batches that take longer, several
// in a row, read from the disk.
constexpr std::chrono::microseconds cachedTimePerPair{50};
constexpr std::uint64_t cachedBytesPerMicrosecond = 1000; // 1 GB/s
constexpr int slowBatchesForHelpers = 3;

// A pair of files, the items of one name in two open folders.
struct FilePair {
    std::string name;
    std::string relative;
    std::uint64_t size = 0; // the bundled file's, once compared
    bool mustBeUnmarked = false;
    bool mustBeRunnable = false;
    // Either was no file or could not be opened: the walking thread looks
    // again, as it looks at any item.
    bool lookAgain = false;
    std::vector<Finding> findings;
};

// Compares the files straight from their open files, on any thread: their
// statuses come from there, so neither is looked up by its path first.
void compareFiles(const FolderReader& bundledFolder, const FolderReader& installedFolder,
                  FilePair& pair, FileContentComparer& contents) {
    ItemStatus source;
    ItemStatus target;
    bool marked = false;
    const int outcome = contents.compare(bundledFolder, installedFolder, pair.name, source, target,
                                         pair.mustBeUnmarked ? &marked : nullptr);
    pair.size = source.size;
    if (outcome != 0 && outcome != -1)
        pair.lookAgain = true;
    else
        fileFindings(installedFolder.path() + "/" + pair.name, source, target, outcome, marked,
                     pair.mustBeRunnable, pair.findings);
}

// Walks the bundled tree and the installed one side by side. The walking
// thread lists folders and looks at everything that is no pair of plain
// files; pairs of files that both listings show go, a batch from one folder
// at a time, into a ring of a fixed number of slots, so memory and open
// folders stay bounded however large the tree. The walking thread compares
// the batches itself whenever the ring is full, and when that shows reads
// waiting on the disk, helper threads compare them too. Every finding is
// handed to the report on the walking thread in the order of the walk.
class Comparison {
public:
    Comparison(const ComparisonRules& rules, const DiscrepancyHandler& report)
        : m_rules(rules)
        , m_report(report) {}

    ~Comparison() { stopHelpers(); }
    Comparison(const Comparison&) = delete;
    Comparison& operator=(const Comparison&) = delete;

    void run(const std::string& bundled, const std::string& installed) {
        if (m_rules.helpersFromTheStart)
            startHelpers();
        item(bundled, installed, std::string());
        publish();
        while (m_head < m_tail) {
            if (!helpOnce())
                waitForHead();
            reportFinished();
        }
    }

private:
    // One place in the order of findings: findings known at once, or a batch
    // of file pairs from one folder that a thread compares.
    struct Slot {
        bool isBatch = false;
        bool taken = false; // a thread compares the batch
        bool done = false;  // its findings are final
        // The folders stay open while a batch needs them, also after the
        // walk has left them.
        std::shared_ptr<FolderReader> bundledFolder;
        std::shared_ptr<FolderReader> installedFolder;
        std::vector<FilePair> pairs; // the first `size` of them; kept for reuse
        std::size_t size = 0;
        std::vector<Finding> findings; // of a slot of findings
    };
    static constexpr std::uint64_t slotCount = 16;
    static constexpr std::size_t batchSize = 16;

    void item(const std::string& bundled, const std::string& installed,
              const std::string& relative) {
        const ItemStatus source = itemStatus(bundled.c_str());
        if (source.error != 0)
            return; // gone from the bundle while being read: nothing to compare
        const ItemStatus target = itemStatus(installed.c_str());
        if (target.error != 0) {
            if (target.error == ENOENT || target.error == ENOTDIR)
                report({Discrepancy::missing, installed, QString()});
            else
                report({Discrepancy::changed, installed,
                        u"cannot be read: "_s + systemErrorText(target.error)});
            return;
        }
        if (source.type != target.type) {
            report({Discrepancy::wrongType, installed,
                    u"is %1 where %2 belongs"_s.arg(kindOf(target.type), kindOf(source.type))});
            return;
        }
        if (source.type == ItemType::file) {
            const int outcome = source.size != target.size
                                    ? -1
                                    : m_contents.compare(bundled.c_str(), installed.c_str());
            const bool marked = mustBeUnmarked(relative) &&
                                QuarantineAttribute::probeNoFollow(installed.c_str()) >= 0;
            std::vector<Finding> findings;
            fileFindings(installed, source, target, outcome, marked, mustBeRunnable(relative),
                         findings);
            for (Finding& finding : findings)
                report(std::move(finding));
            return;
        }
        if (target.type != ItemType::link && mustBeUnmarked(relative) &&
            QuarantineAttribute::probeNoFollow(installed.c_str()) >= 0)
            report({Discrepancy::quarantined, installed, QString()});
        if (source.type == ItemType::link) {
            if (linkTarget(bundled.c_str()) != linkTarget(installed.c_str()))
                report({Discrepancy::changed, installed, QString()});
        } else if (source.type == ItemType::folder) {
            folders(Listing(std::make_shared<FolderReader>(bundled)),
                    Listing(std::make_shared<FolderReader>(installed)), relative);
        }
    }

    // Folders called name that both listings show, opened through their
    // open parents: neither is looked up by its path first. When either turns
    // out to be no folder or cannot be opened, item() looks again and tells
    // what it is.
    void listedFolders(const Listing& ours, const Listing& there, const std::string& name,
                       const std::string& relative) {
        auto bundled = std::make_shared<FolderReader>(*ours.folder, name);
        auto installed = std::make_shared<FolderReader>(*there.folder, name);
        if (bundled->error() != 0 || installed->error() != 0) {
            item(bundled->path(), installed->path(), relative);
            return;
        }
        if (mustBeUnmarked(relative) && installed->carriesMark())
            report({Discrepancy::quarantined, installed->path(), QString()});
        folders(Listing(std::move(bundled)), Listing(std::move(installed)), relative);
    }

    void folders(const Listing& ours, const Listing& there, const std::string& relative) {
        const std::string& bundled = ours.folder->path();
        const std::string& installed = there.folder->path();
        for (const FolderEntry& entry : ours.entries) {
            const FolderEntry* installedEntry = there.complete ? there.find(entry.name) : nullptr;
            const ItemType installedType =
                installedEntry ? installedEntry->type : ItemType::missing;
            if (entry.type == ItemType::file && installedType == ItemType::file) {
                files(ours.folder, there.folder, entry.name, childOf(relative, entry.name));
                continue;
            }
            publish();
            if (entry.type == ItemType::folder && installedType == ItemType::folder)
                listedFolders(ours, there, entry.name, childOf(relative, entry.name));
            else
                item(bundled + "/" + entry.name, installed + "/" + entry.name,
                     childOf(relative, entry.name));
        }
        publish();
        if (!m_rules.listExtras)
            return;
        for (const FolderEntry& entry : there.entries) {
            if (ours.find(entry.name))
                continue;
            if (relative.empty() &&
                std::find(m_rules.addedAtRoot.begin(), m_rules.addedAtRoot.end(), entry.name) !=
                    m_rules.addedAtRoot.end())
                continue;
            report({Discrepancy::extra, installed + "/" + entry.name, QString()});
        }
    }

    // A pair that both folders' listings show as files: its place in the
    // order is taken now, in the batch being filled, and whichever thread is
    // free compares it. Right away while looking again at an item, which
    // happens in order already.
    void files(const std::shared_ptr<FolderReader>& bundledFolder,
               const std::shared_ptr<FolderReader>& installedFolder, const std::string& name,
               std::string relative) {
        if (m_lookingAgain) {
            FilePair pair{name, std::move(relative), 0, false, false, false, {}};
            pair.mustBeUnmarked = mustBeUnmarked(pair.relative);
            pair.mustBeRunnable = mustBeRunnable(pair.relative);
            compareFiles(*bundledFolder, *installedFolder, pair, m_contents);
            reportPair(*bundledFolder, *installedFolder, pair);
            return;
        }
        if (m_filling) {
            const Slot& batch = m_slots[m_tail % slotCount];
            if (batch.size == batchSize || batch.bundledFolder != bundledFolder ||
                batch.installedFolder != installedFolder)
                publish();
        }
        if (!m_filling) {
            makeRoom();
            Slot& batch = m_slots[m_tail % slotCount];
            batch.bundledFolder = bundledFolder;
            batch.installedFolder = installedFolder;
            batch.size = 0;
            m_filling = true;
        }
        Slot& batch = m_slots[m_tail % slotCount];
        if (batch.pairs.size() == batch.size)
            batch.pairs.emplace_back();
        FilePair& pair = batch.pairs[batch.size++];
        pair.name = name;
        pair.mustBeUnmarked = mustBeUnmarked(relative);
        pair.mustBeRunnable = mustBeRunnable(relative);
        pair.relative = std::move(relative);
        pair.lookAgain = false;
        pair.findings.clear();
    }

    // Hands the batch being filled to the threads that compare.
    void publish() {
        if (!m_filling)
            return;
        m_filling = false;
        {
            const std::lock_guard lock(m_mutex);
            Slot& batch = m_slots[m_tail % slotCount];
            batch.isBatch = true;
            batch.taken = false;
            batch.done = false;
            ++m_tail;
            if (m_idleHelpers > 0)
                m_batchAdded.notify_one();
        }
        reportFinished();
    }

    // Hands a finding to the report, or queues it behind the batches that
    // come before it and are not reported yet.
    void report(Finding finding) {
        if (!m_lookingAgain)
            publish();
        if (m_lookingAgain || m_head == m_tail) {
            m_report(finding.kind, finding.path, finding.detail);
            return;
        }
        Slot* last = &m_slots[(m_tail - 1) % slotCount];
        if (last->isBatch) {
            makeRoom();
            if (m_head == m_tail) {
                m_report(finding.kind, finding.path, finding.detail);
                return;
            }
            last = &m_slots[m_tail % slotCount];
            last->findings.clear();
            const std::lock_guard lock(m_mutex);
            last->isBatch = false;
            last->done = true;
            ++m_tail;
        }
        last->findings.push_back(std::move(finding));
    }

    void reportPair(const FolderReader& bundledFolder, const FolderReader& installedFolder,
                    const FilePair& pair) {
        if (!pair.lookAgain) {
            for (const Finding& finding : pair.findings)
                m_report(finding.kind, finding.path, finding.detail);
            return;
        }
        const bool wasLookingAgain = std::exchange(m_lookingAgain, true);
        item(bundledFolder.path() + "/" + pair.name, installedFolder.path() + "/" + pair.name,
             pair.relative);
        m_lookingAgain = wasLookingAgain;
    }

    void reportSlot(Slot& slot) {
        if (!slot.isBatch) {
            for (const Finding& finding : slot.findings)
                m_report(finding.kind, finding.path, finding.detail);
            return;
        }
        for (std::size_t i = 0; i < slot.size; ++i)
            reportPair(*slot.bundledFolder, *slot.installedFolder, slot.pairs[i]);
        // The folders close once no slot needs them.
        slot.bundledFolder.reset();
        slot.installedFolder.reset();
    }

    // Reports the slots at the head whose findings are final.
    void reportFinished() {
        while (m_head < m_tail) {
            Slot& slot = m_slots[m_head % slotCount];
            {
                const std::lock_guard lock(m_mutex);
                if (!slot.done)
                    return;
            }
            reportSlot(slot);
            const std::lock_guard lock(m_mutex);
            ++m_head;
            m_next = std::max(m_next, m_head);
        }
    }

    // Waits until a slot is free, comparing batches meanwhile.
    void makeRoom() {
        while (m_tail - m_head == slotCount) {
            if (!helpOnce())
                waitForHead();
            reportFinished();
        }
    }

    static void compareBatch(Slot& batch, FileContentComparer& contents) {
        for (std::size_t i = 0; i < batch.size; ++i)
            compareFiles(*batch.bundledFolder, *batch.installedFolder, batch.pairs[i], contents);
    }

    // Compares the oldest batch no thread has taken; false when there is none.
    bool helpOnce() {
        Slot* batch = nullptr;
        {
            const std::lock_guard lock(m_mutex);
            batch = takeBatch();
        }
        if (!batch)
            return false;
        const auto start = std::chrono::steady_clock::now();
        compareBatch(*batch, m_contents);
        if (!m_helpersStarted)
            startHelpersWhenReadingWaits(*batch, std::chrono::steady_clock::now() - start);
        const std::lock_guard lock(m_mutex);
        batch->done = true;
        return true;
    }

    // Starts the helpers once several batches in a row took longer than
    // files from the page cache take.
    void startHelpersWhenReadingWaits(const Slot& batch, std::chrono::nanoseconds took) {
        std::uint64_t bytes = 0;
        for (std::size_t i = 0; i < batch.size; ++i)
            bytes += batch.pairs[i].size;
        const auto cached =
            cachedTimePerPair * static_cast<long>(batch.size) +
            std::chrono::microseconds(static_cast<long>(bytes / cachedBytesPerMicrosecond));
        m_slowBatches = took > cached ? m_slowBatches + 1 : 0;
        if (m_slowBatches >= slowBatchesForHelpers)
            startHelpers();
    }

    void waitForHead() {
        std::unique_lock lock(m_mutex);
        Slot& head = m_slots[m_head % slotCount];
        ++m_waiting;
        m_batchDone.wait(lock, [&head] { return head.done; });
        --m_waiting;
    }

    // With m_mutex held: the oldest batch no thread has taken, now taken.
    Slot* takeBatch() {
        while (m_next < m_tail) {
            Slot& slot = m_slots[m_next % slotCount];
            ++m_next;
            if (slot.isBatch && !slot.taken) {
                slot.taken = true;
                return &slot;
            }
        }
        return nullptr;
    }

    void helperLoop() {
        FileContentComparer contents;
        std::unique_lock lock(m_mutex);
        for (;;) {
            Slot* batch = takeBatch();
            if (!batch) {
                if (m_stopping)
                    return;
                ++m_idleHelpers;
                m_batchAdded.wait(lock);
                --m_idleHelpers;
                continue;
            }
            lock.unlock();
            compareBatch(*batch, contents);
            lock.lock();
            batch->done = true;
            if (m_waiting > 0)
                m_batchDone.notify_one();
        }
    }

    void startHelpers() {
        if (m_helpersStarted)
            return;
        m_helpersStarted = true;
        try {
            for (int i = 0; i < helperThreads; ++i)
                m_helpers.emplace_back([this] { helperLoop(); });
        } catch (const std::system_error&) {
            // No thread to be had: the walking thread compares every pair.
        }
    }

    void stopHelpers() {
        {
            const std::lock_guard lock(m_mutex);
            m_stopping = true;
            m_batchAdded.notify_all();
        }
        for (std::thread& helper : m_helpers)
            helper.join();
    }

    bool mustBeUnmarked(const std::string& relative) const {
        return m_rules.mustBeUnmarked && m_rules.mustBeUnmarked(relative);
    }
    bool mustBeRunnable(const std::string& relative) const {
        return m_rules.mustBeRunnable && m_rules.mustBeRunnable(relative);
    }

    const ComparisonRules& m_rules;
    const DiscrepancyHandler& m_report;
    FileContentComparer m_contents; // the walking thread's
    bool m_lookingAgain = false;

    // Slots m_head to m_tail are in use, in the order of the walk, and the
    // slot at m_tail is being filled while m_filling; from m_next on (never
    // before m_head) threads look for a batch to take. The walking thread
    // alone moves m_head and m_tail, with m_mutex held, and reads them
    // without it; m_next, and a slot's taken and done, change with m_mutex
    // held.
    std::vector<Slot> m_slots = std::vector<Slot>(slotCount);
    std::uint64_t m_head = 0;
    std::uint64_t m_tail = 0;
    std::uint64_t m_next = 0;
    bool m_filling = false;
    std::mutex m_mutex;
    std::condition_variable m_batchAdded;
    std::condition_variable m_batchDone;
    int m_idleHelpers = 0;
    int m_waiting = 0;
    bool m_stopping = false;
    bool m_helpersStarted = false;
    int m_slowBatches = 0; // taken in a row by the walking thread
    std::vector<std::thread> m_helpers;
};

} // namespace

void compareWithBundle(const std::string& bundled, const std::string& installed,
                       const ComparisonRules& rules, const DiscrepancyHandler& report) {
    Comparison(rules, report).run(bundled, installed);
}
