// Host applications that need the data source to behave slightly
// differently, recognised by the file name of the process's executable.
// The flags are set at MSG_OPENDS and read by the handlers, the transfer
// path and the main dialog.
#pragma once
#include <cstdint>
#include <string>

#include "core/registry_access.h"

extern int32_t g_bOfficeHost;           // office programs: even output sizes, adjusted progress
extern int32_t g_bAlignWidthHost;       // output width cut to a multiple of 4 pixels
extern int32_t g_bGeometryFirstHost;    // the native transfer programs the geometry first
extern int32_t g_bPhotoshopHost;
extern int32_t g_bPhotoshopTopMost;     // keep the dialog on top (not for CS4)
extern int32_t g_bPhotoshopCS2;
extern int32_t g_bTwainClientHost;      // rests in state 500 after the last sheet
extern int32_t g_bToolboxHost;          // the progress dialog reads its page count
extern int32_t g_bIEditHost;
extern int32_t g_bIEditUnderscoreHost;

// The host name: the part of the path after the last backslash, in upper
// case (ASCII letters; the names compared are ASCII).
std::string HostNameFromPath(const std::string& path);
// The version text of a Photoshop host: the path without its trailing
// characters that occur in "\Photoshop.exe", then the part after the last
// backslash, in upper case (the installation folder's name, typically).
std::string PhotoshopVersionText(const std::string& path);
bool IsOfficeHostName(const std::string& hostName);

// Sets the host flags for the executable at `hostPath` (MSG_OPENDS).
void ClassifyHost(const std::string& hostPath);

// The office programs' scan settings under HKEY_CURRENT_USER: for Office
// versions 9 to 29, the values FLAGS0 to FLAGS9 gain their four low bits and
// the value Resolution gains bits 16 to 19. Only REG_DWORD values are
// changed; missing keys and values are skipped.
void AdjustOfficeScanFlags(CRegistryAccess& registry);
// At MSG_GET of DAT_IDENTITY: for an office host, sets g_bOfficeHost and
// adjusts its scan settings; other hosts are left alone.
void ApplyOfficeAdjustment(const std::string& hostPath, CRegistryAccess& registry);
