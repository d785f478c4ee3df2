// Paths of modules and of the system's folders, read whole: a path the
// system would cut short counts as unreadable, so nothing is ever loaded
// or compared by a truncated name. Windows only.
#pragma once
#include <windows.h>

#include <string>

// The full path of the module's file (null: the process's executable).
bool GetModuleFilePath(HMODULE module, std::wstring* path);
// The module's folder, ending in a backslash.
bool GetModuleFolder(HMODULE module, std::wstring* folder);
// `fileName` in the system folder, and in the Windows folder.
bool SystemFolderFile(const wchar_t* fileName, std::wstring* path);
bool WindowsFolderFile(const wchar_t* fileName, std::wstring* path);
// Loads `fileName` from the folder of `module` by its full path, never
// through the search path; null when the folder cannot be read or the load
// fails.
HMODULE LoadLibraryBesideModule(HMODULE module, const wchar_t* fileName);
