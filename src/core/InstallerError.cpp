#include "InstallerError.h"

#include <system_error>

using namespace Qt::StringLiterals;

InstallerError::InstallerError(QString domain, int code, QString message)
    : m_domain(std::move(domain))
    , m_code(code)
    , m_message(std::move(message))
    , m_utf8(m_message.toUtf8()) {}

InstallerError InstallerError::installer(int code, const QString& message) {
    return InstallerError(u"Installer"_s, code, message);
}

InstallerError InstallerError::fromErrno(int errorNumber, const QString& whatFailed) {
    return InstallerError(u"POSIX"_s, errorNumber,
                          whatFailed + u": "_s + systemErrorText(errorNumber));
}

QString systemErrorText(int errorNumber) {
    // The C library's text for the number, taken in a thread-safe way on
    // every system (strerror_r where there is one).
    return QString::fromLocal8Bit(std::generic_category().message(errorNumber));
}
