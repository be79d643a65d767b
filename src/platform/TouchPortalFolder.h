#pragma once

#include <QString>

// Where Touch Portal keeps its plugins unless the user moved them.
QString usualTouchPortalPluginsPath();
