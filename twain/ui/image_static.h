// A static that paints one bitmap resource at its natural size on the
// button face (placeholders of the About dialog and two settings pages).
// Windows only.
#pragma once
#include "afxwin.h"

class CImageStatic : public CStatic {
  DECLARE_DYNAMIC(CImageStatic)

 public:
  // Loads the bitmap and sizes the control to it (top-left corner kept); a
  // failed load leaves no bitmap and the size as it was.
  void SetBitmap(UINT resourceId);
  bool HasBitmap() const noexcept { return m_bitmapInfo.bmWidth > 0 && m_bitmapInfo.bmHeight > 0; }

 protected:
  void OnPaint();
  DECLARE_MESSAGE_MAP()

 private:
  CBitmap m_bitmap;
  BITMAP m_bitmapInfo = {};
};
