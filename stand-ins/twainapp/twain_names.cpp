/*
 * Turns numeric TWAIN codes into their symbolic names for printed output. Each kind of code has
 * its own table, and the functions at the end hand the matching table to one shared search. A code
 * that its table lacks comes back as hexadecimal text, so callers can print the result without a
 * null check. The returned pointers are string literals or a reused buffer, so callers must not
 * free them.
 */
#include "twain_names.h"

#include <cstdio>

namespace {

struct Name {
  unsigned code;
  const char* name;
};

template <size_t N>
const char* Find(const Name (&table)[N], unsigned code) {
  for (const Name& n : table) {
    // The first match wins, so if two names in a table share a code, the later one is never
    // returned.
    if (n.code == code) return n.name;
  }
  // The buffer must outlive the call, and each thread has its own. Each table length N also gets
  // its own copy, so one printf can show unknown codes from several tables as long as their
  // lengths differ. Two unknown codes from the same table, or from tables of equal length, would
  // both print as the later one.
  static thread_local char unknown[16];
  // Code 5 gives "0x0005"; a full 32-bit code needs 11 characters with its terminator, which fits.
  std::snprintf(unknown, sizeof unknown, "0x%04X", code);
  return unknown;
}

#define N(x) {x, #x}
// Only single groups match: DG_CONTROL | DG_IMAGE is 3 and prints as "0x0003".
const Name kDg[] = {N(DG_CONTROL), N(DG_IMAGE), N(DG_AUDIO)};
const Name kDat[] = {N(DAT_NULL),          N(DAT_CAPABILITY),    N(DAT_EVENT),          N(DAT_IDENTITY),
                     N(DAT_PARENT),        N(DAT_PENDINGXFERS),  N(DAT_SETUPMEMXFER),   N(DAT_SETUPFILEXFER),
                     N(DAT_STATUS),        N(DAT_USERINTERFACE), N(DAT_XFERGROUP),      N(DAT_IMAGEINFO),
                     N(DAT_IMAGELAYOUT),   N(DAT_IMAGEMEMXFER),  N(DAT_IMAGENATIVEXFER), N(DAT_IMAGEFILEXFER),
                     N(DAT_PALETTE8)};
const Name kMsg[] = {N(MSG_NULL),        N(MSG_GET),        N(MSG_GETCURRENT),  N(MSG_GETDEFAULT), N(MSG_GETFIRST),
                     N(MSG_GETNEXT),     N(MSG_SET),        N(MSG_RESET),       N(MSG_QUERYSUPPORT),
                     N(MSG_XFERREADY),   N(MSG_CLOSEDSREQ), N(MSG_CLOSEDSOK),   N(MSG_DEVICEEVENT),
                     N(MSG_OPENDSM),     N(MSG_CLOSEDSM),   N(MSG_OPENDS),      N(MSG_CLOSEDS),    N(MSG_USERSELECT),
                     N(MSG_DISABLEDS),   N(MSG_ENABLEDS),   N(MSG_ENABLEDSUIONLY), N(MSG_PROCESSEVENT),
                     N(MSG_ENDXFER)};
const Name kRc[] = {N(TWRC_SUCCESS),  N(TWRC_FAILURE),    N(TWRC_CHECKSTATUS), N(TWRC_CANCEL),
                    N(TWRC_DSEVENT),  N(TWRC_NOTDSEVENT), N(TWRC_XFERDONE),    N(TWRC_ENDOFLIST),
                    N(TWRC_INFONOTSUPPORTED), N(TWRC_DATANOTAVAILABLE)};
// Kept apart from the return codes because the numbers overlap: 1 is TWRC_FAILURE there and
// TWCC_BUMMER here.
const Name kCc[] = {N(TWCC_SUCCESS),     N(TWCC_BUMMER),        N(TWCC_LOWMEMORY),     N(TWCC_NODS),
                    N(TWCC_MAXCONNECTIONS), N(TWCC_OPERATIONERROR), N(TWCC_BADCAP),     N(TWCC_BADPROTOCOL),
                    N(TWCC_BADVALUE),    N(TWCC_SEQERROR),      N(TWCC_BADDEST),       N(TWCC_CAPUNSUPPORTED),
                    N(TWCC_CAPBADOPERATION), N(TWCC_CAPSEQERROR), N(TWCC_DENIED),      N(TWCC_FILEEXISTS),
                    N(TWCC_FILENOTFOUND), N(TWCC_NOTEMPTY),     N(TWCC_PAPERJAM),      N(TWCC_PAPERDOUBLEFEED),
                    N(TWCC_FILEWRITEERROR), N(TWCC_CHECKDEVICEONLINE)};
const Name kCap[] = {
    N(CAP_XFERCOUNT),        N(ICAP_COMPRESSION),      N(ICAP_PIXELTYPE),        N(ICAP_UNITS),
    N(ICAP_XFERMECH),        N(CAP_FEEDERENABLED),     N(CAP_FEEDERLOADED),      N(CAP_SUPPORTEDCAPS),
    N(CAP_AUTOFEED),         N(CAP_INDICATORS),        N(CAP_UICONTROLLABLE),    N(CAP_DEVICEONLINE),
    N(ICAP_AUTOBRIGHT),      N(ICAP_BRIGHTNESS),       N(ICAP_CONTRAST),         N(ICAP_GAMMA),
    N(ICAP_HALFTONES),       N(ICAP_HIGHLIGHT),        N(ICAP_IMAGEFILEFORMAT),  N(ICAP_ORIENTATION),
    N(ICAP_PHYSICALWIDTH),   N(ICAP_PHYSICALHEIGHT),   N(ICAP_SHADOW),           N(ICAP_FRAMES),
    N(ICAP_XNATIVERESOLUTION), N(ICAP_YNATIVERESOLUTION), N(ICAP_XRESOLUTION),   N(ICAP_YRESOLUTION),
    N(ICAP_MAXFRAMES),       N(ICAP_BITORDER),         N(ICAP_PIXELFLAVOR),      N(ICAP_PLANARCHUNKY),
    N(ICAP_SUPPORTEDSIZES),  N(ICAP_THRESHOLD),        N(ICAP_XSCALING),         N(ICAP_YSCALING),
    N(ICAP_BITDEPTH),        N(ICAP_BITDEPTHREDUCTION), N(ICAP_UNDEFINEDIMAGESIZE), N(ICAP_MINIMUMHEIGHT),
    N(ICAP_MINIMUMWIDTH)};
#undef N
// Pasting and quoting both use the argument unexpanded, so BOOL gives TWTY_BOOL and "BOOL" even if
// a header defines BOOL as a macro.
#define N(x) {TWTY_##x, #x}
const Name kType[] = {N(INT8),  N(INT16), N(INT32), N(UINT8),  N(UINT16), N(UINT32), N(BOOL),
                      N(FIX32), N(FRAME), N(STR32), N(STR64), N(STR128), N(STR255)};
#undef N
#define N(x) {TWON_##x, #x}
const Name kCon[] = {N(ARRAY), N(ENUMERATION), N(ONEVALUE), N(RANGE)};
#undef N

}  // namespace

const char* DgName(TW_UINT32 dg) { return Find(kDg, dg); }
const char* DatName(TW_UINT16 dat) { return Find(kDat, dat); }
const char* MsgName(TW_UINT16 msg) { return Find(kMsg, msg); }
const char* RcName(TW_UINT16 rc) { return Find(kRc, rc); }
const char* CcName(TW_UINT16 cc) { return Find(kCc, cc); }
const char* CapName(TW_UINT16 cap) { return Find(kCap, cap); }
const char* ItemTypeName(TW_UINT16 type) { return Find(kType, type); }
const char* ContainerName(TW_UINT16 conType) { return Find(kCon, conType); }
