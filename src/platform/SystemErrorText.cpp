#include "SystemErrorText.h"

#include <system_error>

QString systemErrorText(int errorNumber) {
    // The C library's text for the number, taken in a thread-safe way on
    // every system (strerror_r where there is one).
    return QString::fromLocal8Bit(std::generic_category().message(errorNumber));
}
