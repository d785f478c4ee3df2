/*
 * Makes a log file read-only for the length of a session and undoes that afterwards. The two entry
 * points share only the attributes remembered in the session, so the guard must run before the
 * release.
 */
#include "devmon/twain_log.h"

#include <string>

#include "devmon/log.h"
#include "devmon/platform.h"
#include "devmon/session.h"

namespace dm {
namespace {

// Empty when the temporary folder is not known: nothing is guarded then.
std::string TwainLogPath() {
  // The name is appended directly, so the folder text has to end with its separator.
  const std::string folder = g_platform.tempFolder();
  return folder.empty() ? std::string() : folder + "TWAIN.LOG";
}

}  // namespace

void GuardTwainLog(DevMonSession& s) {
  const std::string path = TwainLogPath();
  const uint32_t attributes = path.empty() ? kNoFile : g_platform.fileAttributes(path.c_str());
  Log("DevMon_Open Disable LogPath= %s(%d)", path.c_str(), static_cast<int>(attributes));
  s.twainLogAttributes = attributes;
  // A file that is already read-only is left alone; the release then finds its attributes
  // unchanged.
  if (attributes == kNoFile || (attributes & kReadOnly)) return;
  // "Normal" stands only alone.
  g_platform.setFileAttributes(path.c_str(), (attributes & ~uint32_t{kNormalFile}) | kReadOnly);
}

void ReleaseTwainLog(DevMonSession& s) {
  const std::string path = TwainLogPath();
  const uint32_t attributes = path.empty() ? kNoFile : g_platform.fileAttributes(path.c_str());
  Log("DevMon_Close EnableTwainLog= %s(%d)", path.c_str(), static_cast<int>(attributes));
  const uint32_t original = s.twainLogAttributes;
  // Forgotten before the checks, so a second release changes nothing.
  s.twainLogAttributes = kNoFile;
  if (original == kNoFile || attributes == kNoFile || attributes == original) return;
  g_platform.setFileAttributes(path.c_str(), original);
}

}  // namespace dm
