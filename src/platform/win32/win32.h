// What the Win32 backend's files share: paths as the system wants them,
// handles as FileHandle, files opened the one way every backend file opens
// them, and the backend's own error code.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

#include "platform/files.h"
#include "platform/os_files.h"

// A directory where a file was wanted: the POSIX backend's "Is a directory".
constexpr int kIsDirectoryError = 0x10002;

inline HANDLE handleOf(FileHandle file) { return reinterpret_cast<HANDLE>(file); }
inline FileHandle fileOf(HANDLE handle) { return reinterpret_cast<FileHandle>(handle); }

// CreateFileA sharing read, write and delete with every other open, so that
// neither readers nor the settings file's replacement are ever refused.
HANDLE openShared(const std::string& path, DWORD access, DWORD disposition, DWORD flags);

// True for a path that names a device or pipe ("\\.\", "NUL", "C:\logs\COM1")
// rather than a file: such a path is never opened.
bool namesDevice(const std::string& path);

// Writes every byte; false on failure.
bool writeWhole(HANDLE file, const void* bytes, std::size_t size);

// A fresh name beside `target`: target, '.' and six letters or digits.
std::string temporaryNameBeside(const std::string& target, int attempt);
