#pragma once

#include "Step.h"

#include <QString>

// What checking one component against the bundle found.
struct ComponentCheck {
    bool installed = false;
    int missing = 0;
    int changed = 0;
    int wrongType = 0;
    int notRunnable = 0;
    int quarantined = 0;
    int extra = 0;          // information only: items of the user's or the component's own
    QString bundledVersion; // what it was compared with

    bool matches() const {
        return installed && missing + changed + wrongType + notRunnable + quarantined == 0;
    }
};

// The component an install step installs, as checking and removing name it:
// "XPPython3", "Vantelo X‑Plane plugin", "Vantelo Touch Portal plugin".
QString componentTitle(Step component);

// One line for a checked component: "XPPython3: matches v4.3.0",
// "XPPython3: 2 missing, 1 changed" or "XPPython3: not installed".
QString checkSummary(Step component, const ComponentCheck& check);

// The same finding as a verdict shown beside the component: "Matches v4.3.0",
// "2 missing, 1 changed" or "Not installed".
QString checkVerdict(const ComponentCheck& check);

// Whether a checked component is there but differs from the bundle, so that
// installing it again puts it right.
inline bool isDamaged(const ComponentCheck& check) {
    return check.installed && !check.matches();
}
