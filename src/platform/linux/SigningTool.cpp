#include "../SigningTool.h"

// Linux loads executables without any signature, so there is nothing to run.
std::optional<SigningTool> platformSigningTool() {
    return std::nullopt;
}
