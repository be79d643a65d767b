#include "../SigningTool.h"

// Windows runs unsigned executables; an ad-hoc signature means nothing to it,
// so there is nothing to run.
std::optional<SigningTool> platformSigningTool() {
    return std::nullopt;
}
