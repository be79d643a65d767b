#pragma once

#include <QString>

// A readable text for a system error number ("No space left on device").
QString systemErrorText(int errorNumber);
