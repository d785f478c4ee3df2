// Dialogs: templates found by resource id or given in memory, the dialog
// procedure, modeless creation and the framework's own modal loop.
#include <cstring>

#include "afxwin.h"

IMPLEMENT_DYNAMIC(CDialog, CWnd)

void AfxMarkDefaultAsked() noexcept;

namespace {

// The outputs are written only on success. The bytes belong to the loaded module: callers neither
// free nor modify them.
bool FindTemplateInResources(UINT id, const void** data, size_t* size) {
  HMODULE module = AfxGetResourceHandle();
  HRSRC res = FindResourceW(module, MAKEINTRESOURCEW(id), MAKEINTRESOURCEW(5) /* RT_DIALOG */);
  if (!res) return false;
  HGLOBAL loaded = LoadResource(module, res);
  const void* p = loaded ? LockResource(loaded) : nullptr;
  if (!p) return false;
  *data = p;
  *size = SizeofResource(module, res);
  return true;
}

// Shared by all dialogs. It is never null, because SetTemplateFinder puts the resource lookup back
// when given null.
CDialog::TemplateFinder g_finder = FindTemplateInResources;

// An extended template opens with version 1 and signature 0xFFFF, where a plain one has its style.
// The words are copied out with memcpy because the bytes need not be aligned.
bool IsExTemplate(const unsigned char* p, size_t size) {
  WORD version, signature;
  if (size < 4) return false;
  std::memcpy(&version, p, 2);
  std::memcpy(&signature, p + 2, 2);
  return version == 1 && signature == 0xFFFF;
}


}  // namespace

void CDialog::SetTemplateFinder(TemplateFinder finder) noexcept { g_finder = finder ? finder : FindTemplateInResources; }

// A replaced finder may throw. Here that becomes "not found", so the noexcept callers need no
// handling of their own.
bool CDialog::FindTemplate(UINT templateId, const void** data, size_t* size) noexcept {
  try {
    return g_finder(templateId, data, size);
  } catch (...) {
    return false;
  }
}

// Patches the template in place, so the caller must pass writable memory. Bits in remove are
// cleared before those in add are set, so a bit named in both ends up set; extended styles can
// only be added. For example, style 6 with remove 2 and add 1 becomes 5.
bool CDialog::ChangeTemplateStyle(void* data, size_t size, DWORD remove, DWORD add, DWORD exStyle) noexcept {
  auto* p = static_cast<unsigned char*>(data);
  bool ex = IsExTemplate(p, size);
  // A plain template holds the style at 0 and the extended style at 4. An extended one has
  // version, signature and help id first, then the extended style at 8 and the style at 12, which
  // is why 16 bytes are required below.
  size_t styleAt = ex ? 12 : 0, exAt = ex ? 8 : 4;
  if (size < 16) return false;
  DWORD style, exs;
  std::memcpy(&style, p + styleAt, 4);
  std::memcpy(&exs, p + exAt, 4);
  style = (style & ~remove) | add;
  exs |= exStyle;
  std::memcpy(p + styleAt, &style, 4);
  std::memcpy(p + exAt, &exs, 4);
  return true;
}

bool CDialog::AddExStyleToTemplate(std::vector<unsigned char>& data, DWORD exStyle) noexcept {
  return ChangeTemplateStyle(data.data(), data.size(), 0, 0, exStyle);
}

CDialog::CDialog(UINT nIDTemplate, CWnd* pParentWnd) noexcept : m_nIDTemplate(nIDTemplate), m_pParentWnd(pParentWnd) {}

// A template in memory wins over the id, and id 0 means there is none. The result is a borrowed
// pointer, not a copy.
bool CDialog::ResolveTemplate(const void** data, size_t* size) const noexcept {
  if (m_lpDialogTemplate) {
    *data = m_lpDialogTemplate;
    *size = m_nTemplateSize;
    return true;
  }
  return m_nIDTemplate && FindTemplate(m_nIDTemplate, data, size);
}

// Common end of Create, CreateIndirect and DoModal. It refuses an object that already has a
// window, and on failure m_hWnd is null again.
BOOL CDialog::CreateFromTemplate(const void* dialogTemplate, size_t size, HWND parent) noexcept {
  if (m_hWnd) return FALSE;
  std::vector<unsigned char> copy;
  const void* use = dialogTemplate;
  // The extra styles go into a private copy, since the source may be read-only resource memory or
  // belong to the caller.
  if (m_addExStyle) {
    try {
      copy.assign(static_cast<const unsigned char*>(dialogTemplate), static_cast<const unsigned char*>(dialogTemplate) + size);
    } catch (...) {
      return FALSE;
    }
    if (!AddExStyleToTemplate(copy, m_addExStyle)) return FALSE;
    use = copy.data();
  }
  // Messages arrive before CreateDialogIndirectParamW returns the handle. The object is therefore
  // left for AfxDlgProc, which picks it up on the first message and ties it to the window.
  HandOffCreating(this);
  HWND h = CreateDialogIndirectParamW(AfxGetResourceHandle(), static_cast<LPCDLGTEMPLATEW>(use), parent, AfxDlgProc, 0);
  TakeCreating();  // not taken when no message reached the procedure
  if (!h) {
    m_hWnd = nullptr;
    return FALSE;
  }
  if (m_hWnd != h) {  // the window was made but never reached us
    ::DestroyWindow(h);
    m_hWnd = nullptr;
    return FALSE;
  }
  return TRUE;
}

BOOL CDialog::Create(UINT nIDTemplate, CWnd* pParentWnd) noexcept {
  m_nIDTemplate = nIDTemplate;
  // An earlier template in memory must be forgotten, or ResolveTemplate would prefer it to the id
  // given here.
  m_lpDialogTemplate = nullptr;
  m_pParentWnd = pParentWnd;
  const void* data = nullptr;
  size_t size = 0;
  if (!ResolveTemplate(&data, &size)) return FALSE;
  return CreateFromTemplate(data, size, pParentWnd ? pParentWnd->m_hWnd : nullptr);
}

BOOL CDialog::CreateIndirect(const void* dialogTemplate, size_t size, CWnd* pParentWnd) noexcept {
  if (!dialogTemplate) return FALSE;
  m_lpDialogTemplate = dialogTemplate;
  m_nTemplateSize = size;
  m_pParentWnd = pParentWnd;
  return CreateFromTemplate(dialogTemplate, size, pParentWnd ? pParentWnd->m_hWnd : nullptr);
}

// Only the pointer is kept, so the template must stay valid until DoModal has created the window.
void CDialog::InitModalIndirect(const void* dialogTemplate, size_t size, CWnd* pParentWnd) noexcept {
  m_lpDialogTemplate = dialogTemplate;
  m_nTemplateSize = size;
  m_pParentWnd = pParentWnd;
}

namespace {
// Stop condition for the pump. The argument is the address of m_bModalDone, not of the dialog.
bool ModalEnded(void* dialog) { return *static_cast<bool*>(dialog); }
}  // namespace

// Makes a modeless window, disables the owner and pumps messages until EndDialog sets the done
// flag. Returns -1 when no window could be made and IDCANCEL when the window or the object
// vanished during the loop.
INT_PTR CDialog::DoModal() {
  const void* data = nullptr;
  size_t size = 0;
  if (!ResolveTemplate(&data, &size)) return -1;
  HWND owner = m_pParentWnd ? m_pParentWnd->m_hWnd : nullptr;
  // The parent may be a child control; its top-level window is the one to disable.
  if (owner) owner = ::GetAncestor(owner, GA_ROOT);
  // Remembered so that a nested dialog does not enable an owner which an outer one had disabled.
  bool ownerWasEnabled = owner && ::IsWindowEnabled(owner);
  m_bModal = true;
  // Reset before creation, because OnInitDialog runs inside it and may already call EndDialog; a
  // later reset would lose that result.
  m_bModalDone = false;
  m_nModalResult = -1;
  if (!CreateFromTemplate(data, size, owner)) {
    m_bModal = false;
    return -1;
  }
  if (ownerWasEnabled) ::EnableWindow(owner, FALSE);
  ShowWindow(SW_SHOW);
  // A message run by the loop may delete this dialog. Until Alive has answered, only locals may be
  // used after the pump.
  CWndLiveness alive(this);
  bool windowLives = AfxPumpMessagesUntil(this, ModalEnded, &m_bModalDone);
  // The owner is enabled before the dialog is destroyed; otherwise the system could activate
  // another program's window instead.
  if (owner && ownerWasEnabled && ::IsWindow(owner)) ::EnableWindow(owner, TRUE);
  if (!alive.Alive()) return IDCANCEL;  // the object went with its owner
  m_bModal = false;
  INT_PTR result = windowLives ? m_nModalResult : IDCANCEL;
  if (m_hWnd) {
    if (owner && ::IsWindow(owner)) ::SetActiveWindow(owner);
    ::DestroyWindow(m_hWnd);
  }
  return result;
}

void CDialog::EndDialog(int nResult) noexcept {
  // A modal dialog only records its result here. DoModal destroys the window once its loop has
  // seen the flag.
  if (m_bModal) {
    m_nModalResult = nResult;
    m_bModalDone = true;
    ::PostMessageW(m_hWnd, WM_NULL, 0, 0);  // wakes the modal loop
  } else if (m_hWnd) {
    ::EndDialog(m_hWnd, nResult);  // a modeless dialog is hidden
  }
}

BOOL CDialog::OnInitDialog() {
  UpdateData(FALSE);
  return TRUE;
}
void CDialog::OnOK() { EndDialog(IDOK); }
void CDialog::OnCancel() { EndDialog(IDCANCEL); }

LRESULT CDialog::OnInitDialogMessage(WPARAM, LPARAM) {
  PreInitDialog();
  // AfxDlgProc hands this value straight to the dialog manager, where TRUE lets it set the default
  // focus.
  return OnInitDialog();
}

LRESULT CDialog::DefWindowProc(UINT, WPARAM, LPARAM) {
  // The dialog manager's own handling follows once the procedure answers
  // FALSE.
  AfxMarkDefaultAsked();
  return 0;
}

BEGIN_MESSAGE_MAP(CDialog, CWnd)
  ON_MESSAGE(WM_INITDIALOG, &CDialog::OnInitDialogMessage)
  ON_COMMAND(IDOK, &CDialog::OnCommandOK)
  ON_COMMAND(IDCANCEL, &CDialog::OnCommandCancel)
END_MESSAGE_MAP()

INT_PTR CALLBACK AfxDlgProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
  CWnd* wnd = CWnd::FromHandlePermanent(hWnd);
  // First message of a dialog made by CreateFromTemplate. Property pages skip this branch, since
  // AfxPropPageProc has already attached them.
  if (!wnd) {
    wnd = CWnd::TakeCreating();
    if (!wnd) return FALSE;
    wnd->AttachToMap(hWnd);
    if (!wnd->m_hWnd) return FALSE;
  }
  bool handled = false;
  LRESULT result = AfxCallWndProc(wnd, hWnd, message, wParam, lParam, &handled);
  if (!handled) return FALSE;
  // For these messages the dialog manager reads the answer from the return value itself. For
  // others it is stored in DWLP_MSGRESULT and TRUE says that the message was handled.
  switch (message) {
    case WM_INITDIALOG:
    case WM_CTLCOLORMSGBOX:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSCROLLBAR:
    case WM_CTLCOLORSTATIC:
    case WM_COMPAREITEM:
    case WM_VKEYTOITEM:
    case WM_CHARTOITEM:
    case WM_QUERYDRAGICON:
      return static_cast<INT_PTR>(result);
    default:
      // The handler may have destroyed the window, so the handle is checked before the result is
      // stored.
      if (::IsWindow(hWnd)) SetWindowLongPtrW(hWnd, DWLP_MSGRESULT, result);
      return TRUE;
  }
}
