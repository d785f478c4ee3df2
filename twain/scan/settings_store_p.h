// The file operations under the settings store, one form per platform.
#pragma once
#include <cstddef>
#include <cstdint>
#include <filesystem>

// Up to `size` bytes from the start of the file; -1 when it does not open.
int64_t ReadFileStart(const std::filesystem::path& path, void* data, size_t size);
// Creates or truncates the file, writes every byte and flushes it to disk.
bool WriteFileFlushed(const std::filesystem::path& path, const void* data, size_t size);
// Renames `from` over `to`, replacing it.
bool RenameOver(const std::filesystem::path& from, const std::filesystem::path& to);
// A number that tells this process from others.
uint64_t ProcessTag();
