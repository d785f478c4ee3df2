// The acquisition session: the application negotiates the transfer
// mechanism and the pixel type, enables the source with or without its
// dialog (pressing Scan by a message when the dialog is shown), takes the
// page by the native, memory or file transfer and writes what it received
// as a PBM, PGM or PPM image for comparison with the scanner's page.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "container_text.h"
#include "core/fix32.h"
#include "session.h"
#include "window_screenshot_win32.h"

// Packed top-down lines of the received page: 1 bit (1 = black, as in a
// PBM), 8-bit grey or RGB.
struct Received {
  uint32_t width = 0, height = 0;
  TW_UINT16 pixelType = TWPT_BW;
  std::vector<uint8_t> lines;
  uint64_t LineBytes() const {
    return pixelType == TWPT_BW ? (uint64_t{width} + 7) / 8 : uint64_t{width} * (pixelType == TWPT_RGB ? 3 : 1);
  }
  // One bit: the bits past the last pixel of each line are 0.
  void ClearPadding() {
    if (pixelType != TWPT_BW || width % 8 == 0) return;
    const uint8_t keep = static_cast<uint8_t>(0xFF00 >> (width % 8));
    for (uint32_t y = 0; y < height; ++y) lines[LineBytes() * (y + 1) - 1] &= keep;
  }
};

namespace {

constexpr int kScanButton = 20006;
constexpr int kImageTypeList = 21002;  // on the dialog's first settings page: black and white, grey, colour
constexpr int kProgressBar = 10001;    // the source's scan progress dialog: its bar and Cancel
constexpr int kProgressCancel = 10003;

// Watches the source's scan progress dialog while a transfer runs: how far
// its bar went, and whether it is still open. Asked to, it photographs the
// dialog once the bar has moved and clicks Cancel (a posted click, as a
// user's) once it stands at a tenth of the page. The looks run on a timer
// of the application's thread, which the source keeps pumping during the
// page: that thread owns the source's windows, and reading the screen from
// a second thread while it loads a cursor deadlocked Wine's shared X
// connection (both threads waited in Xlib for good).
class ProgressWatcher {
 public:
  ProgressWatcher(bool cancel, const char* shot) : m_cancel(cancel), m_shot(shot ? shot : "") {
    s_active = this;
    m_timer = SetTimer(nullptr, 0, kLookEveryMs, Tick);
  }
  ~ProgressWatcher() { Stop(); }
  ProgressWatcher(const ProgressWatcher&) = delete;
  ProgressWatcher& operator=(const ProgressWatcher&) = delete;

  void Stop() {
    if (m_timer) KillTimer(nullptr, m_timer);
    m_timer = 0;
    if (s_active == this) s_active = nullptr;
  }
  int HighestPosition() const { return m_highest; }
  bool Clicked() const { return m_clicked; }
  bool Photographed() const { return m_photographed; }
  // The progress dialog of this process, shown; null when there is none.
  static HWND Find() {
    Search search = {GetCurrentProcessId(), nullptr};
    EnumWindows(Visit, reinterpret_cast<LPARAM>(&search));
    return search.found;
  }

 private:
  static constexpr UINT kLookEveryMs = 20;
  struct Search {
    DWORD process;
    HWND found;
  };
  // How far the bar is drawn, as a user sees it: the share of a row near
  // its top (inside the frame, above the centred text) that the screen
  // shows in the bar's colour.
  static int BarPercent(HWND bar) {
    RECT r;
    if (!bar || !GetWindowRect(bar, &r) || r.right - r.left <= 4 || r.bottom <= r.top) return 0;
    const int width = r.right - r.left - 2, y = r.top + 3;
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = 1;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HBITMAP row = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    int filled = 0;
    if (row && bits && memory) {
      HGDIOBJ old = SelectObject(memory, row);
      BitBlt(memory, 0, 0, width, 1, screen, r.left + 1, y, SRCCOPY);
      GdiFlush();
      const COLORREF want = GetSysColor(COLOR_HIGHLIGHT);
      const auto* px = static_cast<const uint8_t*>(bits);
      for (int x = 0; x < width; ++x)
        if (RGB(px[4 * x + 2], px[4 * x + 1], px[4 * x]) == want) ++filled;
      SelectObject(memory, old);
    }
    if (row) DeleteObject(row);
    if (memory) DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    return filled * 100 / width;
  }
  static BOOL CALLBACK Visit(HWND h, LPARAM param) {
    auto* s = reinterpret_cast<Search*>(param);
    DWORD owner = 0;
    GetWindowThreadProcessId(h, &owner);
    wchar_t cls[32] = L"";
    GetClassNameW(h, cls, 32);
    if (owner != s->process || lstrcmpW(cls, L"#32770") != 0 || !IsWindowVisible(h)) return TRUE;
    HWND bar = GetDlgItem(h, kProgressBar);
    if (!bar || !GetDlgItem(h, kProgressCancel)) return TRUE;
    GetClassNameW(bar, cls, 32);
    if (lstrcmpiW(cls, L"msctls_progress32") != 0) return TRUE;
    s->found = h;
    return FALSE;
  }
  static void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD) {
    if (s_active && !s_active->m_looking) s_active->Look();
  }
  void Look() {
    m_looking = true;  // the screenshot pumps messages: no second look inside it
    if (HWND dialog = Find()) {
      const int position = BarPercent(GetDlgItem(dialog, kProgressBar));
      if (position > m_highest) m_highest = position;
      if (!m_shot.empty() && !m_photographed && m_highest > 0 && m_highest < 100) {
        m_photographed = SaveWindowScreenshot(dialog, std::wstring(m_shot.begin(), m_shot.end()));
      }
      if (m_cancel && !m_clicked && m_highest >= 10 && m_highest < 90) {
        PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(kProgressCancel, BN_CLICKED),
                     reinterpret_cast<LPARAM>(GetDlgItem(dialog, kProgressCancel)));
        m_clicked = true;
      }
    }
    m_looking = false;
  }

  static inline ProgressWatcher* s_active = nullptr;
  const bool m_cancel;
  const std::string m_shot;
  UINT_PTR m_timer = 0;
  bool m_looking = false;
  int m_highest = 0;
  bool m_clicked = false;
  bool m_photographed = false;
};

bool WritePnm(const char* path, const Received& page) {
  FILE* f = std::fopen(path, "wb");
  if (!f) return false;
  const char kind = page.pixelType == TWPT_BW ? '4' : page.pixelType == TWPT_GRAY ? '5' : '6';
  std::fprintf(f, "P%c\n%u %u\n", kind, page.width, page.height);
  if (kind != '4') std::fprintf(f, "255\n");
  const bool ok = std::fwrite(page.lines.data(), 1, page.lines.size(), f) == page.lines.size();
  return std::fclose(f) == 0 && ok;
}

// A bitmap's lines (after the BITMAPINFOHEADER): bottom-up, padded to four
// bytes, BGR for colour and through the palette for one bit.
bool LinesOfBitmap(const uint8_t* block, size_t size, Received* page) {
  if (size < sizeof(BITMAPINFOHEADER)) return false;
  BITMAPINFOHEADER h;
  std::memcpy(&h, block, sizeof h);
  const int wantBits = page->pixelType == TWPT_BW ? 1 : page->pixelType == TWPT_GRAY ? 8 : 24;
  if (h.biBitCount != wantBits || h.biWidth <= 0 || h.biHeight == 0 || h.biCompression != BI_RGB) return false;
  const bool bottomUp = h.biHeight > 0;
  page->width = static_cast<uint32_t>(h.biWidth);
  page->height = static_cast<uint32_t>(bottomUp ? h.biHeight : -h.biHeight);
  const uint32_t colours = h.biBitCount <= 8 ? (h.biClrUsed ? h.biClrUsed : 1u << h.biBitCount) : 0;
  const size_t paletteAt = h.biSize, rowsAt = paletteAt + size_t{colours} * 4;
  const uint64_t stride = ((uint64_t{page->width} * h.biBitCount + 31) / 32) * 4, lineBytes = page->LineBytes();
  if (rowsAt + stride * page->height > size) return false;
  // One bit: a PBM's 1 is black, whatever index the palette gives black.
  const bool invert = page->pixelType == TWPT_BW && colours >= 2 && block[paletteAt] < block[paletteAt + 4];
  page->lines.assign(lineBytes * page->height, 0);
  for (uint32_t y = 0; y < page->height; ++y) {
    const uint8_t* row = block + rowsAt + stride * (bottomUp ? page->height - 1 - y : y);
    uint8_t* line = &page->lines[lineBytes * y];
    std::memcpy(line, row, lineBytes);
    if (page->pixelType == TWPT_RGB)
      for (uint64_t x = 0; x + 2 < lineBytes; x += 3) std::swap(line[x], line[x + 2]);
    if (invert)
      for (uint64_t x = 0; x < lineBytes; ++x) line[x] = static_cast<uint8_t>(~line[x]);
  }
  page->ClearPadding();
  return true;
}

BOOL CALLBACK FindImageTypeList(HWND h, LPARAM param) {
  if (GetDlgCtrlID(h) != kImageTypeList) return TRUE;
  *reinterpret_cast<HWND*>(param) = h;
  return FALSE;
}

// Chooses the image type in the dialog as a user would: the dialog scans
// what is chosen there.
bool ChooseImageType(HWND dialog, TW_UINT16 pixelType) {
  HWND list = nullptr;
  EnumChildWindows(dialog, FindImageTypeList, reinterpret_cast<LPARAM>(&list));
  if (!list || SendMessageW(list, CB_SETCURSEL, pixelType, 0) == CB_ERR) return false;
  SendMessageW(GetParent(list), WM_COMMAND, MAKEWPARAM(kImageTypeList, CBN_SELCHANGE), reinterpret_cast<LPARAM>(list));
  return true;
}

struct Word {
  const char* text;
  TW_UINT16 value;
};

// The value of the word `text` among the three.
bool ValueOfWord(const char* text, const Word (&words)[3], TW_UINT16* value) {
  for (const Word& w : words)
    if (std::strcmp(text, w.text) == 0) return (*value = w.value), true;
  return false;
}

}  // namespace

bool Session::ParseMechanism(const char* text, TW_UINT16* mechanism) {
  return ValueOfWord(text, {{"native", TWSX_NATIVE}, {"memory", TWSX_MEMORY}, {"file", TWSX_FILE}}, mechanism);
}

bool Session::ParsePixelType(const char* text, TW_UINT16* pixelType) {
  return ValueOfWord(text, {{"bw", TWPT_BW}, {"gray", TWPT_GRAY}, {"rgb", TWPT_RGB}}, pixelType);
}

bool Session::ParseUnits(const char* text, TW_UINT16* units) {
  return ValueOfWord(text, {{"inches", TWUN_INCHES}, {"cm", TWUN_CENTIMETERS}, {"pixels", TWUN_PIXELS}}, units);
}

bool Session::WaitForTransferReady(DWORD ms) {
  const DWORD start = GetTickCount();
  while (GetTickCount() - start < ms) {
    for (TW_UINT16 n : PumpEvents(200)) {
      std::printf("    notification from the source: %s\n", MsgName(n));
      if (n == MSG_XFERREADY) return true;
      if (n == MSG_CLOSEDSREQ) return false;
    }
  }
  return false;
}

int Session::RunAcquire(const char* wanted, const AcquireRequest& request) {
  if (!OpenSource(wanted)) return 1;
  WatchBoxes();
  std::printf("negotiate the transfer\n");
  // The file transfer is taken too, although the source lists only the
  // native and memory transfers.
  TW_UINT16 rc = SetCapability(ICAP_XFERMECH, OneValue(TWTY_UINT16, request.mechanism));
  CheckAnswer(rc, TWRC_SUCCESS, TWCC_SUCCESS, "ICAP_XFERMECH MSG_SET");
  rc = SetCapability(ICAP_PIXELTYPE, OneValue(TWTY_UINT16, request.pixelType));
  CheckAnswer(rc, TWRC_SUCCESS, TWCC_SUCCESS, "ICAP_PIXELTYPE MSG_SET");
  // The scanner's own resolution: every pixel as the scanner sent it. The
  // area is the application's frame (the default one unless --frame sets
  // one) without the dialog, the dialog's paper size with it.
  for (TW_UINT16 cap : {ICAP_XRESOLUTION, ICAP_YRESOLUTION}) {
    rc = SetCapability(cap, OneValueFix32(request.dpi));
    CheckAnswer(rc, TWRC_SUCCESS, TWCC_SUCCESS, "the resolution MSG_SET");
  }

  if (request.hasOddFrame) {
    SetFrame(request, request.oddFrameUnits, request.oddFrame, request.oddFrameAnswer);
    AcquireRequest first = request;
    first.expectWidth = first.expectLength = 0;
    first.progressShot = nullptr;
    Received odd;
    odd.pixelType = request.pixelType;
    std::printf("the page after the odd frame\n");
    Check(TakePage(first, &odd), "the page after the odd frame arrives whole");
  }
  if (request.hasFrame) SetFrame(request, request.frameUnits, request.frame, nullptr);
  if (request.cancelFirst) CancelledPage(request);
  Received page;
  page.pixelType = request.pixelType;
  const bool received = TakePage(request, &page);
  if (received) {
    Check(WritePnm(request.output, page), "the received image is written");
    std::printf("    received %u x %u written to %s\n", page.width, page.height, request.output);
  }
  // What this session set is not left for the next application.
  std::string text;
  for (TW_UINT16 cap : {ICAP_XFERMECH, ICAP_PIXELTYPE, ICAP_XRESOLUTION, ICAP_YRESOLUTION, ICAP_UNITS})
    AskCapability(cap, MSG_RESET, &text);
  return CloseSource();
}

void Session::SetFrame(const AcquireRequest& request, TW_UINT16 units, const double* f, const char* answer) {
  TW_UINT16 rc = SetCapability(ICAP_UNITS, OneValue(TWTY_UINT16, units));
  CheckAnswer(rc, TWRC_SUCCESS, TWCC_SUCCESS, "ICAP_UNITS MSG_SET");
  if (request.frameByCapability) {
    rc = SetCapability(ICAP_FRAMES, OneValueFrame(f[0], f[1], f[2], f[3]));
  } else {
    TW_IMAGELAYOUT layout = {};
    layout.Frame = {FloatToFix32(static_cast<float>(f[0])), FloatToFix32(static_cast<float>(f[1])),
                    FloatToFix32(static_cast<float>(f[2])), FloatToFix32(static_cast<float>(f[3]))};
    layout.DocumentNumber = layout.PageNumber = layout.FrameNumber = 1;
    rc = ToSource(DG_IMAGE, DAT_IMAGELAYOUT, MSG_SET, &layout);
  }
  const char* by = request.frameByCapability ? "ICAP_FRAMES" : "DAT_IMAGELAYOUT";
  std::printf("    frame %g %g %g %g in units %u by %s: %s\n", f[0], f[1], f[2], f[3], units, by,
              rc == TWRC_CHECKSTATUS ? "fitted to the bed" : rc == TWRC_SUCCESS ? "taken as set" : "refused");
  if (!answer) {
    Check(rc == TWRC_SUCCESS || rc == TWRC_CHECKSTATUS, "MSG_SET takes the frame");
  } else if (std::strcmp(answer, "fitted") == 0) {
    CheckAnswer(rc, TWRC_CHECKSTATUS, TWCC_SUCCESS, "the frame is fitted to the bed");
  } else if (std::strcmp(answer, "refused") == 0) {
    CheckAnswer(rc, TWRC_FAILURE, TWCC_BADVALUE, "the frame is refused");
  } else {
    CheckAnswer(rc, TWRC_SUCCESS, TWCC_SUCCESS, "the frame is taken as set");
  }
}

bool Session::TakePage(const AcquireRequest& request, Received* page) {
  TW_UINT16 rc;
  const bool ready = EnableForPage(request);
  TW_USERINTERFACE ui = {static_cast<TW_BOOL>(request.withUI), FALSE, nullptr};

  bool received = false;
  if (ready) {
    TW_IMAGEINFO info = {};
    rc = ToSource(DG_IMAGE, DAT_IMAGEINFO, MSG_GET, &info);
    CheckAnswer(rc, TWRC_SUCCESS, TWCC_SUCCESS, "DAT_IMAGEINFO MSG_GET");
    std::printf("    image: %d x %d, %d bits per pixel, pixel type %d\n", static_cast<int>(info.ImageWidth),
                static_cast<int>(info.ImageLength), info.BitsPerPixel, info.PixelType);
    Check(info.PixelType == static_cast<TW_INT16>(request.pixelType), "the image has the pixel type set");
    if (request.expectWidth)
      Check(static_cast<uint32_t>(info.ImageWidth) == request.expectWidth &&
                static_cast<uint32_t>(info.ImageLength) == request.expectLength,
            "the image has the size of the frame");
    if (rc == TWRC_SUCCESS && info.ImageWidth > 0 && info.ImageLength > 0) {
      page->width = static_cast<uint32_t>(info.ImageWidth);
      page->height = static_cast<uint32_t>(info.ImageLength);
      ProgressWatcher watcher(false, request.progressShot);
      if (request.mechanism == TWSX_NATIVE) received = NativeTransfer(page);
      else if (request.mechanism == TWSX_MEMORY) received = MemoryTransfer(page);
      else received = FileTransfer(request.bitmapFile, page);
      watcher.Stop();
      std::printf("    progress dialog: bar at %d%% at most\n", watcher.HighestPosition());
      // (A page of a few lines may come and go between two looks.)
      if (page->height >= 100)
        Check(watcher.HighestPosition() > 0, "the progress dialog shows and advances during the transfer");
      Check(ProgressWatcher::Find() == nullptr, "the progress dialog is closed after the page");
      if (request.progressShot) Check(watcher.Photographed(), "the progress dialog is photographed");
    }
    Check(received, "the page is received");
    TW_PENDINGXFERS pending = {};
    rc = ToSource(DG_CONTROL, DAT_PENDINGXFERS, MSG_ENDXFER, &pending);
    CheckAnswer(rc, TWRC_SUCCESS, TWCC_SUCCESS, "MSG_ENDXFER");
    std::printf("    pending transfers: %u\n", pending.Count);
    if (pending.Count != 0) ToSource(DG_CONTROL, DAT_PENDINGXFERS, MSG_RESET, &pending);
    // The glass page, or a failed one, has the source ask to be closed: the
    // request is taken here, not by the wait of the next enable.
    for (int i = 0; i < 5; ++i)
      for (TW_UINT16 n : PumpEvents(200)) std::printf("    notification from the source: %s\n", MsgName(n));
  }
  rc = ToSource(DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS, &ui);
  CheckAnswer(rc, TWRC_SUCCESS, TWCC_SUCCESS, "MSG_DISABLEDS");
  return received;
}

bool Session::EnableForPage(const AcquireRequest& request) {
  bool ready = false;
  TW_USERINTERFACE ui = {static_cast<TW_BOOL>(request.withUI), FALSE, nullptr};
  TW_UINT16 rc;
  if (request.withUI) {
    std::printf("enable with user interface and press Scan\n");
    rc = ToSource(DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDS, &ui);
    CheckAnswer(rc, TWRC_SUCCESS, TWCC_SUCCESS, "MSG_ENABLEDS with user interface");
    HWND dialog = nullptr;
    const DWORD start = GetTickCount();
    while (rc == TWRC_SUCCESS && !(dialog = FindSourceDialog()) && GetTickCount() - start < 10000) PumpEvents(50);
    Check(dialog != nullptr, "the source's dialog is shown");
    if (dialog) {
      PumpEvents(200);
      Check(ChooseImageType(dialog, request.pixelType), "the image type is chosen in the dialog");
      PumpEvents(200);
      PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(kScanButton, BN_CLICKED),
                   reinterpret_cast<LPARAM>(GetDlgItem(dialog, kScanButton)));
      ready = WaitForTransferReady(60000);
    }
  } else {
    std::printf("enable without user interface\n");
    rc = ToSource(DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDS, &ui);
    CheckAnswer(rc, TWRC_SUCCESS, TWCC_SUCCESS, "MSG_ENABLEDS without user interface");
    ready = rc == TWRC_SUCCESS && WaitForTransferReady(60000);
  }
  Check(ready, "the source tells that a transfer is ready");
  return ready;
}

void Session::CancelledPage(const AcquireRequest& request) {
  if (!EnableForPage(request)) return;
  TW_IMAGEINFO info = {};
  ToSource(DG_IMAGE, DAT_IMAGEINFO, MSG_GET, &info);
  std::printf("transfer cancelled in the progress dialog\n");
  ProgressWatcher watcher(true, nullptr);
  TW_UINT16 rc;
  if (request.mechanism == TWSX_NATIVE) {
    TW_HANDLE dib = nullptr;
    rc = ToSource(DG_IMAGE, DAT_IMAGENATIVEXFER, MSG_GET, &dib);
    if (dib) GlobalFree(dib);
  } else if (request.mechanism == TWSX_MEMORY) {
    TW_SETUPMEMXFER setup = {};
    ToSource(DG_CONTROL, DAT_SETUPMEMXFER, MSG_GET, &setup);
    std::vector<uint8_t> buffer(setup.Preferred ? setup.Preferred : 65536);
    TW_IMAGEMEMXFER x = {};
    x.Compression = TWON_DONTCARE16;
    x.Memory = {TWMF_APPOWNS | TWMF_POINTER, static_cast<TW_UINT32>(buffer.size()), buffer.data()};
    rc = ToSource(DG_IMAGE, DAT_IMAGEMEMXFER, MSG_GET, &x);
  } else {
    TW_SETUPFILEXFER setup = {};
    std::snprintf(setup.FileName, sizeof setup.FileName, "%s", request.bitmapFile);
    setup.Format = TWFF_BMP;
    ToSource(DG_CONTROL, DAT_SETUPFILEXFER, MSG_SET, &setup);
    rc = ToSource(DG_IMAGE, DAT_IMAGEFILEXFER, MSG_GET, nullptr);
  }
  watcher.Stop();
  std::printf("    progress dialog: bar at %d%% at most, Cancel %s\n", watcher.HighestPosition(),
              watcher.Clicked() ? "clicked" : "not clicked");
  Check(watcher.Clicked(), "Cancel is clicked while the page is read");
  Check(rc == TWRC_CANCEL, "the cancelled page ends with TWRC_CANCEL");
  Check(ProgressWatcher::Find() == nullptr, "the progress dialog is closed after the cancelled page");
  // The source let the device go and asks to be closed; the application
  // disables it and scans again.
  bool closeAsked = false;
  for (int i = 0; i < 10 && !closeAsked; ++i)
    for (TW_UINT16 n : PumpEvents(200)) {
      std::printf("    notification from the source: %s\n", MsgName(n));
      closeAsked |= n == MSG_CLOSEDSREQ;
    }
  Check(closeAsked, "the source asks to be closed after the cancelled page");
  TW_USERINTERFACE ui = {static_cast<TW_BOOL>(request.withUI), FALSE, nullptr};
  rc = ToSource(DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS, &ui);
  CheckAnswer(rc, TWRC_SUCCESS, TWCC_SUCCESS, "MSG_DISABLEDS after the cancelled page");
}

bool Session::NativeTransfer(Received* page) {
  std::printf("native transfer\n");
  TW_HANDLE dib = nullptr;
  TW_UINT16 rc = ToSource(DG_IMAGE, DAT_IMAGENATIVEXFER, MSG_GET, &dib);
  CheckAnswer(rc, TWRC_XFERDONE, TWCC_SUCCESS, "DAT_IMAGENATIVEXFER MSG_GET");
  if (rc != TWRC_XFERDONE || !dib) return false;
  const size_t size = GlobalSize(dib);
  const auto* block = static_cast<const uint8_t*>(GlobalLock(dib));
  const bool ok = block && LinesOfBitmap(block, size, page);
  if (block) GlobalUnlock(dib);
  GlobalFree(dib);
  Check(ok, "the native transfer's bitmap has the image's layout");
  return ok;
}

bool Session::MemoryTransfer(Received* page) {
  std::printf("memory transfer\n");
  TW_SETUPMEMXFER setup = {};
  TW_UINT16 rc = ToSource(DG_CONTROL, DAT_SETUPMEMXFER, MSG_GET, &setup);
  CheckAnswer(rc, TWRC_SUCCESS, TWCC_SUCCESS, "DAT_SETUPMEMXFER MSG_GET");
  std::printf("    buffers: minimum %u, maximum %u, preferred %u\n", static_cast<unsigned>(setup.MinBufSize),
              static_cast<unsigned>(setup.MaxBufSize), static_cast<unsigned>(setup.Preferred));
  if (rc != TWRC_SUCCESS || setup.Preferred == 0) return false;
  const uint64_t lineBytes = page->LineBytes();
  page->lines.assign(lineBytes * page->height, 0);
  std::vector<uint8_t> buffer(setup.Preferred);
  int strips = 0;
  for (rc = TWRC_SUCCESS; rc == TWRC_SUCCESS && strips < 100000; ++strips) {
    TW_IMAGEMEMXFER x = {};
    x.Compression = TWON_DONTCARE16;
    x.Memory = {TWMF_APPOWNS | TWMF_POINTER, setup.Preferred, buffer.data()};
    rc = m_dsm(&m_app, &m_source, DG_IMAGE, DAT_IMAGEMEMXFER, MSG_GET, &x);
    if (rc != TWRC_SUCCESS && rc != TWRC_XFERDONE) break;
    const uint64_t rows = x.Rows, bytesPerRow = x.BytesPerRow, top = x.YOffset;
    if (x.Compression != TWCP_NONE || x.XOffset != 0 || top + rows > page->height || bytesPerRow < lineBytes ||
        rows * bytesPerRow > setup.Preferred) {
      Check(false, "every strip lies within the image, uncompressed and of whole lines");
      return false;
    }
    for (uint64_t r = 0; r < rows; ++r) {
      uint8_t* line = &page->lines[(top + r) * lineBytes];
      std::memcpy(line, &buffer[r * bytesPerRow], lineBytes);
      // One bit arrives with 0 as black; a PBM's 1 is black.
      if (page->pixelType == TWPT_BW)
        for (uint64_t i = 0; i < lineBytes; ++i) line[i] = static_cast<uint8_t>(~line[i]);
    }
  }
  std::printf("    %d strips\n", strips);
  Print("source", DG_IMAGE, DAT_IMAGEMEMXFER, MSG_GET, rc, TWCC_SUCCESS);
  Check(rc == TWRC_XFERDONE, "the memory transfer ends with TWRC_XFERDONE");
  page->ClearPadding();
  return rc == TWRC_XFERDONE;
}

bool Session::FileTransfer(const char* bitmapFile, Received* page) {
  std::printf("file transfer\n");
  TW_SETUPFILEXFER setup = {};
  std::snprintf(setup.FileName, sizeof setup.FileName, "%s", bitmapFile);
  setup.Format = TWFF_BMP;
  TW_UINT16 rc = ToSource(DG_CONTROL, DAT_SETUPFILEXFER, MSG_SET, &setup);
  CheckAnswer(rc, TWRC_SUCCESS, TWCC_SUCCESS, "DAT_SETUPFILEXFER MSG_SET");
  TW_SETUPFILEXFER got = {};
  ToSource(DG_CONTROL, DAT_SETUPFILEXFER, MSG_GET, &got);
  Check(std::strcmp(got.FileName, bitmapFile) == 0 && got.Format == TWFF_BMP, "the source keeps the file set up");
  DeleteFileA(bitmapFile);
  rc = ToSource(DG_IMAGE, DAT_IMAGEFILEXFER, MSG_GET, nullptr);
  CheckAnswer(rc, TWRC_XFERDONE, TWCC_SUCCESS, "DAT_IMAGEFILEXFER MSG_GET");
  if (rc != TWRC_XFERDONE) return false;
  std::vector<uint8_t> bytes;
  if (FILE* f = std::fopen(bitmapFile, "rb")) {
    uint8_t chunk[65536];
    for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, f)) > 0;) bytes.insert(bytes.end(), chunk, chunk + n);
    std::fclose(f);
  }
  const bool ok = bytes.size() > 14 && bytes[0] == 'B' && bytes[1] == 'M' &&
                  LinesOfBitmap(bytes.data() + 14, bytes.size() - 14, page);
  Check(ok, "the file is a bitmap with the image's layout");
  return ok;
}
