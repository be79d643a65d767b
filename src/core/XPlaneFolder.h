#pragma once

#include <QString>

#include <optional>

// What a folder given as the X-Plane folder holds. It looks like an X-Plane
// installation when it holds Resources/plugins and either X-Plane's program
// or its Log.txt or Output folder; X-Plane's version comes from the first
// line of its Log.txt ("Log.txt for X-Plane 12.1.4 …").
struct XPlaneFolderFacts {
    // Empty when it looks like an X-Plane installation, else what is
    // missing: "no Resources/plugins", …
    QString missing;
    std::optional<QString> version; // "12.1.4"
    int majorVersion = 0;           // 0 when unknown

    bool looksLikeXPlane() const { return missing.isEmpty(); }
    // The warning lines for the folder, or an empty text: one when it does
    // not look like an X-Plane 12 installation, one when it holds an
    // X-Plane older than 12, which XPPython3 4 does not run in.
    QString warning() const;
};

XPlaneFolderFacts examineXPlaneFolder(const QString& folder);
