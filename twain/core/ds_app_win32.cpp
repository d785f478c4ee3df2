/*
 * Runs the data source as a Windows library: start-up builds the graph and then derives the locale
 * globals, and each TWAIN call is packed into a triplet and answered through that graph. Text
 * lookups go from the interface language to a string-table block, then to one string within it,
 * falling back to other languages when the block is absent.
 */
#include "core/ds_app.h"

#include <cstring>

#include "core/ds.h"
#include "core/ds_assistor.h"
#include "core/ds_entry.h"
#include "core/ds_globals.h"
#include "core/ds_services.h"
#include "core/facades.h"
#include "core/lang_rules.h"
#include "string_block.h"

HFONT g_uiFont = nullptr;

CPellawaineDsApp::CPellawaineDsApp() {
  // A negative height asks GDI for a character height of 13 units rather than a cell height.
  g_uiFont = CreateFontW(-13, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                         CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, FF_SWISS | VARIABLE_PITCH, L"Arial");
}

CPellawaineDsApp::~CPellawaineDsApp() {
  if (g_uiFont) DeleteObject(g_uiFont);
  g_uiFont = nullptr;
  if (m_pDS) {
    m_pDS->Release();
    delete m_pDS;
    m_pDS = nullptr;
  }
}

BOOL CPellawaineDsApp::InitInstance() {
  CScannerTemplate scannerTemplate(RUNTIME_CLASS(CFakeScanner), RUNTIME_CLASS(CFakeUI), RUNTIME_CLASS(CDsAssistor));
  m_pDS = scannerTemplate.CreateDS();
  if (!m_pDS) return FALSE;

  wchar_t country[512] = L"";
  // An empty country text stands in when the query fails, so the parser below still gets a
  // terminated string.
  if (GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_ICOUNTRY, country, 512) <= 0) country[0] = L'\0';
  UiLocale locale = ChooseUiLocale(GetUserDefaultLangID(), DsPlatform().Registry(), ParseCountryCode(country));
  g_uiLangId = locale.langId;
  g_msgBoxRtlFlag = locale.rtlFlag;
  g_defaultMetric = locale.defaultMetric;
  return TRUE;
}

int CPellawaineDsApp::ExitInstance() { return CWinApp::ExitInstance(); }

TW_UINT16 CPellawaineDsApp::DsEntry(pTW_IDENTITY origin, TW_UINT32 DG, TW_UINT16 DAT, TW_UINT16 MSG,
                                    TW_MEMREF data) noexcept {
  TwainTriplet triplet = {origin, DG, DAT, MSG, data};
  return AnswerTriplet(m_pDS, &triplet);
}

const void* CPellawaineDsApp::FindUIResource(HMODULE module, LPCWSTR type, LPCWSTR name, LANGID language,
                                             HRSRC* resource) noexcept {
  HRSRC found = FindResourceExW(module, type, name, language);
  LANGID userDefault = GetUserDefaultLangID();
  // The second search is skipped when it would only repeat the first.
  if (!found && language != userDefault) found = FindResourceExW(module, type, name, userDefault);
  // FindResourceW takes name before type, the reverse of FindResourceExW above.
  if (!found) found = FindResourceW(module, name, type);
  if (!found) return nullptr;
  if (resource) *resource = found;
  HGLOBAL loaded = LoadResource(module, found);
  return loaded ? LockResource(loaded) : nullptr;
}

int CPellawaineDsApp::LoadUIStringFrom(HMODULE module, LANGID language, UINT id, WCHAR* buffer, int count) noexcept {
  if (!buffer || count <= 0) return 0;
  // Clearing all units first means every later failure leaves an empty, terminated text.
  std::memset(buffer, 0, sizeof(WCHAR) * static_cast<size_t>(count));
  // Checked before the block number is formed, because MAKEINTRESOURCEW keeps only 16 bits and a
  // huge id could otherwise wrap round to another block.
  if (id > kMaxStringId) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return 0;
  }
  HRSRC resource = nullptr;
  const void* block = FindUIResource(module, MAKEINTRESOURCEW(6) /* RT_STRING */, MAKEINTRESOURCEW(StringBlockOf(id)),
                                     language, &resource);
  if (!block) return 0;
  return CopyStringFromBlock(block, SizeofResource(module, resource), StringIndexOf(id), buffer, count);
}

int CPellawaineDsApp::LoadUIString(UINT id, WCHAR* buffer, int count) noexcept {
  return LoadUIStringFrom(AfxGetResourceHandle(), static_cast<LANGID>(g_uiLangId), id, buffer, count);
}
