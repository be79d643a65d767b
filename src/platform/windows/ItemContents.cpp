#include "platform/ItemContents.h"

#include "Win32Support.h"
#include "WinFiles.h"
#include "platform/ItemStatus.h"
#include "platform/Quarantine.h"

#include <cstdint>
#include <cstring>

namespace {

constexpr DWORD chunk = 128 * 1024;

// Reads as much as asked unless the file ends first; the count read, or -1
// with errno set.
long long readFully(HANDLE file, char* buffer, DWORD size) {
    DWORD done = 0;
    while (done < size) {
        DWORD got = 0;
        if (!::ReadFile(file, buffer + done, size - done, &got, nullptr)) {
            errno = lastErrno();
            return -1;
        }
        if (got == 0)
            break;
        done += got;
    }
    return done;
}

// A file opened for reading, never through a link, with its status read
// from the open handle; outcome 0, notAFile (a folder or a link put where
// the file was), or the error.
struct OpenedFile {
    Win32Handle handle;
    ItemStatus status;
    int outcome = 0;
};

OpenedFile openPlainFile(const char* path) {
    OpenedFile file{Win32Handle(openItem(widePath(path), GENERIC_READ, true)), {}, 0};
    BY_HANDLE_FILE_INFORMATION information;
    if (!file.handle.valid() || !::GetFileInformationByHandle(file.handle.get(), &information)) {
        file.outcome = lastErrno();
        return file;
    }
    file.status = statusFromInformation(information, true);
    if (file.status.type != ItemType::file || ::GetFileType(file.handle.get()) != FILE_TYPE_DISK)
        file.outcome = FileContentComparer::notAFile;
    return file;
}

// Opens both files and compares the bytes they held when their status was
// read: a read that asks for no more than that needs no further one to meet
// the end. The statuses, when asked for, are set once both files are open.
int compareFiles(const char* first, const char* second, char* left, ItemStatus* firstStatus,
                 ItemStatus* secondStatus, bool* secondMarked) {
    const OpenedFile a = openPlainFile(first);
    if (a.outcome != 0)
        return a.outcome;
    const OpenedFile b = openPlainFile(second);
    if (b.outcome != 0)
        return b.outcome;
    if (firstStatus && secondStatus) {
        *firstStatus = a.status;
        *secondStatus = b.status;
    }
    if (secondMarked)
        *secondMarked = QuarantineAttribute::probeNoFollow(second) >= 0;
    if (a.status.size != b.status.size)
        return -1;
    char* const right = left + chunk;
    for (std::uint64_t remaining = a.status.size; remaining > 0;) {
        const DWORD want = remaining < chunk ? static_cast<DWORD>(remaining) : chunk;
        const long long l = readFully(a.handle.get(), left, want);
        if (l < 0)
            return errno;
        const long long r = readFully(b.handle.get(), right, want);
        if (r < 0)
            return errno;
        if (l != r || std::memcmp(left, right, static_cast<size_t>(l)) != 0)
            return -1;
        if (l < static_cast<long long>(want))
            return 0; // both ended early at the same byte: shortened alike since
        remaining -= want;
    }
    return 0;
}

} // namespace

// Folders are reached by their paths here: an item's path is its folder's
// and its name.
struct FolderReader::Open {};

FolderReader::FolderReader(const std::string& path)
    : m_path(path) {
    const ItemStatus status = itemStatus(path.c_str());
    m_error = status.error != 0 ? status.error : status.type != ItemType::folder ? ENOTDIR : 0;
}

FolderReader::FolderReader(const FolderReader& parent, const std::string& name)
    : FolderReader(parent.m_path + "/" + name) {}

ItemStatus FolderReader::status(const std::string& name) const {
    if (m_error == 0)
        return itemStatus((m_path + "/" + name).c_str());
    ItemStatus status;
    status.error = m_error;
    return status;
}

bool FolderReader::carriesMark() const {
    return m_error == 0 && QuarantineAttribute::probeNoFollow(m_path.c_str()) >= 0;
}

FolderReader::~FolderReader() = default;

int FolderReader::entries(std::vector<FolderEntry>& entries) {
    if (m_error != 0)
        return m_error;
    WIN32_FIND_DATAW entry;
    const HANDLE search = ::FindFirstFileW((widePath(m_path.c_str()) + L"\\*").c_str(), &entry);
    if (search == INVALID_HANDLE_VALUE)
        return lastErrno();
    do {
        const std::wstring name = entry.cFileName;
        // Wine lists a file's streams as entries named "FILE:STREAM"; NTFS
        // never lists a name with ':'.
        if (name == L"." || name == L".." || name.find(L':') != std::wstring::npos)
            continue;
        // As itemStatus() tells it: every reparse point counts as a link.
        ItemType type = ItemType::file;
        if (entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)
            type = ItemType::link;
        else if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            type = ItemType::folder;
        entries.push_back(FolderEntry{utf8Name(entry.cFileName), type});
    } while (::FindNextFileW(search, &entry));
    const int error = ::GetLastError() == ERROR_NO_MORE_FILES ? 0 : lastErrno();
    ::FindClose(search);
    return error;
}

FileContentComparer::FileContentComparer()
    : m_buffers(new char[2 * chunk]) {}

FileContentComparer::~FileContentComparer() = default;

int FileContentComparer::compare(const char* first, const char* second) {
    return compareFiles(first, second, m_buffers.get(), nullptr, nullptr, nullptr);
}

int FileContentComparer::compare(const FolderReader& firstFolder, const FolderReader& secondFolder,
                                 const std::string& name, ItemStatus& firstStatus,
                                 ItemStatus& secondStatus, bool* secondMarked) {
    for (const FolderReader* folder : {&firstFolder, &secondFolder}) {
        if (folder->m_error != 0)
            return folder->m_error;
    }
    return compareFiles((firstFolder.m_path + "/" + name).c_str(),
                        (secondFolder.m_path + "/" + name).c_str(), m_buffers.get(), &firstStatus,
                        &secondStatus, secondMarked);
}

// Reparse points carry no target that compares as text here; two links
// compare equal, and a link where a file belongs is told by its type.
std::string linkTarget(const char*) {
    return std::string();
}
