#include "InstallerError.h"

#include <cstring>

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
    char buffer[256] = {};
    // GNU strerror_r may return a static string instead of filling the buffer.
    const char* text = strerror_r(errorNumber, buffer, sizeof buffer);
    return QString::fromLocal8Bit(text);
}
