#include "platform/ChildSetup.h"

// Windows has no signals that a child could inherit as ignored.
void prepareChildProcess(QProcess&) {}
