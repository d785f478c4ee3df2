/*
 * Keeps the replaceable platform object that the core reaches through DsPlatform, and gives
 * standard-library defaults for the platform calls that need no system-specific code. The
 * temporary file it hands out belongs to the caller and is used in the order write, Rewind, read;
 * destroying the object deletes the file.
 */
#include "core/ds_services.h"

#include <fstream>
#include <system_error>

#include "core/data_folder.h"

namespace {

// The temporary file on disk.
class CDiskTempFile : public CTransferTempFile {
 public:
  explicit CDiskTempFile(std::filesystem::path path) : m_path(std::move(path)) {
    // The trunc flag lets a file opened for both reading and writing be created when missing; an
    // existing one is emptied.
    m_file.open(m_path, std::ios::in | std::ios::out | std::ios::trunc | std::ios::binary);
  }
  ~CDiskTempFile() override {
    // Closed first, because the stream would otherwise still be open during the removal, which
    // Windows refuses.
    if (m_file.is_open()) m_file.close();
    std::error_code ignored;
    std::filesystem::remove(m_path, ignored);
  }
  CDiskTempFile(const CDiskTempFile&) = delete;
  CDiskTempFile& operator=(const CDiskTempFile&) = delete;

  bool IsOpen() const { return m_file.is_open(); }
  bool Write(const uint8_t* data, uint64_t size) override {
    m_file.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    return static_cast<bool>(m_file);
  }
  bool Read(uint8_t* data, uint64_t size) override {
    m_file.read(reinterpret_cast<char*>(data), static_cast<std::streamsize>(size));
    return static_cast<bool>(m_file);
  }
  bool Rewind() override {
    m_file.flush();
    m_file.seekg(0);
    return static_cast<bool>(m_file);
  }

 private:
  std::filesystem::path m_path;
  std::fstream m_file;
};

CDsPlatform* g_platform = nullptr;

}  // namespace

CDsPlatform& DsPlatform() { return g_platform ? *g_platform : DefaultDsPlatform(); }
// Stores the pointer only, so the caller keeps ownership and the object must outlive its use here.
void SetDsPlatform(CDsPlatform* platform) { g_platform = platform; }


void CDsPlatform::PumpMessages(PumpFilter) {}

std::filesystem::path CDsPlatform::TransferFolder() { return SettingsFolder(); }

std::optional<DiskSpace> CDsPlatform::FolderSpace(const std::filesystem::path& folder) {
  std::error_code error;
  const std::filesystem::space_info info = std::filesystem::space(folder, error);
  if (error) return std::nullopt;
  return DiskSpace{info.available, info.free};
}

std::unique_ptr<CTransferTempFile> CDsPlatform::OpenTransferTempFile(const std::filesystem::path& path) {
  auto file = std::make_unique<CDiskTempFile>(path);
  if (!file->IsOpen()) return nullptr;
  return file;
}
