// The information bar under the preview (static 10185, subclassed): the
// scan area's width and height in the chosen unit and the size of the
// image a scan would give, on two sunken panels. Windows only.
#pragma once
#include "afxwin.h"
#include "core/mem_canvas_win32.h"
#include "ui/size_info.h"

class CSizeInfoStatic : public CStatic {
 public:
  // width and height in inches; the zoom is not used.
  void SetSizeInfo(float width, float height, int unit, float zoom, int dpi, int imageType);
  const SizeInfoTexts& Texts() const noexcept { return m_texts; }

 protected:
  void OnPaint();
  DECLARE_MESSAGE_MAP()

 private:
  SizeInfoTexts m_texts;
  int m_canvasCreated = 0;
  CMemCanvas m_canvas;
};
