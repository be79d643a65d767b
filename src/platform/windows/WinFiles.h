#pragma once

#include <string>
#include <vector>

#include "Win32Support.h"
#include "platform/ItemStatus.h"

#include <windows.h>

// Small Win32 helpers shared by the file operations. Paths are kept as UTF-8
// (the byte form of platform/PathBytes.h) with whatever separators they came
// with, and turned into UTF-16 for each call; Win32 takes '/' and '\' alike.

// An open handle, closed when the object goes.
class WinHandle {
public:
    explicit WinHandle(HANDLE handle = INVALID_HANDLE_VALUE)
        : m_handle(handle) {}
    ~WinHandle();
    WinHandle(const WinHandle&) = delete;
    WinHandle& operator=(const WinHandle&) = delete;
    WinHandle(WinHandle&& other) noexcept
        : m_handle(other.release()) {}

    HANDLE get() const { return m_handle; }
    bool valid() const { return m_handle != INVALID_HANDLE_VALUE && m_handle != nullptr; }
    void reset() {
        if (valid())
            ::CloseHandle(m_handle);
        m_handle = INVALID_HANDLE_VALUE;
    }
    HANDLE release() {
        const HANDLE handle = m_handle;
        m_handle = INVALID_HANDLE_VALUE;
        return handle;
    }

private:
    HANDLE m_handle;
};

// The UTF-16 path for the W calls (long ones in their extended form), and back.
std::wstring wide(const std::string& utf8);
std::string utf8(const std::wstring& wide);

// What a folder entry is, never following it.
struct ItemInfo {
    DWORD attributes = 0;
    DWORD reparseTag = 0;
    bool isLink() const; // a symbolic link or a junction
    bool isDirectory() const { return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0; }
};
// 0 or an errno value.
int itemInfo(const std::string& path, ItemInfo& info);

// The status an open item's information tells; with noFollow a reparse point
// counts as a link.
ItemStatus statusFromInformation(const BY_HANDLE_FILE_INFORMATION& info, bool noFollow);

// The names in a folder ("." and ".." left out), in UTF-8. Names with ':'
// are left out unless asked for: real NTFS never lists them, while Wine lists
// an alternate data stream as an entry of its own. 0 or an errno value.
int listDirectory(const std::string& folder, std::vector<std::string>& names,
                  bool withStreams = false);

// The stream that holds the quarantine mark, as a suffix to a path.
inline constexpr char kMarkStream[] = ":Zone.Identifier";

// Renames without replacing (EEXIST when the new name is taken), written
// through to the disk; a rename refused because another program has the item
// open is tried again for a moment. 0 or an errno value.
int renameNoReplace(const std::string& from, const std::string& to);
