#include "TreeComparison.h"

#include "InstallerError.h"
#include "platform/ItemContents.h"
#include "platform/ItemStatus.h"
#include "platform/Quarantine.h"

#include <algorithm>
#include <cerrno>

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

std::vector<std::string> sortedEntries(const std::string& folder) {
    std::vector<std::string> names = folderNames(folder.c_str());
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
        const ItemStatus source = itemStatus(bundled.c_str());
        if (source.error != 0)
            return; // gone from the bundle while being read: nothing to compare
        const ItemStatus target = itemStatus(installed.c_str());
        if (target.error != 0) {
            if (target.error == ENOENT || target.error == ENOTDIR)
                m_report(Discrepancy::missing, installed, QString());
            else
                m_report(Discrepancy::changed, installed,
                         u"cannot be read: "_s + systemErrorText(target.error));
            return;
        }
        if (source.type != target.type) {
            m_report(Discrepancy::wrongType, installed,
                     u"is %1 where %2 belongs"_s.arg(kindOf(target.type), kindOf(source.type)));
            return;
        }
        if (target.type != ItemType::link && m_rules.mustBeUnmarked &&
            m_rules.mustBeUnmarked(relative) &&
            QuarantineAttribute::probeNoFollow(installed.c_str()) >= 0)
            m_report(Discrepancy::quarantined, installed, QString());

        if (source.type == ItemType::link) {
            if (linkTarget(bundled.c_str()) != linkTarget(installed.c_str()))
                m_report(Discrepancy::changed, installed, QString());
        } else if (source.type == ItemType::file) {
            file(bundled, installed, relative, source, target);
        } else if (source.type == ItemType::folder) {
            folder(bundled, installed, relative);
        }
    }

private:
    void file(const std::string& bundled, const std::string& installed, const std::string& relative,
              const ItemStatus& source, const ItemStatus& target) {
        if (source.size != target.size) {
            m_report(Discrepancy::changed, installed, QString());
        } else if (const int outcome = compareFileContents(bundled.c_str(), installed.c_str());
                   outcome == -1) {
            m_report(Discrepancy::changed, installed, QString());
        } else if (outcome != 0) {
            m_report(Discrepancy::changed, installed,
                     u"cannot be read: "_s + systemErrorText(outcome));
        }
        const bool runnable =
            source.runnableByOwner || (m_rules.mustBeRunnable && m_rules.mustBeRunnable(relative));
        if (runnable && !target.runnableByOwner)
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
