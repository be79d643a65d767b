#include "InstallerModel.h"

// Stands in until the check for a running X-Plane or Touch Portal is built:
// it refuses nothing yet. The real check replaces this file.
void InstallerModel::refuseIfInUse(Step) {}
