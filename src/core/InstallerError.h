#pragma once

#include "platform/SystemErrorText.h"

#include <QByteArray>
#include <QString>

#include <exception>

// The error that ends an install step: a domain, a code and the message the
// user sees. what() gives the message as UTF-8.
class InstallerError : public std::exception {
public:
    InstallerError(QString domain, int code, QString message);

    // The installer's own errors, domain "Installer".
    static InstallerError installer(int code, const QString& message);

    // A failed file-system operation: names what was attempted and the
    // system's reason, for example
    // "Could not remove /x/version.json: Permission denied".
    static InstallerError fromErrno(int errorNumber, const QString& whatFailed);

    const QString& domain() const { return m_domain; }
    int code() const { return m_code; }
    const QString& message() const { return m_message; }
    const char* what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_domain;
    int m_code;
    QString m_message;
    QByteArray m_utf8;
};
