// A console TWAIN application: it loads the source manager from the system
// folder, lists the sources the manager finds, selects one by its product
// name and runs a scripted session through it, printing every triplet with
// its return and condition codes. The exit code is 0 when every step
// answered as a TWAIN source must.
//
//   twainapp.exe [--source "PRODUCT NAME"]
//
// The session: open the manager; list the sources; open the source; its
// identity and status; the capabilities it lists; pending transfers;
// enable with user interface (state 5) and disable (state 4), each checked
// by repeating the call, which the source must refuse; enable without user
// interface, after which the source either tells that a transfer is ready
// or, when the scan cannot start, asks to be closed; close the source and
// the manager.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/twain.h"
#include "twain_names.h"

namespace {

constexpr const char* kDefaultSource = "ORVEX LX 300SC (TWAIN)";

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
      Sleep(10);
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

 private:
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
  void Capabilities();
  void EnableWithoutUI();

  HMODULE m_library = nullptr;
  DSMENTRYPROC m_dsm = nullptr;
  TW_IDENTITY m_app = {};
  TW_IDENTITY m_source = {};
  bool m_sourceOpen = false;
  TW_UINT16 m_lastCc = TWCC_SUCCESS;
  int m_failures = 0;
};

void Session::Capabilities() {
  std::printf("capabilities\n");
  TW_CAPABILITY cap = {CAP_SUPPORTEDCAPS, TWON_DONTCARE16, nullptr};
  TW_UINT16 rc = ToSource(DG_CONTROL, DAT_CAPABILITY, MSG_GET, &cap);
  if (rc != TWRC_SUCCESS) {
    std::printf("    CAP_SUPPORTEDCAPS not answered\n");
    return;
  }
  if (cap.hContainer && cap.ConType == TWON_ARRAY) {
    auto* array = static_cast<TW_ARRAY*>(GlobalLock(cap.hContainer));
    if (array) {
      std::printf("    CAP_SUPPORTEDCAPS: %u capabilities\n", static_cast<unsigned>(array->NumItems));
      GlobalUnlock(cap.hContainer);
    }
  }
  if (cap.hContainer) GlobalFree(cap.hContainer);
}

void Session::EnableWithoutUI() {
  std::printf("enable without user interface\n");
  TW_USERINTERFACE hidden = {FALSE, FALSE, nullptr};
  TW_UINT16 rc = ToSource(DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDS, &hidden);
  std::vector<TW_UINT16> notes = PumpEvents(2000);
  for (TW_UINT16 n : notes) std::printf("    notification from the source: %s\n", MsgName(n));
  if (rc == TWRC_SUCCESS) {
    // Enabled: a scan is under way and its transfer is ready (state 6).
    Check(!notes.empty() && notes[0] == MSG_XFERREADY, "a source enabled without user interface tells that a transfer is ready");
    TW_PENDINGXFERS pending = {};
    ToSource(DG_CONTROL, DAT_PENDINGXFERS, MSG_RESET, &pending);
    ToSource(DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS, &hidden);
  } else {
    // The scan could not start: the source stays in state 4 and asks to be closed.
    Check(rc == TWRC_FAILURE, "a refused enable answers TWRC_FAILURE");
    Check(!notes.empty() && notes[0] == MSG_CLOSEDSREQ, "a source that cannot scan without user interface asks to be closed");
    rc = ToSource(DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS, &hidden);
    CheckAnswer(rc, TWRC_FAILURE, TWCC_SEQERROR, "the refused enable left the source in state 4");
  }
}

int Session::Run(const char* wanted) {
  InitIdentity();
  MSG peek;
  PeekMessageW(&peek, nullptr, 0, 0, PM_NOREMOVE);  // the thread's message queue
  HWND parent = nullptr;

  std::printf("open the source manager\n");
  TW_UINT16 rc = ToManager(DAT_PARENT, MSG_OPENDSM, &parent);
  CheckAnswer(rc, TWRC_SUCCESS, TWCC_SUCCESS, "MSG_OPENDSM");
  if (rc != TWRC_SUCCESS) return 1;

  std::printf("sources\n");
  bool found = false;
  TW_IDENTITY id = {};
  for (rc = ToManager(DAT_IDENTITY, MSG_GETFIRST, &id); rc == TWRC_SUCCESS;
       rc = ToManager(DAT_IDENTITY, MSG_GETNEXT, &id)) {
    PrintIdentity("source", id);
    if (!found && std::strcmp(id.ProductName, wanted) == 0) {
      m_source = id;
      found = true;
    }
  }
  Check(found, "the source is listed by the source manager");
  if (!found) return 1;

  std::printf("open \"%s\"\n", wanted);
  rc = ToManager(DAT_IDENTITY, MSG_OPENDS, &m_source);
  CheckAnswer(rc, TWRC_SUCCESS, TWCC_SUCCESS, "MSG_OPENDS");
  if (rc != TWRC_SUCCESS) return 1;
  m_sourceOpen = true;
  PrintIdentity("opened", m_source);

  std::printf("identity and status (state 4)\n");
  TW_IDENTITY got = {};
  rc = ToSource(DG_CONTROL, DAT_IDENTITY, MSG_GET, &got);
  CheckAnswer(rc, TWRC_SUCCESS, TWCC_SUCCESS, "DAT_IDENTITY MSG_GET");
  PrintIdentity("identity", got);
  Check(std::strcmp(got.ProductName, wanted) == 0 && got.Id == m_source.Id, "the source's own identity");
  TW_STATUS status = {};
  CheckAnswer(ToSource(DG_CONTROL, DAT_STATUS, MSG_GET, &status), TWRC_SUCCESS, TWCC_SUCCESS, "DAT_STATUS MSG_GET");

  Capabilities();

  TW_PENDINGXFERS pending = {};
  rc = ToSource(DG_CONTROL, DAT_PENDINGXFERS, MSG_GET, &pending);
  std::printf("    pending transfers: %u\n", pending.Count);
  CheckAnswer(rc, TWRC_SUCCESS, TWCC_SUCCESS, "DAT_PENDINGXFERS MSG_GET");
  rc = ToSource(DG_CONTROL, DAT_PENDINGXFERS, MSG_ENDXFER, &pending);
  CheckAnswer(rc, TWRC_FAILURE, TWCC_SEQERROR, "MSG_ENDXFER is refused in state 4");

  std::printf("enable with user interface (state 5)\n");
  TW_USERINTERFACE shown = {TRUE, FALSE, parent};
  rc = ToSource(DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDS, &shown);
  CheckAnswer(rc, TWRC_SUCCESS, TWCC_SUCCESS, "MSG_ENABLEDS with user interface");
  rc = ToSource(DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDS, &shown);
  CheckAnswer(rc, TWRC_FAILURE, TWCC_SEQERROR, "a second MSG_ENABLEDS is refused: the source is enabled");
  PostThreadMessageW(GetCurrentThreadId(), WM_USER, 0, 0);
  PumpEvents(100);

  std::printf("disable (state 4)\n");
  rc = ToSource(DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS, &shown);
  CheckAnswer(rc, TWRC_SUCCESS, TWCC_SUCCESS, "MSG_DISABLEDS");
  rc = ToSource(DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS, &shown);
  CheckAnswer(rc, TWRC_FAILURE, TWCC_SEQERROR, "a second MSG_DISABLEDS is refused: the source is open, not enabled");

  EnableWithoutUI();

  std::printf("close\n");
  rc = ToManager(DAT_IDENTITY, MSG_CLOSEDS, &m_source);
  CheckAnswer(rc, TWRC_SUCCESS, TWCC_SUCCESS, "MSG_CLOSEDS");
  m_sourceOpen = false;
  rc = ToManager(DAT_PARENT, MSG_CLOSEDSM, &parent);
  CheckAnswer(rc, TWRC_SUCCESS, TWCC_SUCCESS, "MSG_CLOSEDSM");

  std::printf(m_failures ? "session: %d unexpected answers\n" : "session: as expected\n", m_failures);
  return m_failures ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  const char* wanted = kDefaultSource;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--source") == 0 && i + 1 < argc) {
      wanted = argv[++i];
    } else {
      std::fprintf(stderr, "usage: twainapp [--source \"PRODUCT NAME\"]\n");
      return 2;
    }
  }
  Session session;
  if (!session.LoadManager()) {
    std::printf("the source manager twain_32.dll cannot be loaded from the system folder\n");
    return 1;
  }
  return session.Run(wanted);
}
