// The preview in the real main dialog (the program runs with a display): a
// simulated page shown in it, the marquee dragged by mouse messages, zoom
// clicks, drags that end by a lost capture, a quit request or the dialog's
// end, and a screenshot of the dialog kept under build/<preset>/screenshots.
// Beside it the size bar, the image static and the skinned buttons.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "core/facades.h"
#include "core/global_memory.h"
#include "core/image.h"
#include "testing/ds_fakes.h"
#include "ui/image_static.h"
#include "ui/main_layout.h"
#include "scan/settings_record.h"
#include "ui/tarpo_dialog.h"

namespace {

void PumpPending() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) {
      PostQuitMessage(static_cast<int>(msg.wParam));
      return;
    }
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

// The page the simulated scanner has on its glass (a PGM), as the preview
// scan at 75 dpi gets it: the image's pixel (x, line), white beyond it.
bool SimulatedPreview(CImage* image) {
  std::ifstream in("../../../stand-ins/scannersim/testdata/glass.pgm", std::ios::binary);
  std::string magic;
  in >> magic;
  if (magic != "P5") return false;
  auto number = [&in]() {
    in >> std::ws;
    while (in.peek() == '#') {
      std::string comment;
      std::getline(in, comment);
      in >> std::ws;
    }
    int v = 0;
    in >> v;
    return v;
  };
  const int w = number(), h = number(), maxValue = number();
  in.get();
  std::vector<unsigned char> samples(static_cast<size_t>(w) * h);
  in.read(reinterpret_cast<char*>(samples.data()), static_cast<std::streamsize>(samples.size()));
  if (!in || maxValue != 255) return false;
  const int pw = 638, ph = 877;  // 8.5 x 11.69 inches
  if (image->Create(3, 8, pw, ph, 75, 75) != 1) return false;
  uint8_t* bits = image->GetBits();
  for (int y = 0; y < ph; ++y) {
    for (int x = 0; x < pw; ++x) {
      const uint8_t v = x < w && y < h ? samples[static_cast<size_t>(y) * w + x] : 255;
      uint8_t* p = bits + (static_cast<size_t>(y) * pw + x) * 3;
      p[0] = p[1] = p[2] = v;
    }
  }
  return true;
}

// The window's pixels as they are on the screen, kept as a BMP file.
bool SaveScreenshot(HWND window, const std::wstring& path, std::vector<uint32_t>* pixels, int* width, int* height) {
  RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN | RDW_ERASE);
  RECT r;
  GetWindowRect(window, &r);
  const int w = r.right - r.left, h = r.bottom - r.top;
  HDC screen = GetWindowDC(window);
  HDC memory = CreateCompatibleDC(screen);
  BITMAPINFO info = {};
  info.bmiHeader = {sizeof(BITMAPINFOHEADER), w, -h, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  void* bits = nullptr;
  HBITMAP dib = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!dib || !memory || !screen) return false;
  HGDIOBJ old = SelectObject(memory, dib);
  BitBlt(memory, 0, 0, w, h, screen, 0, 0, SRCCOPY);
  GdiFlush();
  pixels->assign(static_cast<const uint32_t*>(bits), static_cast<const uint32_t*>(bits) + static_cast<size_t>(w) * h);
  *width = w;
  *height = h;
  SelectObject(memory, old);
  DeleteDC(memory);
  ReleaseDC(window, screen);
  DeleteObject(dib);

  // Bottom-up 24-bit BMP.
  const uint32_t stride = (static_cast<uint32_t>(w) * 3 + 3) & ~3u;
  const uint32_t dataSize = stride * static_cast<uint32_t>(h);
  BITMAPFILEHEADER file = {0x4D42, static_cast<DWORD>(sizeof(BITMAPFILEHEADER) + sizeof(BITMAPINFOHEADER) + dataSize),
                           0, 0, sizeof(BITMAPFILEHEADER) + sizeof(BITMAPINFOHEADER)};
  BITMAPINFOHEADER header = {sizeof(BITMAPINFOHEADER), w, h, 1, 24, BI_RGB, dataSize, 2835, 2835, 0, 0};
  FILE* out = _wfopen(path.c_str(), L"wb");
  if (!out) return false;
  fwrite(&file, sizeof file, 1, out);
  fwrite(&header, sizeof header, 1, out);
  std::vector<unsigned char> row(stride, 0);
  for (int y = h - 1; y >= 0; --y) {
    for (int x = 0; x < w; ++x) {
      const uint32_t c = (*pixels)[static_cast<size_t>(y) * w + x];
      row[3 * x] = static_cast<unsigned char>(c);
      row[3 * x + 1] = static_cast<unsigned char>(c >> 8);
      row[3 * x + 2] = static_cast<unsigned char>(c >> 16);
    }
    fwrite(row.data(), 1, stride, out);
  }
  return fclose(out) == 0;
}

// A window whose WM_APP message runs a test's action (from inside a drag).
class CActionWnd : public CWnd {
 public:
  std::function<void()> action;
  LRESULT OnAction(WPARAM, LPARAM) {
    if (action) action();
    return 0;
  }
  DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CActionWnd, CWnd)
  ON_MESSAGE(WM_APP, &CActionWnd::OnAction)
END_MESSAGE_MAP()

class PreviewDialog : public ::testing::Test {
 protected:
  void SetUp() override {
    SetGlobalMemory(&memory);
    CFakeUI::SetFactoryForTesting(nullptr);
    bench.PutInState(400);
    ASSERT_EQ(bench.Control(DAT_USERINTERFACE, MSG_ENABLEDS, &shown), TWRC_SUCCESS);
    dialog = static_cast<CTarpoDialog*>(bench.assistor().MainDialog());
    ASSERT_NE(dialog, nullptr);
    preview = &dialog->Preview();
    ASSERT_NE(preview->m_hWnd, nullptr);
    PumpPending();
    const float area[4] = {4, 6, 3, 4};  // the lower right part of the glass
    preview->SetScanArea(0, 5, area);
  }
  void TearDown() override {
    if (bench.assistor().GetState() == 500) bench.Control(DAT_USERINTERFACE, MSG_DISABLEDS, &shown);
    PumpPending();
    SetGlobalMemory(nullptr);
  }
  void Post(UINT message, int x, int y) { preview->PostMessage(message, 0, MAKELPARAM(x, y)); }
  void Press(int x, int y) { preview->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y)); }
  void Click(int id) {
    dialog->SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(dialog->GetDlgItem(id)));
  }

  CHeapGlobalMemory memory;
  DsBench bench;
  TW_USERINTERFACE shown = {1, 0, nullptr};
  CTarpoDialog* dialog = nullptr;
  CPreviewStatic* preview = nullptr;
};

TEST_F(PreviewDialog, SimulatedPageWithADraggedMarqueeOnScreen) {
  CImage page;
  ASSERT_TRUE(SimulatedPreview(&page));
  preview->SetImage(&page);
  preview->ComputeGreyHistogram(page.GetBits(), 638, 877);
  EXPECT_EQ(preview->GetGreyHistogram()[255], 638 * 877 - 320 * 240 + [&] {
    int white = 0;
    for (int i = 0; i < 320 * 240; ++i) white += page.GetBits()[((i / 320) * 638 + i % 320) * 3] == 255;
    return white;
  }());
  preview->InvalidateLines(0, 877, 877);

  // A new area drawn from (30, 30) to (110, 170), away from the marquee,
  // then its bottom-right corner pulled in.
  ASSERT_EQ(preview->Marquee().HitTest(30, 30), HitNewArea);
  Post(WM_MOUSEMOVE, 70, 90);
  Post(WM_MOUSEMOVE, 110, 170);
  Post(WM_LBUTTONUP, 110, 170);
  Press(30, 30);
  EXPECT_EQ(preview->Marquee().Rect(), (PixelRect{30, 30, 110, 170}));
  Post(WM_MOUSEMOVE, 100, 150);
  Post(WM_LBUTTONUP, 100, 150);
  Press(110, 170);
  EXPECT_EQ(preview->Marquee().Rect(), (PixelRect{30, 30, 100, 150}));
  EXPECT_EQ(GetCapture(), nullptr);
  EXPECT_FALSE(preview->Marquee().Dragging());

  // The dialog took the drawn area: the custom size of the glass, and the
  // size bar in pixels at 300 dpi.
  EXPECT_EQ(dialog->PaperSlot(), 5);
  MarqueeArea drawn = preview->Marquee().CustomArea(0);
  EXPECT_FLOAT_EQ(g_customScanArea[0].width, drawn.width);
  EXPECT_FLOAT_EQ(g_customScanArea[0].height, drawn.height);
  wchar_t expected[32];
  swprintf(expected, 32, L": %d px", static_cast<int>(300 * drawn.width + 0.5f));
  EXPECT_EQ(dialog->SizeInfo().Texts().width, expected);

  PumpPending();
  std::vector<uint32_t> pixels;
  int w = 0, h = 0;
  CreateDirectoryW(L"..\\screenshots", nullptr);
  ASSERT_TRUE(SaveScreenshot(dialog->m_hWnd, L"..\\screenshots\\preview-marquee.bmp", &pixels, &w, &h));
  // The page's dark pixels reached the screen inside the preview.
  RECT p, d;
  GetWindowRect(preview->m_hWnd, &p);
  GetWindowRect(dialog->m_hWnd, &d);
  int dark = 0;
  for (int y = p.top - d.top + 25; y < p.top - d.top + 80; ++y) {
    for (int x = p.left - d.left + 25; x < p.left - d.left + 100; ++x) {
      const uint32_t c = pixels[static_cast<size_t>(y) * w + x];
      dark += ((c >> 16) & 0xFF) < 160 && ((c >> 8) & 0xFF) < 160;
    }
  }
  EXPECT_GT(dark, 50);
  preview->SetImage(nullptr);
}

TEST_F(PreviewDialog, ZoomClicksAnchorAndTheRulerBandDoesNotZoom) {
  HWND hbar = dialog->GetDlgItem(ui_layout::kHScroll);
  EXPECT_FALSE(IsWindowVisible(hbar));
  Click(ui_layout::kToolZoomIn);
  EXPECT_EQ(preview->Tool(), ToolZoomIn);
  EXPECT_TRUE(dialog->ToolButton(1).Pressed());
  EXPECT_FALSE(dialog->ToolButton(0).Pressed());
  Press(10, 100);  // the left ruler
  EXPECT_FLOAT_EQ(preview->Zoom(), 1);
  RECT c;
  preview->GetClientRect(&c);
  CImage page;
  ASSERT_TRUE(SimulatedPreview(&page));
  preview->SetImage(&page);
  Press(c.right / 3, c.bottom / 4);
  EXPECT_FLOAT_EQ(preview->Zoom(), 2);
  EXPECT_LT(preview->ScrollX(), 0);
  EXPECT_TRUE(IsWindowVisible(hbar));
  PumpPending();
  std::vector<uint32_t> pixels;
  int w = 0, h = 0;
  CreateDirectoryW(L"..\\screenshots", nullptr);
  EXPECT_TRUE(SaveScreenshot(dialog->m_hWnd, L"..\\screenshots\\preview-zoomed.bmp", &pixels, &w, &h));
  preview->SetImage(nullptr);
  EXPECT_TRUE(IsWindowEnabled(dialog->GetDlgItem(ui_layout::kToolZoomOut)));
  for (int i = 0; i < 7; ++i) Press(c.right / 2, c.bottom / 2);
  EXPECT_FLOAT_EQ(preview->Zoom(), 8);
  EXPECT_TRUE(preview->ZoomLimitReached());
  EXPECT_FALSE(IsWindowEnabled(dialog->GetDlgItem(ui_layout::kToolZoomIn)));
  Click(ui_layout::kToolZoomOut);
  EXPECT_FALSE(preview->ZoomLimitReached()) << "another tool clears the limit cursor";
  for (int i = 0; i < 7; ++i) Press(c.right / 2, c.bottom / 2);
  EXPECT_FLOAT_EQ(preview->Zoom(), 1);
  EXPECT_FLOAT_EQ(preview->ScrollX(), 0);
  EXPECT_FLOAT_EQ(preview->ScrollY(), 0);
  EXPECT_FALSE(IsWindowVisible(hbar));
  preview->ResetZoom();
  EXPECT_EQ(preview->Tool(), ToolMarquee);
}

TEST_F(PreviewDialog, DragEndsWhenTheCaptureGoesOrQuitArrives) {
  Post(WM_MOUSEMOVE, 120, 120);
  Post(WM_CANCELMODE, 0, 0);  // takes the capture away; no button-up follows
  Press(60, 50);
  EXPECT_FALSE(preview->Marquee().Dragging());
  EXPECT_EQ(GetCapture(), nullptr);

  Post(WM_MOUSEMOVE, 150, 150);
  PostQuitMessage(3);
  Press(60, 50);
  EXPECT_FALSE(preview->Marquee().Dragging());
  MSG msg;
  bool quit = false;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) {
      quit = true;
      EXPECT_EQ(msg.wParam, 3u);
      break;
    }
    DispatchMessageW(&msg);
  }
  EXPECT_TRUE(quit) << "the quit request waits for the outer loop";
}

TEST_F(PreviewDialog, DialogClosedDuringADrag) {
  CActionWnd closer;
  ASSERT_TRUE(closer.CreateEx(0, L"closer", WS_POPUP, 0, 0, 10, 10, nullptr, 0));
  closer.action = [this] { bench.Control(DAT_USERINTERFACE, MSG_DISABLEDS, &shown); };
  Post(WM_MOUSEMOVE, 120, 120);
  closer.PostMessage(WM_APP);
  Post(WM_MOUSEMOVE, 150, 150);
  Post(WM_LBUTTONUP, 150, 150);
  HWND window = preview->m_hWnd;
  // The press runs the drag; the dialog, and the preview with it, are
  // deleted inside it.
  SendMessageW(window, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(60, 50));
  EXPECT_FALSE(IsWindow(window));
  EXPECT_EQ(bench.assistor().MainDialog(), nullptr);
  EXPECT_EQ(GetCapture(), nullptr);
  PumpPending();
}

// Controls on a plain parent window.
class ControlsOnAWindow : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(parent.CreateEx(0, L"parent", WS_POPUP, 0, 0, 200, 100, nullptr, 0)); }
  HWND Child(const wchar_t* cls, DWORD style, int id, int w = 40, int h = 30) {
    return CreateWindowExW(0, cls, L"Go", WS_CHILD | WS_VISIBLE | style, 5, 5, w, h, parent.m_hWnd,
                           reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), nullptr, nullptr);
  }
  // Draws the button into a memory bitmap; its top-left pixel.
  COLORREF DrawnCorner(CxSkinButton& button, UINT state = 0) {
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, 40, 30);
    HGDIOBJ old = SelectObject(dc, bitmap);
    DRAWITEMSTRUCT item = {ODT_BUTTON, 0, 0, ODA_DRAWENTIRE, state, button.m_hWnd, dc, {0, 0, 40, 30}, 0};
    button.DrawItem(&item);
    COLORREF c = GetPixel(dc, 3, 3);
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
    ReleaseDC(nullptr, screen);
    return c;
  }
  CWnd parent;
};

TEST_F(ControlsOnAWindow, SkinButtonLooksAndBehaviours) {
  Child(L"BUTTON", BS_PUSHBUTTON, 7);
  Child(L"BUTTON", BS_AUTOCHECKBOX, 8);
  Child(L"BUTTON", BS_AUTORADIOBUTTON | WS_GROUP, 9);
  Child(L"BUTTON", BS_AUTORADIOBUTTON, 10);
  CxSkinButton push, check, radio, radio2;
  ASSERT_TRUE(push.SubclassDlgItem(7, &parent));
  ASSERT_TRUE(check.SubclassDlgItem(8, &parent));
  ASSERT_TRUE(radio.SubclassDlgItem(9, &parent));
  ASSERT_TRUE(radio2.SubclassDlgItem(10, &parent));
  EXPECT_EQ(push.Behaviour(), CxSkinButton::kPushButton);
  EXPECT_EQ(check.Behaviour(), CxSkinButton::kCheckBox);
  EXPECT_EQ(radio.Behaviour(), CxSkinButton::kRadioButton);
  EXPECT_EQ(GetWindowLongPtrW(push.m_hWnd, GWL_STYLE) & BS_TYPEMASK, BS_OWNERDRAW);

  // No bitmap: the face colour.
  EXPECT_EQ(DrawnCorner(push), GetSysColor(COLOR_BTNFACE));
  // The pressed look shows the down image (the marquee tool's, light face
  // with a shadowed frame: its pixel (3, 3) is the pressed face).
  push.SetBitmaps(10275, 10276, 10276, 0, 0, 0, 0, 0, 0);
  const COLORREF normal = DrawnCorner(push);
  push.SetPressed(true);
  const COLORREF pressed = DrawnCorner(push);
  EXPECT_NE(normal, pressed);
  EXPECT_EQ(pressed, RGB(170, 176, 190));
  push.SetPressed(false);
  EXPECT_EQ(DrawnCorner(push, ODS_DISABLED), normal) << "without a disabled image the normal one";
  // The pointer over it: the over image, here the down one, as the main
  // dialog sets them; a press ends the hover look.
  push.SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(3, 3));
  ASSERT_TRUE(push.Hover());
  EXPECT_EQ(DrawnCorner(push), pressed);
  push.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(3, 3));
  EXPECT_FALSE(push.Hover());
  push.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(3, 3));
  EXPECT_EQ(DrawnCorner(push), normal);

  // Check states: a push button never checks; radio buttons uncheck the
  // others of their group.
  push.SendMessage(BM_SETCHECK, BST_CHECKED);
  EXPECT_EQ(push.SendMessage(BM_GETCHECK), BST_UNCHECKED);
  check.SendMessage(BM_SETCHECK, BST_CHECKED);
  EXPECT_EQ(check.SendMessage(BM_GETCHECK), BST_CHECKED);
  radio2.SendMessage(BM_SETCHECK, BST_CHECKED);
  PumpPending();
  radio.SendMessage(BM_SETCHECK, BST_CHECKED);
  PumpPending();
  EXPECT_EQ(radio.SendMessage(BM_GETCHECK), BST_CHECKED);
  EXPECT_EQ(radio2.SendMessage(BM_GETCHECK), BST_UNCHECKED);
  // Keys and double clicks are answered without reaching the button.
  EXPECT_EQ(push.SendMessage(WM_KEYDOWN, VK_SPACE), 1);
  EXPECT_EQ(push.SendMessage(WM_LBUTTONDBLCLK), 1);
}

TEST_F(ControlsOnAWindow, ImageStaticSizesToItsBitmap) {
  HWND h = Child(L"STATIC", SS_LEFT, 11, 60, 50);
  CImageStatic image;
  ASSERT_TRUE(image.SubclassDlgItem(11, &parent));
  EXPECT_EQ(DYNAMIC_DOWNCAST(CImageStatic, CWnd::FromHandlePermanent(h)), &image);
  image.SetBitmap(59998);  // none such
  EXPECT_FALSE(image.HasBitmap());
  RECT r;
  GetClientRect(h, &r);
  EXPECT_EQ(r.right, 60) << "a failed load keeps the size";
  image.SetBitmap(10278);
  EXPECT_TRUE(image.HasBitmap());
  GetWindowRect(h, &r);
  MapWindowPoints(nullptr, parent.m_hWnd, reinterpret_cast<POINT*>(&r), 2);
  EXPECT_EQ(r.left, 5);
  EXPECT_EQ(r.right - r.left, 25);
  EXPECT_EQ(r.bottom - r.top, 25);
}

}  // namespace
