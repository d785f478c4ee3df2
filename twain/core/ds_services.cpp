#include "core/ds_services.h"

#include "scan/settings_store.h"

namespace {

CDsPlatform* g_platform = nullptr;

}  // namespace

CDsPlatform& DsPlatform() { return g_platform ? *g_platform : DefaultDsPlatform(); }
void SetDsPlatform(CDsPlatform* platform) { g_platform = platform; }


void CDsPlatform::PumpMessages(PumpFilter) {}

std::filesystem::path CDsPlatform::TransferFolder() { return SettingsFolder(); }

std::optional<DiskSpace> CDsPlatform::FolderSpace(const std::filesystem::path& folder) {
  std::error_code error;
  const std::filesystem::space_info info = std::filesystem::space(folder, error);
  if (error) return std::nullopt;
  return DiskSpace{info.available, info.free};
}
