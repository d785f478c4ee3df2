// A console TWAIN application: it loads the source manager from the system
// folder, lists the sources the manager finds, selects one by its product
// name and runs a scripted session through it, printing every triplet with
// its return and condition codes. The exit code is 0 when every step
// answered as a TWAIN source must.
//
//   twainapp.exe [--source "PRODUCT NAME"] [--ui [--language LANGID]
//                [--ready FILE --go FILE]] [--log FILE]
//   twainapp.exe [--source "PRODUCT NAME"] --acquire native|memory|file
//                --pixel bw|gray|rgb [--ui] [--cancel-first] [--progress-shot BMP]
//                [--frame inches|cm|pixels LEFT TOP RIGHT BOTTOM [--expect-size WIDTH LENGTH]]
//                [--frame-by layout|frames]
//                [--odd-frame inches|cm|pixels LEFT TOP RIGHT BOTTOM taken|fitted|refused]
//                --out IMAGE [--bmp FILE] [--log FILE]
//
// With --ui the session is the one with the source's dialog
// (ui_session.cpp): --language sets the source's interface language for
// the run, and the application makes the file --ready once the dialog is
// shown and waits (at most a minute) for the file --go before it drives
// the dialog, so that a script can photograph it in between. --log writes
// the output to a file.
//
// With --acquire the session takes one page instead: the transfer mechanism
// and pixel type are set, the source is enabled without its dialog or, with
// --ui, with it and its Scan button pressed by a message; the page arrives
// by the native transfer, the memory transfer in strips of the source's
// preferred size or the file transfer to the BMP --bmp, and is written to
// --out as a PBM, PGM or PPM image. The source's progress dialog must show,
// advance and close during the transfer (--progress-shot keeps a picture of
// it). With --cancel-first a page is first cancelled by a click on the
// progress dialog's Cancel mid-page, the source disabled and enabled again,
// and then the page is taken. --frame sets ICAP_UNITS and the frame by
// DAT_IMAGELAYOUT before the source is enabled; --expect-size is the image
// size in pixels that DAT_IMAGEINFO must then give. --frame-by frames sets
// the frames by ICAP_FRAMES in place of DAT_IMAGELAYOUT. --odd-frame sets a
// frame the same way first, which the source must take, fit to the bed or
// refuse as named, and takes a page with it before the page of --frame.
//
// The session: open the manager; list the sources; open the source; its
// identity and status; every capability negotiated with every message, and
// set; the image set-up triplets; pending transfers; enable with user
// interface (state 5) and disable (state 4), each checked by repeating the
// call, which the source must refuse; enable without user interface, after
// which the source either tells that a transfer is ready or, when the scan
// cannot start, asks to be closed; close the source; open it again to see
// that the values set stay; close it and the manager.
#include <cstdlib>

#include "session.h"

namespace {
constexpr const char* kDefaultSource = "ORVEX LX 300SC (TWAIN)";
}  // namespace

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

bool Session::OpenSource(const char* wanted) {
  InitIdentity();
  MSG peek;
  PeekMessageW(&peek, nullptr, 0, 0, PM_NOREMOVE);  // the thread's message queue

  std::printf("open the source manager\n");
  TW_UINT16 rc = ToManager(DAT_PARENT, MSG_OPENDSM, &m_parent);
  CheckAnswer(rc, TWRC_SUCCESS, TWCC_SUCCESS, "MSG_OPENDSM");
  if (rc != TWRC_SUCCESS) return false;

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
  if (!found) return false;

  std::printf("open \"%s\"\n", wanted);
  rc = ToManager(DAT_IDENTITY, MSG_OPENDS, &m_source);
  CheckAnswer(rc, TWRC_SUCCESS, TWCC_SUCCESS, "MSG_OPENDS");
  if (rc != TWRC_SUCCESS) return false;
  m_sourceOpen = true;
  PrintIdentity("opened", m_source);
  return true;
}

int Session::CloseSource() {
  std::printf("close\n");
  TW_UINT16 rc = ToManager(DAT_IDENTITY, MSG_CLOSEDS, &m_source);
  CheckAnswer(rc, TWRC_SUCCESS, TWCC_SUCCESS, "MSG_CLOSEDS");
  m_sourceOpen = false;
  rc = ToManager(DAT_PARENT, MSG_CLOSEDSM, &m_parent);
  CheckAnswer(rc, TWRC_SUCCESS, TWCC_SUCCESS, "MSG_CLOSEDSM");
  for (const std::wstring& text : m_boxes ? m_boxes->Texts() : std::vector<std::wstring>()) {
    char utf8[1024] = "";
    WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, utf8, sizeof utf8, nullptr, nullptr);
    std::printf("    the source showed a message box: \"%s\"\n", utf8);
  }
  std::printf(m_failures ? "session: %d unexpected answers\n" : "session: as expected\n", m_failures);
  return m_failures ? 1 : 0;
}

int Session::Run(const char* wanted) {
  if (!OpenSource(wanted)) return 1;
  TW_UINT16 rc;
  HWND parent = nullptr;

  std::printf("identity and status (state 4)\n");
  TW_IDENTITY got = {};
  rc = ToSource(DG_CONTROL, DAT_IDENTITY, MSG_GET, &got);
  CheckAnswer(rc, TWRC_SUCCESS, TWCC_SUCCESS, "DAT_IDENTITY MSG_GET");
  PrintIdentity("identity", got);
  Check(std::strcmp(got.ProductName, wanted) == 0 && got.Id == m_source.Id, "the source's own identity");
  TW_STATUS status = {};
  CheckAnswer(ToSource(DG_CONTROL, DAT_STATUS, MSG_GET, &status), TWRC_SUCCESS, TWCC_SUCCESS, "DAT_STATUS MSG_GET");

  Negotiate();
  ImageSetup();

  TW_PENDINGXFERS pending = {};
  rc = ToSource(DG_CONTROL, DAT_PENDINGXFERS, MSG_GET, &pending);
  std::printf("    pending transfers: %u\n", pending.Count);
  CheckAnswer(rc, TWRC_SUCCESS, TWCC_SUCCESS, "DAT_PENDINGXFERS MSG_GET");
  rc = ToSource(DG_CONTROL, DAT_PENDINGXFERS, MSG_ENDXFER, &pending);
  CheckAnswer(rc, TWRC_SUCCESS, TWCC_SUCCESS, "MSG_ENDXFER is answered in state 4 too");
  Check(pending.Count == 0, "MSG_ENDXFER in state 4 leaves no transfer pending");

  std::printf("enable with user interface (state 5)\n");
  WatchBoxes();
  TW_USERINTERFACE shown = {TRUE, FALSE, parent};
  rc = ToSource(DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDS, &shown);
  CheckAnswer(rc, TWRC_SUCCESS, TWCC_SUCCESS, "MSG_ENABLEDS with user interface");
  rc = ToSource(DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDS, &shown);
  CheckAnswer(rc, TWRC_FAILURE, TWCC_SEQERROR, "a second MSG_ENABLEDS is refused: the source is enabled");
  PostThreadMessageW(GetCurrentThreadId(), WM_USER, 0, 0);
  PumpEvents(100);
  TW_IMAGEINFO info = {};
  rc = ToSource(DG_IMAGE, DAT_IMAGEINFO, MSG_GET, &info);
  CheckAnswer(rc, TWRC_FAILURE, TWCC_SEQERROR, "DAT_IMAGEINFO waits for a transfer to be ready (state 6)");

  std::printf("disable (state 4)\n");
  rc = ToSource(DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS, &shown);
  CheckAnswer(rc, TWRC_SUCCESS, TWCC_SUCCESS, "MSG_DISABLEDS");
  rc = ToSource(DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS, &shown);
  CheckAnswer(rc, TWRC_FAILURE, TWCC_SEQERROR, "a second MSG_DISABLEDS is refused: the source is open, not enabled");

  EnableWithoutUI();

  SetForNextSession();
  std::printf("close\n");
  rc = ToManager(DAT_IDENTITY, MSG_CLOSEDS, &m_source);
  CheckAnswer(rc, TWRC_SUCCESS, TWCC_SUCCESS, "MSG_CLOSEDS");
  m_sourceOpen = false;

  std::printf("open again\n");
  rc = ToManager(DAT_IDENTITY, MSG_OPENDS, &m_source);
  CheckAnswer(rc, TWRC_SUCCESS, TWCC_SUCCESS, "MSG_OPENDS a second time");
  if (rc != TWRC_SUCCESS) return 1;
  m_sourceOpen = true;
  CheckFromLastSession();
  return CloseSource();
}

namespace {

constexpr wchar_t kVersionKey[] = L"SOFTWARE\\ORVEX\\ORVEX LX 300SC\\Version";

std::wstring Wide(const char* text) {
  wchar_t buffer[MAX_PATH] = L"";
  MultiByteToWideChar(CP_UTF8, 0, text, -1, buffer, MAX_PATH);
  return buffer;
}

// The source's interface language for the run: the "language" value it
// reads at start-up; removed again at the end.
class LanguageSetting {
 public:
  explicit LanguageSetting(DWORD language) : m_set(language != 0) {
    if (m_set) RegSetKeyValueW(HKEY_LOCAL_MACHINE, kVersionKey, L"language", REG_DWORD, &language, sizeof language);
  }
  ~LanguageSetting() {
    if (m_set) RegDeleteKeyValueW(HKEY_LOCAL_MACHINE, kVersionKey, L"language");
  }

 private:
  bool m_set;
};

}  // namespace

int main(int argc, char** argv) {
  const char* wanted = kDefaultSource;
  bool withUI = false;
  DWORD language = 0;
  std::wstring ready, go;
  bool pages = false;
  bool acquire = false;
  AcquireRequest request;
  std::string bitmapFile = "C:\\windows\\temp\\twainapp-page.bmp";
  bool badValue = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--source") == 0 && i + 1 < argc) {
      wanted = argv[++i];
    } else if (std::strcmp(argv[i], "--ui") == 0) {
      withUI = true;
    } else if (std::strcmp(argv[i], "--language") == 0 && i + 1 < argc) {
      language = static_cast<DWORD>(std::strtoul(argv[++i], nullptr, 10));
    } else if (std::strcmp(argv[i], "--ready") == 0 && i + 1 < argc) {
      ready = Wide(argv[++i]);
    } else if (std::strcmp(argv[i], "--pages") == 0) {
      pages = true;
    } else if (std::strcmp(argv[i], "--go") == 0 && i + 1 < argc) {
      go = Wide(argv[++i]);
    } else if (std::strcmp(argv[i], "--acquire") == 0 && i + 1 < argc) {
      acquire = true;
      badValue |= !Session::ParseMechanism(argv[++i], &request.mechanism);
    } else if (std::strcmp(argv[i], "--pixel") == 0 && i + 1 < argc) {
      badValue |= !Session::ParsePixelType(argv[++i], &request.pixelType);
    } else if (std::strcmp(argv[i], "--out") == 0 && i + 1 < argc) {
      request.output = argv[++i];
    } else if (std::strcmp(argv[i], "--cancel-first") == 0) {
      request.cancelFirst = true;
    } else if (std::strcmp(argv[i], "--frame") == 0 && i + 5 < argc) {
      request.hasFrame = true;
      badValue |= !Session::ParseUnits(argv[++i], &request.frameUnits);
      for (double& v : request.frame) v = std::strtod(argv[++i], nullptr);
    } else if (std::strcmp(argv[i], "--frame-by") == 0 && i + 1 < argc) {
      const char* by = argv[++i];
      request.frameByCapability = std::strcmp(by, "frames") == 0;
      badValue |= !request.frameByCapability && std::strcmp(by, "layout") != 0;
    } else if (std::strcmp(argv[i], "--odd-frame") == 0 && i + 6 < argc) {
      request.hasOddFrame = true;
      badValue |= !Session::ParseUnits(argv[++i], &request.oddFrameUnits);
      for (double& v : request.oddFrame) v = std::strtod(argv[++i], nullptr);
      request.oddFrameAnswer = argv[++i];
      badValue |= std::strcmp(request.oddFrameAnswer, "taken") != 0 &&
                  std::strcmp(request.oddFrameAnswer, "fitted") != 0 &&
                  std::strcmp(request.oddFrameAnswer, "refused") != 0;
    } else if (std::strcmp(argv[i], "--expect-size") == 0 && i + 2 < argc) {
      request.expectWidth = static_cast<uint32_t>(std::strtoul(argv[++i], nullptr, 10));
      request.expectLength = static_cast<uint32_t>(std::strtoul(argv[++i], nullptr, 10));
    } else if (std::strcmp(argv[i], "--progress-shot") == 0 && i + 1 < argc) {
      request.progressShot = argv[++i];
    } else if (std::strcmp(argv[i], "--bmp") == 0 && i + 1 < argc) {
      bitmapFile = argv[++i];
    } else if (std::strcmp(argv[i], "--log") == 0 && i + 1 < argc) {
      if (!std::freopen(argv[++i], "w", stdout)) return 2;
    } else {
      std::fprintf(stderr,
                   "usage: twainapp [--source \"PRODUCT NAME\"] [--ui [--language LANGID] [--ready FILE --go FILE [--pages]]]"
                   " [--log FILE]\n"
                   "       twainapp [--source \"PRODUCT NAME\"] --acquire native|memory|file --pixel bw|gray|rgb [--ui]"
                   " [--cancel-first] [--progress-shot BMP] [--frame UNITS L T R B [--expect-size W L]]"
                   " [--frame-by layout|frames] [--odd-frame UNITS L T R B taken|fitted|refused] --out IMAGE"
                   " [--bmp FILE] [--log FILE]\n");
      return 2;
    }
  }
  if (badValue || (acquire && (!request.output || bitmapFile.size() >= sizeof(TW_STR255)))) {
    std::fprintf(stderr, "twainapp: --acquire needs native, memory or file, --pixel bw, gray or rgb and --out\n");
    return 2;
  }
  LanguageSetting setting(language);
  Session session;
  session.photographPages = pages;
  if (!session.LoadManager()) {
    std::printf("the source manager twain_32.dll cannot be loaded from the system folder\n");
    return 1;
  }
  if (acquire) {
    request.withUI = withUI;
    request.bitmapFile = bitmapFile.c_str();
    return session.RunAcquire(wanted, request);
  }
  if (withUI) {
    return session.RunWithUI(wanted, ready.empty() ? nullptr : ready.c_str(), go.empty() ? nullptr : go.c_str());
  }
  return session.Run(wanted);
}
