/*
 * Builds installer errors. The UTF-8 copy is made once in the constructor, so the pointer that
 * what() returns lives as long as the error.
 */
#include "InstallerError.h"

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
