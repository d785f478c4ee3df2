// The stand-in application's session with the source manager and one
// source: every triplet is printed with its return and condition codes, and
// every answer that differs from what a TWAIN source must give is counted.
#pragma once
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/fix32.h"
#include "core/twain.h"
#include "testing/warning_boxes_win32.h"
#include "twain_names.h"

struct Received;

// The source's main dialog (its Scan and Close buttons), shown by this
// process; null while there is none (ui_session.cpp).
HWND FindSourceDialog();

// What the acquisition session asks of the source (acquire_session.cpp).
struct AcquireRequest {
  TW_UINT16 mechanism = TWSX_NATIVE;  // ICAP_XFERMECH
  TW_UINT16 pixelType = TWPT_RGB;     // ICAP_PIXELTYPE
  bool withUI = false;                // Scan pressed in the source's dialog
  double dpi = 300;                   // ICAP_XRESOLUTION and ICAP_YRESOLUTION
  const char* output = nullptr;       // the received image, PBM, PGM or PPM
  const char* bitmapFile = nullptr;   // the file transfer's BMP
  // The first page is cancelled mid-page by a click on the progress
  // dialog's Cancel; the source is then disabled, enabled again and the
  // page scanned once more.
  bool cancelFirst = false;
  // The progress dialog as it shows during the transfer, as a BMP.
  const char* progressShot = nullptr;
  // A frame set by DAT_IMAGELAYOUT (by ICAP_FRAMES with frameByCapability)
  // in ICAP_UNITS frameUnits (left, top, right, bottom), and the image size
  // it must give (0: not checked).
  bool hasFrame = false;
  bool frameByCapability = false;
  TW_UINT16 frameUnits = TWUN_INCHES;
  double frame[4] = {};
  uint32_t expectWidth = 0, expectLength = 0;
  // A frame set the same way first, with the answer it must get ("taken":
  // TWRC_SUCCESS, "fitted": TWRC_CHECKSTATUS, "refused": TWRC_FAILURE with
  // TWCC_BADVALUE), and a page taken with it (whole, in time, of the size
  // DAT_IMAGEINFO gives) before the page of the frame above.
  bool hasOddFrame = false;
  TW_UINT16 oddFrameUnits = TWUN_INCHES;
  double oddFrame[4] = {};
  const char* oddFrameAnswer = "taken";
};

class Session {
 public:
  bool LoadManager() {
    wchar_t folder[MAX_PATH];
    UINT n = GetSystemDirectoryW(folder, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) return false;
    std::wstring path = std::wstring(folder) + L"\\twain_32.dll";
    m_library = LoadLibraryW(path.c_str());
    if (!m_library) return false;
    m_dsm = reinterpret_cast<DSMENTRYPROC>(reinterpret_cast<void*>(GetProcAddress(m_library, "DSM_Entry")));
    return m_dsm != nullptr;
  }

  ~Session() {
    if (m_library) FreeLibrary(m_library);
  }

  void InitIdentity() {
    std::memset(&m_app, 0, sizeof m_app);
    m_app.Version.MajorNum = 1;
    m_app.Version.Language = TWLG_USA;
    m_app.Version.Country = TWCY_USA;
    std::strcpy(m_app.Version.Info, "1.0");
    m_app.ProtocolMajor = 1;
    m_app.ProtocolMinor = 9;
    m_app.SupportedGroups = DG_CONTROL | DG_IMAGE;
    std::strcpy(m_app.Manufacturer, "Stand-ins");
    std::strcpy(m_app.ProductFamily, "Test applications");
    std::strcpy(m_app.ProductName, "TWAIN application stand-in");
  }

  // A triplet to the manager itself; its condition code from the manager.
  TW_UINT16 ToManager(TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data) {
    TW_UINT16 rc = m_dsm(&m_app, nullptr, DG_CONTROL, dat, msg, data);
    TW_STATUS status = {};
    m_dsm(&m_app, nullptr, DG_CONTROL, DAT_STATUS, MSG_GET, &status);
    Print("manager", DG_CONTROL, dat, msg, rc, status.ConditionCode);
    m_lastCc = status.ConditionCode;
    return rc;
  }

  // A triplet to the source; its condition code from the source while it
  // is open, else from the manager.
  TW_UINT16 ToSource(TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data) {
    TW_UINT16 rc = m_dsm(&m_app, &m_source, dg, dat, msg, data);
    TW_STATUS status = {};
    if (m_sourceOpen) {
      m_dsm(&m_app, &m_source, DG_CONTROL, DAT_STATUS, MSG_GET, &status);
    } else {
      m_dsm(&m_app, nullptr, DG_CONTROL, DAT_STATUS, MSG_GET, &status);
    }
    Print("source", dg, dat, msg, rc, status.ConditionCode);
    m_lastCc = status.ConditionCode;
    m_lastRc = rc;
    return rc;
  }

  // Hands the thread's messages to the source for `ms` milliseconds and
  // returns the notifications it answered with.
  std::vector<TW_UINT16> PumpEvents(DWORD ms) {
    std::vector<TW_UINT16> notes;
    DWORD start = GetTickCount();
    while (GetTickCount() - start < ms) {
      MSG message;
      while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        TW_EVENT event = {&message, MSG_NULL};
        TW_UINT16 rc = m_dsm(&m_app, &m_source, DG_CONTROL, DAT_EVENT, MSG_PROCESSEVENT, &event);
        std::printf("  source  DG_CONTROL/DAT_EVENT/MSG_PROCESSEVENT (message 0x%04X) -> %s, TWMessage %s\n",
                    message.message, RcName(rc), MsgName(event.TWMessage));
        if (rc == TWRC_DSEVENT && event.TWMessage != MSG_NULL) {
          notes.push_back(event.TWMessage);
        } else if (rc == TWRC_NOTDSEVENT) {
          TranslateMessage(&message);
          DispatchMessageW(&message);
        }
      }
      if (!notes.empty()) break;
      // Until the next message arrives (the source's notifications come as
      // messages) or the time is up.
      DWORD spent = GetTickCount() - start;
      if (spent >= ms) break;
      MsgWaitForMultipleObjects(0, nullptr, FALSE, ms - spent, QS_ALLINPUT);
    }
    return notes;
  }

  void Check(bool ok, const char* what) {
    if (!ok) {
      std::printf("UNEXPECTED: %s\n", what);
      ++m_failures;
    }
  }
  void CheckAnswer(TW_UINT16 rc, TW_UINT16 wantRc, TW_UINT16 wantCc, const char* what) {
    Check(rc == wantRc && m_lastCc == wantCc, what);
  }

  int Run(const char* wanted);
  // The session with the source's dialog (ui_session.cpp).
  int RunWithUI(const char* wanted, const wchar_t* readyFile, const wchar_t* goFile);
  // Acquires one page (acquire_session.cpp).
  int RunAcquire(const char* wanted, const AcquireRequest& request);
  static bool ParseMechanism(const char* text, TW_UINT16* mechanism);
  static bool ParsePixelType(const char* text, TW_UINT16* pixelType);
  static bool ParseUnits(const char* text, TW_UINT16* units);
  // After the dialog's photograph, each settings page in front in turn,
  // photographed between the files READY.pageN and GO.pageN.
  bool photographPages = false;

 private:
  // One capability triplet; `text` gets the answer's description, and the
  // answer's container is freed.
  TW_UINT16 AskCapability(TW_UINT16 cap, TW_UINT16 msg, std::string* text);
  TW_UINT16 SetCapability(TW_UINT16 cap, TW_HANDLE container, TW_UINT16 conType = TWON_ONEVALUE);
  void Expect(TW_UINT16 cap, TW_UINT16 msg, TW_UINT16 rc, TW_UINT16 cc, const std::string& want,
              const std::string& got);

  void Print(const char* to, TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, TW_UINT16 rc, TW_UINT16 cc) {
    std::printf("  %-7s %s/%s/%s -> %s, %s\n", to, DgName(dg), DatName(dat), MsgName(msg), RcName(rc), CcName(cc));
    std::fflush(stdout);
  }
  static void PrintIdentity(const char* label, const TW_IDENTITY& id) {
    std::printf("    %s: Id %u, \"%s\" / \"%s\" / \"%s\", version %u.%u \"%s\", protocol %u.%u, groups 0x%X\n", label,
                static_cast<unsigned>(id.Id), id.Manufacturer, id.ProductFamily, id.ProductName, id.Version.MajorNum,
                id.Version.MinorNum, id.Version.Info, id.ProtocolMajor, id.ProtocolMinor,
                static_cast<unsigned>(id.SupportedGroups));
  }
  void EnableWithoutUI();
  // Hands messages to the source until it tells that a transfer is ready
  // (true) or asks to be closed, at most `ms` milliseconds.
  bool WaitForTransferReady(DWORD ms);
  // Enables the source as asked (pressing Scan in its dialog with user
  // interface): true once it tells that a transfer is ready.
  bool EnableForPage(const AcquireRequest& request);
  // Sets ICAP_UNITS and a frame as the request says; `answer` as for
  // AcquireRequest::oddFrameAnswer, or null for TWRC_SUCCESS or
  // TWRC_CHECKSTATUS.
  void SetFrame(const AcquireRequest& request, TW_UINT16 units, const double* f, const char* answer);
  // Enables the source, takes one page by the request's mechanism into
  // `page` and disables the source: true when the page arrived whole.
  bool TakePage(const AcquireRequest& request, Received* page);
  // The transfer of the page that the watcher cancels: TWRC_CANCEL, the
  // source asking to be closed, and the disable that follows.
  void CancelledPage(const AcquireRequest& request);
  bool NativeTransfer(Received* page);
  bool MemoryTransfer(Received* page);
  bool FileTransfer(const char* bitmapFile, Received* page);
  // Opens the manager, finds the source by name and opens it.
  bool OpenSource(const char* wanted);
  // Closes the source and the manager; the session's result.
  int CloseSource();
  HWND EnableShownAndFind();
  void LookAtDialog(HWND dialog);
  void WaitForPhotograph(const wchar_t* readyFile, const wchar_t* goFile);
  void CloseThroughDialog(HWND dialog, bool byButton);
  // Every capability the source lists, and the document feeder's three:
  // each asked with every message and set, the answers checked
  // (negotiation.cpp).
  void Negotiate();
  // The image set-up triplets in state 4 (negotiation.cpp).
  void ImageSetup();
  // Values set in one session are current in the next (negotiation.cpp).
  void SetForNextSession();
  void CheckFromLastSession();

  HMODULE m_library = nullptr;
  DSMENTRYPROC m_dsm = nullptr;
  TW_IDENTITY m_app = {};
  TW_IDENTITY m_source = {};
  bool m_sourceOpen = false;
  TW_UINT16 m_lastCc = TWCC_SUCCESS;
  TW_UINT16 m_lastRc = TWRC_SUCCESS;
  int m_failures = 0;
  HWND m_parent = nullptr;
  // The source's message boxes, pressed like a user would: started once the
  // source is loaded (a thread of ours must not run while its library
  // starts).
  std::unique_ptr<WarningBoxes> m_boxes;
  void WatchBoxes() {
    if (!m_boxes) m_boxes.reset(new WarningBoxes);
  }
};

