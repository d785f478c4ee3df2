/*
 * Runs the Image Quality page: its edits, slider and channel list, and the view that draws the
 * histogram and tone curve with draggable markers. The main dialog's live settings are the shared
 * state; typed text reaches them through the quality_input rules, and a dragged marker through
 * SetLevelValue. Setting an edit's text sends EN_CHANGE before the call returns, so handlers nest,
 * and a corrected text is stored by the nested call. A handler may also open a message box during
 * which the page is destroyed, so methods that return bool answer false then, and the caller must
 * return without touching a member.
 */
#include <cmath>
#include <cstring>

#include "core/ds_globals.h"
#include "core/ds_services.h"
#include "core/string_ids.h"
#include "ui/quality_input.h"
#include "ui/settings_pages.h"

#include "ui/dialog_support.h"
#include "ui/tarpo_dialog.h"
#include "ui/ui_strings.h"

using namespace quality_input;
using level_view::IPoint;

// OnDefaults compares the whole live record with this copy byte for byte and skips the reset when
// they match. It is taken after a reset, so a second press with nothing changed in between only
// moves the focus.
ScanSettings g_qualityDefaultsSnapshot = {};

namespace {

constexpr int kChannelList = 10145, kSrgbCheck = 10207, kSlider = 10236, kStrip = 10235, kView = 10147;
constexpr int kThresholdEdit = 10043, kGammaEdit = 10042;
// The edit of each level value (0 maximum .. 5 threshold).
constexpr int kValueEdit[6] = {10115, 10116, 10117, 10119, 10042, 10043};
// The labels and the threshold controls are never visible together: ShowControlsForImageType shows
// one group and hides the other.
constexpr int kLevelLabels[] = {10187, 10196, 10197, 10198, 10199};
constexpr int kThresholdControls[] = {10200, kThresholdEdit, kStrip, kSlider};
// Indexed like kValueEdit; gamma and threshold share one bitmap.
constexpr UINT kMarkerBitmap[6] = {10270, 10271, 10272, 10269, 10268, 10268};

// Process-wide, as long as the module lives.
int32_t g_lastValid[4] = {255, 0, 0, 255};
// Written by GammaChanged on acceptance and put back when the typed text reaches eight characters.
std::wstring g_lastGammaText;
// The tick count when the last threshold warning closed. It means something only once
// g_thresholdWarned is set.
DWORD g_lastThresholdWarning = 0;
bool g_thresholdWarned = false;
// Shared by all the page's warnings: while one box is open, ShowWarning opens no second one.
bool g_warningOpen = false;

// Gives the IntegerEdit number for the four integer edits and -1 for any other control, gamma and
// threshold included; WindowProc picks those two out by id.
int EditOf(int id) {
  for (int i = 0; i < 4; ++i) {
    if (kValueEdit[i] == id) return i;
  }
  return -1;
}

void Show(HWND page, int id, bool show) { ::ShowWindow(::GetDlgItem(page, id), show ? SW_SHOW : SW_HIDE); }

void Line(HDC dc, int x0, int y0, int x1, int y1) {
  ::MoveToEx(dc, x0, y0, nullptr);
  ::LineTo(dc, x1, y1);
}

}  // namespace

// ---- The histogram and levels view -------------------------------------------

void CImageQualityStatic::InitView(CImageQualityDlg* page) {
  // The view must already have its final size, because both the canvas and the geometry are made
  // from this client area. InitPage therefore places the control first.
  RECT client;
  GetClientRect(&client);
  m_hasCanvas = m_canvas.Create(SIZE{client.right - client.left, client.bottom - client.top}) == 1;
  m_page = page;
  level_view::Size sizes[level_view::kValueCount];
  for (int i = 0; i < level_view::kValueCount; ++i) {
    if (!m_markers[i]) m_markers[i] = std::make_unique<LevelMarker>(i);
    // The bitmaps are loaded before the geometry is set up, since it needs the markers' sizes;
    // only then can it say where their corners go.
    SIZE size = m_markers[i]->LoadImage(kMarkerBitmap[i]);
    sizes[i] = {static_cast<int>(size.cx), static_cast<int>(size.cy)};
  }
  m_geometry.Init({client.left, client.top, client.right, client.bottom}, sizes);
  for (int i = 0; i < level_view::kValueCount; ++i) {
    IPoint corner = m_geometry.MarkerCorner(i);
    m_markers[i]->Place(corner.x, corner.y, m_geometry.Horizontal(i));
  }
  SyncMarkers();
}

// Copies drag limits and centres from the geometry to the markers. The geometry holds the values,
// so this has to follow every change made to it.
void CImageQualityStatic::SyncMarkers() {
  for (int i = 0; i < level_view::kValueCount; ++i) {
    if (!m_markers[i]) continue;
    const level_view::MarkerRange& r = m_geometry.Range(i);
    const level_view::Size& s = m_geometry.SizeOf(i);
    // The moving edge between edgeLow and edgeHigh: the far edge's bound is
    // edgeHigh plus the marker's size.
    if (m_geometry.Horizontal(i)) {
      m_markers[i]->SetLimits(r.edgeLow, r.hit.top, r.edgeHigh + s.width, r.hit.bottom, r.hit.left, r.hit.top, r.hit.right,
                              r.hit.bottom);
    } else {
      m_markers[i]->SetLimits(r.hit.left, r.edgeLow, r.hit.right, r.edgeHigh + s.height, r.hit.left, r.hit.top,
                              r.hit.right, r.hit.bottom);
    }
    const level_view::Centre& c = m_geometry.CentreOf(i);
    m_markers[i]->CentreOn(this, static_cast<float>(c.x), static_cast<float>(c.y));
  }
}

// The way from the page to the view. It does not itself call SetLevelValue, so an edit handler can
// use it without writing its own edit again.
void CImageQualityStatic::SetMarkerValue(int index, double value) {
  m_geometry.SetValue(index, value);
  SyncMarkers();
  Redraw();
}

// The way from a dragged marker to the page. The page is told last because SetLevelValue changes
// an edit's text and so runs the page's handlers; the view is a member of the page, and nothing
// here may be touched if the page goes away meanwhile.
void CImageQualityStatic::OnMarkerMoved(int index, float x, float y) {
  double v = m_geometry.MarkerMoved(index, x, y);
  SyncMarkers();
  Redraw();
  if (m_page) m_page->SetLevelValue(index, v);
}

// Draws everything into the canvas and copies it to the window in one step. Without a canvas it
// draws nothing, but still closes the BeginPaint.
void CImageQualityStatic::Paint() {
  PAINTSTRUCT ps;
  HDC paint = ::BeginPaint(m_hWnd, &ps);
  const int t = m_page ? m_page->GetImageType() : 2;
  int saved = ::SaveDC(paint);
  HDC dc = nullptr;
  if (m_hasCanvas) m_canvas.GetMemDC(&dc);
  if (!dc) {
    ::RestoreDC(paint, saved);
    ::EndPaint(m_hWnd, &ps);
    return;
  }
  RECT client;
  GetClientRect(&client);
  HBRUSH background = ::CreateSolidBrush(::GetBkColor(paint));
  ::FillRect(dc, &client, background);
  ::DeleteObject(background);

  const level_view::IRect& P = m_geometry.Plot();
  const int L = P.left, T = P.top, R = P.right, B = P.bottom;
  auto pen = [dc](COLORREF colour) { return ::CreatePen(PS_SOLID, 1, colour); };
  HPEN grey = pen(RGB(115, 115, 115)), dark = pen(RGB(64, 64, 64)), black = pen(RGB(0, 0, 0));
  HGDIOBJ former = ::SelectObject(dc, grey);
  // LineTo leaves out its end pixel, so a line to R + 1 still covers column R.
  Line(dc, L - 1, T - 1, R + 1, T - 1);
  Line(dc, L - 1, T - 1, L - 1, B);
  ::SelectObject(dc, dark);
  Line(dc, L, T, R + 1, T);
  Line(dc, L, T, L, B);
  ::SelectObject(dc, grey);
  Line(dc, R, B, R, T);
  Line(dc, R, B, L, B);
  ::SelectObject(dc, black);

  CPageHost* host = m_page ? m_page->MainDialog() : nullptr;
  if (host) {
    int channel = host->LiveSettings().channel;
    // Channels 1 to 3 have their own counts and colour; anything else uses entry 0, the grey one,
    // which also keeps the index into kBarColour valid.
    if (channel < 1 || channel > 3) channel = 0;
    if (const int32_t* counts = host->PreviewHistogram(channel)) {
      std::vector<level_view::Bar> bars = level_view::HistogramBars(P, counts);
      if (!bars.empty()) {
        static const COLORREF kBarColour[4] = {RGB(128, 128, 128), RGB(255, 0, 0), RGB(0, 255, 0), RGB(0, 0, 255)};
        HPEN barPen = pen(kBarColour[channel]);
        ::SelectObject(dc, barPen);
        // With the end pixel left out, a bar of height 3 covers rows B, B - 1 and B - 2, and one
        // of height 0 draws nothing.
        for (const level_view::Bar& b : bars) Line(dc, L + b.x, B, L + b.x, B - b.height);
        ::SelectObject(dc, black);
        ::DeleteObject(barPen);
      }
    }
  }
  std::vector<IPoint> path;
  if (t != 0) {
    path = level_view::ToneCurve(P, m_geometry.Value(0), m_geometry.Value(1), m_geometry.Value(2),
                                 m_geometry.Value(3), m_geometry.Value(4));
  } else {
    path = level_view::ThresholdStep(P, m_geometry.Value(5));
  }
  std::vector<POINT> points;
  for (const IPoint& p : path) points.push_back({p.x, p.y});
  ::Polyline(dc, points.data(), static_cast<int>(points.size()));
  // Image type 0 draws marker 5, the threshold, alone; the other types draw markers 0 to 4.
  for (int i = t != 0 ? 0 : 5; i <= (t != 0 ? 4 : 5); ++i) {
    if (m_markers[i]) m_markers[i]->Draw(dc);
  }
  ::SelectObject(dc, former);
  // The pens can be deleted only after the former pen is selected again, since GDI does not free
  // an object that is still in a device context.
  for (HPEN p : {grey, dark, black}) ::DeleteObject(p);
  ::BitBlt(paint, 0, 0, client.right - client.left, client.bottom - client.top, dc, 0, 0, SRCCOPY);
  ::RestoreDC(paint, saved);
  ::EndPaint(m_hWnd, &ps);
}

LRESULT CImageQualityStatic::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_PAINT:
      Paint();
      return 0;
    case WM_ERASEBKGND:
      // Paint covers the whole client area, so erasing first would only flicker.
      return 1;
    case WM_LBUTTONDOWN: {
      // The casts to short keep the sign: coordinates can be negative, for example on a monitor to
      // the left.
      const int x = static_cast<short>(LOWORD(lParam)), y = static_cast<short>(HIWORD(lParam));
      // Set before SetFocus: taking the focus sends EN_KILLFOCUS to the edit being left, and its
      // handler must already see a drag so that it corrects the text without a warning.
      m_dragging = true;
      ::SetFocus(m_hWnd);
      const int t = m_page ? m_page->GetImageType() : 2;
      CWndLiveness alive(this);
      ::SetCapture(m_hWnd);
      if (t != 0) {
        for (int i = 0; i <= 4; ++i) {
          // The first marker that takes the press ends the search, so the lower index wins where
          // two overlap.
          if (m_markers[i] && m_markers[i]->TrackDrag(this, 0, 0, x, y)) break;
        }
      } else if (m_markers[5]) {
        m_markers[5]->TrackDrag(this, 0, 0, x, y);
      }
      // The page's handlers run during the drag and may have destroyed this window; the lines
      // below use its members.
      if (!alive.Alive()) return 0;
      if (::GetCapture() == m_hWnd) ::ReleaseCapture();
      // The button is up again, or no marker was hit: a press that missed
      // every marker must not leave the page believing a drag goes on.
      m_dragging = false;
      return 0;
    }
    case WM_LBUTTONUP:
      // Inside a drag this comes before the last position is reported, so
      // the page's final update re-renders the preview.
      m_dragging = false;
      return 0;
    default:
      break;
  }
  return CStatic::WindowProc(message, wParam, lParam);
}

LRESULT CThresholdImageStatic::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message != WM_PAINT) return CStatic::WindowProc(message, wParam, lParam);
  PAINTSTRUCT ps;
  HDC dc = ::BeginPaint(m_hWnd, &ps);
  RECT client;
  GetClientRect(&client);
  const int w = client.right - client.left;
  for (int x = 0; x < w; ++x) {
    // A ramp from white on the left to black on the right. With w = 512, x = 0 gives 255, x = 256
    // gives 127 and x = 511 gives 0. A width of 0 never enters the loop, so nothing is divided by
    // it.
    const int g = (255 - (x * 256) / w) & 0xFF;
    HPEN pen = ::CreatePen(PS_SOLID, 1, RGB(g, g, g));
    HGDIOBJ old = ::SelectObject(dc, pen);
    Line(dc, x, client.top, x, client.bottom);
    ::SelectObject(dc, old);
    ::DeleteObject(pen);
  }
  ::EndPaint(m_hWnd, &ps);
  return 0;
}

// ---- The page ----------------------------------------------------------------

BEGIN_MESSAGE_MAP(CImageQualityDlg, CSettingsPage)
  ON_CBN_SELCHANGE(kChannelList, &CImageQualityDlg::OnChannelChange)
  ON_BN_CLICKED(kSrgbCheck, &CImageQualityDlg::OnSrgbClicked)
  ON_WM_SHOWWINDOW()
  ON_WM_HSCROLL()
END_MESSAGE_MAP()

void CImageQualityDlg::DoDataExchange(CDataExchange* pDX) {
  CSettingsPage::DoDataExchange(pDX);
  // Attaches the two members to their controls; InitPage relies on m_view having its window.
  DDX_Control(pDX, kView, m_view);
  DDX_Control(pDX, kStrip, m_strip);
}

void CImageQualityDlg::InitPage() {
  KeepValueEditsLeftToRight(m_hWnd);
  const bool wide = g_uiLangId == 1081 || g_uiLangId == 1093 || g_uiLangId == 1025;
  const int w = wide ? 80 : 55;
  // Start of the second label column; the next two follow 80 apart, so the usual 70 gives 70, 150
  // and 230.
  const int x0 = (g_uiLangId == 1081 || g_uiLangId == 1093) ? 75 : g_uiLangId == 1025 ? 80 : 70;
  struct Text {
    int id;
    UINT string;
    const wchar_t* suffix;
  } texts[] = {{10160, 50, L":"}, {10187, 55, L":"}, {10200, 60, L":"}, {10196, 56, L":"}, {10197, 57, L":"},
               {10198, 58, L":"}, {10199, 59, L":"}, {kSrgbCheck, 61, L""}};
  for (const Text& t : texts) SetText(t.id, t.string, t.suffix);

  Place(10160, 0, 20, 120, 15);
  Place(kChannelList, 125, 17, 158, 322);
  Place(10187, 15, 40, 90, 15);
  Place(10115, 15, 55, 50, 20);
  Place(kView, 30, 80, 280, 180);
  // The threshold controls lie over the area of the view, which works because only one of the two
  // groups is shown at a time.
  Place(10200, 30, 80, 80, 15);
  Place(kThresholdEdit, 235, 80, 50, 20);
  Place(kSlider, 22, 110, 273, 20);
  Place(kStrip, 30, 131, 256, 10);
  Place(10196, 15, 260, w, 15);
  Place(10197, x0, 260, 80, 15);
  Place(10198, x0 + 80, 260, 80, 15);
  Place(10199, x0 + 160, 260, 80, 15);
  Place(10116, 15, 275, 50, 20);
  Place(10117, 100, 275, 50, 20);
  Place(kGammaEdit, 180, 275, 50, 20);
  Place(10119, 260, 275, 50, 20);
  Place(kSrgbCheck, 15, 305, 200, 15);
  // The view is never drawn mirrored.
  if (g_msgBoxRtlFlag) ::SetWindowLongPtrW(GetDlgItem(kView), GWL_EXSTYLE, 0);
  m_view.InitView(this);
  ::SendDlgItemMessageW(m_hWnd, kThresholdEdit, EM_LIMITTEXT, 4, 0);
  ::SendDlgItemMessageW(m_hWnd, kSlider, TBM_SETRANGE, TRUE, MAKELPARAM(1, 255));
  // Overwrites the live settings and needs m_pMainDialog. The controls are not filled here; that
  // happens in Refresh, when the page is shown.
  ResetQualitySettings();
}

// Type 0 works with the threshold, type 1 with levels for a single channel, and type 2 with four
// channels and the sRGB box. Without a main dialog the answer is 2.
int CImageQualityDlg::GetImageType() const { return m_pMainDialog ? m_pMainDialog->LiveSettings().imageType : 2; }

// Points straight into the live settings, so a write through it takes effect at once. A channel
// out of range falls back to row 0. There is no null test here: callers check m_pMainDialog first.
float* CImageQualityDlg::ChannelLevels(int channel) {
  if (channel < 0 || channel >= kLevelChannels) channel = 0;
  return m_pMainDialog->LiveSettings().levels[channel];
}

// Changes the settings alone; a caller that wants the controls and markers to follow calls Refresh
// afterwards.
void CImageQualityDlg::ResetQualitySettings() {
  ScanSettings& s = m_pMainDialog->LiveSettings();
  for (auto& row : s.levels) {
    row[kLevelMaximum] = 255;
    row[kLevelMinimum] = 0;
    row[kLevelShadow] = 0;
    row[kLevelHighlight] = 255;
    row[kLevelGamma] = 1.0f;
  }
  s.channel = 0;
  s.threshold = 127;
  s.useSRGB = 1;
}

void CImageQualityDlg::ShowControlsForImageType() {
  ScanSettings& s = m_pMainDialog->LiveSettings();
  const int t = GetImageType();
  const bool levels = t != 0;
  Show(m_hWnd, kSrgbCheck, t == 2);
  for (int id : {10160, kChannelList, static_cast<int>(kView)}) Show(m_hWnd, id, levels);
  for (int id : kLevelLabels) Show(m_hWnd, id, levels);
  for (int i = 0; i < 5; ++i) Show(m_hWnd, kValueEdit[i], levels);
  for (int id : kThresholdControls) Show(m_hWnd, id, !levels);
  if (!levels) return;
  ::SendDlgItemMessageW(m_hWnd, kChannelList, CB_RESETCONTENT, 0, 0);
  const int channels = t == 1 ? 1 : 4;
  for (int i = 0; i < channels; ++i) {
    ::SendDlgItemMessageW(m_hWnd, kChannelList, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(g_channelNames[i].c_str()));
  }
  // The list has a single entry now, so a channel of 3 left over from a colour image could not be
  // selected in it.
  if (t == 1) s.channel = 0;
  ::SendDlgItemMessageW(m_hWnd, kChannelList, CB_SETCURSEL, static_cast<WPARAM>(s.channel), 0);
}

void CImageQualityDlg::RefreshFromSettings() { Refresh(); }

// Puts the live settings into the edits, markers, check box and slider. Returns false when the
// page was destroyed on the way; with no main dialog or window there is nothing to do and it
// returns true.
bool CImageQualityDlg::Refresh() {
  if (!m_pMainDialog || !m_hWnd) return true;
  ScanSettings& s = m_pMainDialog->LiveSettings();
  ShowControlsForImageType();
  ::SendDlgItemMessageW(m_hWnd, kChannelList, CB_SETCURSEL, static_cast<WPARAM>(s.channel), 0);
  for (int i = 0; i <= 5; ++i) {
    double v = i == 5 ? static_cast<double>(s.threshold) : static_cast<double>(ChannelLevels(s.channel)[i]);
    if (!SetLevelValue(i, v)) return false;
    m_view.SetMarkerValue(i, v);
  }
  CButton(GetDlgItem(kSrgbCheck)).SetCheck(s.useSRGB ? BST_CHECKED : BST_UNCHECKED);
  if (!SetEditText(kThresholdEdit, IntText(s.threshold))) return false;
  ::SendDlgItemMessageW(m_hWnd, kSlider, TBM_SETPOS, TRUE, s.threshold);
  ::InvalidateRect(m_hWnd, nullptr, TRUE);
  return true;
}

// Returns false if the page no longer exists: the EN_CHANGE handler runs inside SetDlgItemText and
// can open a warning.
bool CImageQualityDlg::SetEditText(int id, const std::wstring& text) {
  CWndLiveness alive(this);
  SetDlgItemText(id, text.c_str());
  return alive.Alive();
}

// Shows and stores value i, where 0 to 3 are the integer levels, 4 gamma and 5 the threshold; any
// other index is ignored. Integer texts are cut toward zero, so 99.7 shows as 99.
bool CImageQualityDlg::SetLevelValue(int i, double x) {
  if (!m_pMainDialog || i < 0 || i > 5) return true;
  std::wstring text = i == 4 ? GammaText(x) : IntText(static_cast<int64_t>(x));
  if (!SetEditText(kValueEdit[i], text)) return false;
  ScanSettings& s = m_pMainDialog->LiveSettings();
  int shown = static_cast<int>(::SendDlgItemMessageW(m_hWnd, kChannelList, CB_GETCURSEL, 0, 0));
  if (shown < 0) shown = s.channel;
  // Written after the text on purpose: the nested EN_CHANGE may have stored the cut 99, and this
  // puts the full 99.7 back.
  ChannelLevels(shown)[i] = static_cast<float>(x);
  if (i == 5) {
    s.threshold = static_cast<int32_t>(x);
  } else {
    ChannelLevels(s.channel)[i] = static_cast<float>(x);
  }
  if (!m_channelRefresh) Rerender();
  return true;
}

// Refreshes the preview unless a marker is being dragged or a call is to be swallowed after
// activation. The drag is tested first, so calls during a drag do not use up m_refreshSuppress.
void CImageQualityDlg::Rerender() {
  if (!m_pMainDialog || m_view.Dragging()) return;
  if (m_refreshSuppress > 0) {
    --m_refreshSuppress;
    return;
  }
  m_pMainDialog->RefreshPreview();
}

// Returns false only when the page was destroyed while the box was open. With a box already open
// it returns true and shows nothing.
bool CImageQualityDlg::ShowWarning(UINT textId) {
  if (g_warningOpen) return true;
  g_warningOpen = true;
  // Owned by the page: the main dialog around it is disabled while the box
  // is open, so that nothing (Scan, Preview) runs behind the warning.
  CWndLiveness alive(this);
  DialogMessageBox(m_hWnd, UiText(textId), UiText(IDS_WARNING), MB_OK | g_msgBoxRtlFlag);
  // Cleared before the liveness test: the flag outlives the page, and left set it would silence
  // later warnings.
  g_warningOpen = false;
  return alive.Alive();
}

// An end of 3 covers "255" and 6 covers "10.00".
void CImageQualityDlg::FocusAndSelect(int id, int end) {
  HWND edit = GetDlgItem(id);
  ::SetFocus(edit);
  ::SendMessageW(edit, EM_SETSEL, 0, end);
}

std::wstring CImageQualityDlg::EditText(int id) const {
  HWND edit = GetDlgItem(id);
  int n = ::GetWindowTextLengthW(edit);
  // One character more than the length, for the terminating null that GetWindowTextW writes; the
  // resize below drops it again.
  std::wstring text(static_cast<size_t>(n) + 1, L'\0');
  n = ::GetWindowTextW(edit, text.data(), n + 1);
  text.resize(static_cast<size_t>(n > 0 ? n : 0));
  return text;
}

void CImageQualityDlg::OnChannelChange() {
  if (!m_pMainDialog) return;
  int sel = static_cast<int>(::SendDlgItemMessageW(m_hWnd, kChannelList, CB_GETCURSEL, 0, 0));
  if (sel < 0) return;
  m_pMainDialog->LiveSettings().channel = sel;
  // While this is set the change handlers return at once, so the new channel's numbers are not
  // judged against a half-filled set, and SetLevelValue does not re-render for each value.
  m_channelRefresh = true;
  // The flag is a member, so it must not be reset once the page is gone.
  if (!Refresh()) return;
  m_channelRefresh = false;
}

void CImageQualityDlg::OnIntegerChange(int edit) {
  if (!m_pMainDialog || m_channelRefresh) return;
  const int channel = m_pMainDialog->LiveSettings().channel;
  Action a = IntegerChanged(edit, EditText(kValueEdit[edit]), ChannelLevels(channel), g_lastValid[edit], m_view.Dragging());
  if (a.store) {
    ChannelLevels(channel)[edit] = static_cast<float>(a.value);
    m_view.SetMarkerValue(edit, a.value);
    g_lastValid[edit] = static_cast<int32_t>(a.value);
  }
  // For "300" in the maximum edit nothing was stored above; writing "255" runs this method again,
  // and that inner call stores 255. The caret is set afterwards because the rewrite moves it.
  if (a.setText) {
    if (!SetEditText(kValueEdit[edit], a.text)) return;
    if (a.caret >= 0) ::SendDlgItemMessageW(m_hWnd, kValueEdit[edit], EM_SETSEL, a.caret, a.caret);
  }
  if (a.warn) {
    if (!ShowWarning(a.warning)) return;
    FocusAndSelect(kValueEdit[edit], 3);
  }
  if (a.rerender) Rerender();
}

// Stores nothing itself: the corrected text, such as "11" for "5" with a minimum of 10, is stored
// by the EN_CHANGE it causes.
void CImageQualityDlg::OnIntegerKillFocus(int edit) {
  if (!m_pMainDialog) return;
  const int channel = m_pMainDialog->LiveSettings().channel;
  Action a = IntegerLeft(edit, EditText(kValueEdit[edit]), ChannelLevels(channel), m_view.Dragging());
  if (a.setText && !SetEditText(kValueEdit[edit], a.text)) return;
  if (a.warn) {
    if (!ShowWarning(a.warning)) return;
    FocusAndSelect(kValueEdit[edit], 3);
  }
  if (a.rerender) Rerender();
}

void CImageQualityDlg::OnGammaChange() {
  if (!m_pMainDialog || m_channelRefresh) return;
  float* levels = ChannelLevels(m_pMainDialog->LiveSettings().channel);
  Action a = GammaChanged(EditText(kGammaEdit), &g_lastGammaText, levels[kLevelGamma]);
  if (a.warn) {
    // Set before the box opens: the box takes the focus from the edit, and OnGammaKillFocus must
    // then stay quiet instead of giving a second warning.
    m_gammaWarningOpen = true;
    if (!SetEditText(kGammaEdit, a.text)) return;
    if (!ShowWarning(a.warning)) return;
    FocusAndSelect(kGammaEdit, a.selectEnd);
    m_gammaWarningOpen = false;
    return;
  }
  if (a.setText) {
    if (!SetEditText(kGammaEdit, a.text)) return;
    if (a.caret >= 0) ::SendDlgItemMessageW(m_hWnd, kGammaEdit, EM_SETSEL, a.caret, a.caret);
  }
  if (a.store) {
    levels[kLevelGamma] = static_cast<float>(a.value);
    m_view.SetMarkerValue(kLevelGamma, a.value);
    Rerender();
  }
}

void CImageQualityDlg::OnGammaKillFocus() {
  if (!m_pMainDialog) return;
  // Quiet while a gamma warning is open or a marker is dragged: the text is still corrected, but
  // no box opens.
  Action a = GammaLeft(EditText(kGammaEdit), m_gammaWarningOpen || m_view.Dragging());
  if (a.setText && !SetEditText(kGammaEdit, a.text)) return;
  if (a.warn && !ShowWarning(a.warning)) return;
  if (a.rerender) Rerender();
}

void CImageQualityDlg::OnThresholdChange() {
  if (!m_pMainDialog || m_channelRefresh) return;
  ScanSettings& s = m_pMainDialog->LiveSettings();
  Action a = ThresholdChanged(EditText(kThresholdEdit), s.threshold);
  if (a.setText && !SetEditText(kThresholdEdit, a.text)) return;
  if (a.warn) {
    const DWORD now = ::GetTickCount();
    // Keeps changes that arrive right after a box closes from opening the next one. The unsigned
    // difference stays right when the tick count wraps: 0x10 - 0xFFFFFFF0 is 32.
    if (!g_thresholdWarned || now - g_lastThresholdWarning > 50) {
      const bool alive = ShowWarning(a.warning);
      // Taken after the box closes, so the time it stood open does not count toward the 50 ms.
      g_lastThresholdWarning = ::GetTickCount();
      g_thresholdWarned = true;
      if (!alive) return;
    }
    FocusAndSelect(kThresholdEdit, 3);
  }
  if (a.store) {
    s.threshold = static_cast<int32_t>(a.value);
    // Marker and slider follow the edit. TBM_SETPOS sends no WM_HSCROLL, so this does not loop
    // back through OnHScroll.
    m_view.SetMarkerValue(level_view::kThreshold, a.value);
    ::SendDlgItemMessageW(m_hWnd, kSlider, TBM_SETPOS, TRUE, s.threshold);
    Rerender();
  }
}

void CImageQualityDlg::OnSrgbClicked() {
  if (!m_pMainDialog) return;
  m_pMainDialog->LiveSettings().useSRGB = CButton(GetDlgItem(kSrgbCheck)).GetCheck() == BST_CHECKED ? 1 : 0;
  if (!m_view.Dragging()) Rerender();
}

void CImageQualityDlg::OnHScroll(UINT, UINT, HWND bar) {
  if (m_pMainDialog && bar == GetDlgItem(kSlider)) {
    int pos = static_cast<int>(::SendMessageW(bar, TBM_GETPOS, 0, 0));
    // The slider only writes the text; the EN_CHANGE that follows makes OnThresholdChange store
    // the value, move the marker and re-render.
    if (!SetEditText(kThresholdEdit, IntText(pos))) return;
  }
  Default();
}

void CImageQualityDlg::OnShowWindow(BOOL show, UINT) {
  Default();
  if (show) RefreshFromSettings();
}

void CImageQualityDlg::OnDefaults() {
  if (!m_pMainDialog) return;
  ScanSettings& s = m_pMainDialog->LiveSettings();
  if (std::memcmp(&s, &g_qualityDefaultsSnapshot, sizeof s) != 0) {
    ResetQualitySettings();
    if (!Refresh()) return;
    // Copied after Refresh, so it includes whatever the handlers changed in the settings while the
    // controls were filled.
    g_qualityDefaultsSnapshot = s;
  }
  ::SetFocus(GetDlgItem(m_defaultsId));
}

// Handles the edits' notifications itself, ahead of the message map, and does not pass them on.
// Without a main dialog they go to the base class like everything else.
LRESULT CImageQualityDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_COMMAND && m_pMainDialog) {
    const int id = LOWORD(wParam);
    const int code = HIWORD(wParam);
    const int edit = EditOf(id);
    if (code == EN_CHANGE && edit >= 0) {
      OnIntegerChange(edit);
      return 0;
    }
    if (code == EN_KILLFOCUS && edit >= 0) {
      OnIntegerKillFocus(edit);
      return 0;
    }
    if (id == kGammaEdit && code == EN_CHANGE) {
      OnGammaChange();
      return 0;
    }
    if (id == kGammaEdit && code == EN_KILLFOCUS) {
      OnGammaKillFocus();
      return 0;
    }
    if (id == kThresholdEdit && code == EN_CHANGE) {
      OnThresholdChange();
      return 0;
    }
  }
  if (message != WM_CHILDACTIVATE) return CSettingsPage::WindowProc(message, wParam, lParam);
  // Brought to the front by the sheet: the page's own refresh must not
  // re-render the preview once per value.
  CWndLiveness alive(this);
  LRESULT result = CSettingsPage::WindowProc(message, wParam, lParam);
  // Set after the base class has handled the message, so the count covers the Rerender calls that
  // come after it.
  if (alive.Alive()) m_refreshSuppress = kActivationSuppress;
  return result;
}
