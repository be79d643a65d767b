#include "../RunningPrograms.h"

#include <QDir>
#include <QFileInfo>

#include <windows.h>

#include <tlhelp32.h>

#include <memory>
#include <vector>

namespace {

struct HandleCloser {
    void operator()(HANDLE handle) const {
        if (handle && handle != INVALID_HANDLE_VALUE)
            ::CloseHandle(handle);
    }
};
using Handle = std::unique_ptr<void, HandleCloser>;

// The user a process runs as, as the bytes of its security identifier;
// empty when the process may not be asked.
std::vector<BYTE> userOf(HANDLE process) {
    HANDLE token = nullptr;
    if (!::OpenProcessToken(process, TOKEN_QUERY, &token))
        return {};
    const Handle tokenHandle(token);
    DWORD size = 0;
    ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<BYTE> buffer(size);
    if (size == 0 || !::GetTokenInformation(token, TokenUser, buffer.data(), size, &size))
        return {};
    const PSID sid = reinterpret_cast<const TOKEN_USER*>(buffer.data())->User.Sid;
    const auto* bytes = static_cast<const BYTE*>(sid);
    return {bytes, bytes + ::GetLengthSid(sid)};
}

// The full path of the file a process was started from; empty when unknown.
QString imagePath(HANDLE process) {
    std::vector<wchar_t> path(MAX_PATH);
    for (;;) {
        DWORD length = static_cast<DWORD>(path.size());
        if (::QueryFullProcessImageNameW(process, 0, path.data(), &length))
            return QString::fromWCharArray(path.data(), static_cast<qsizetype>(length));
        if (::GetLastError() != ERROR_INSUFFICIENT_BUFFER || path.size() >= 32768)
            return {};
        path.resize(path.size() * 2);
    }
}

// '/' separators and links resolved, as the folders it is compared with.
QString comparablePath(const QString& path) {
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return canonical.isEmpty() ? QDir::fromNativeSeparators(path) : canonical;
}

} // namespace

// Windows tells a process's program file, not its open files or working
// folder, without reading another process's memory: a program counts as
// using the folder when it runs from it.
QList<RunningProgram> runningPrograms(const QString& folder) {
    const QString prefix = folder.endsWith(u'/') ? folder : folder + u'/';
    QList<RunningProgram> programs;
    const Handle snapshot(::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (snapshot.get() == INVALID_HANDLE_VALUE)
        return programs;
    const std::vector<BYTE> user = userOf(::GetCurrentProcess());
    const DWORD self = ::GetCurrentProcessId();
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = ::Process32FirstW(snapshot.get(), &entry); more;
         more = ::Process32NextW(snapshot.get(), &entry)) {
        // 0 is the idle process, and this process is left out.
        if (entry.th32ProcessID == 0 || entry.th32ProcessID == self)
            continue;
        const Handle process(
            ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, entry.th32ProcessID));
        if (!process)
            continue; // not ours to inspect, or gone
        if (user.empty() || userOf(process.get()) != user)
            continue;
        const QString path = imagePath(process.get());
        if (path.isEmpty())
            continue; // the system's own processes have no image file
        const QString executable = comparablePath(path);
        const bool inside = !folder.isEmpty() && executable.startsWith(prefix, Qt::CaseInsensitive);
        programs.append(RunningProgram{entry.th32ProcessID, executable,
                                       inside ? QStringList{executable} : QStringList()});
    }
    return programs;
}
