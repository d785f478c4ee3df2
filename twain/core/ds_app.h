// The data source's application object: it builds the object graph at
// start-up, fixes the interface language, the reading order of message
// boxes and the default measuring system, answers every TWAIN call, and
// loads the interface's texts. Windows only.
#pragma once
#include "afxwin.h"
#include "core/twain.h"

class CDS;

// "Arial", height -13, normal weight, swiss family with variable pitch;
// made by the application object's constructor, deleted by its destructor.
extern HFONT g_uiFont;

class CPellawaineDsApp : public CWinApp {
 public:
  CPellawaineDsApp();
  ~CPellawaineDsApp() override;
  BOOL InitInstance() override;  // FALSE when the graph cannot be built: the library does not load
  int ExitInstance() override;

  TW_UINT16 DsEntry(pTW_IDENTITY origin, TW_UINT32 DG, TW_UINT16 DAT, TW_UINT16 MSG, TW_MEMREF data) noexcept;

  // String `id` of the string table in g_uiLangId into `buffer` of `count`
  // units: the number of characters copied, at most count - 1, terminated.
  // 0 and an empty text (when count > 0) if the text is missing or empty;
  // nothing is written when count <= 0.
  static int LoadUIString(UINT id, WCHAR* buffer, int count) noexcept;
  // The same from `module` in `language`.
  static int LoadUIStringFrom(HMODULE module, LANGID language, UINT id, WCHAR* buffer, int count) noexcept;
  // The locked data of a resource in `language`, else in the user's default
  // language, else in the system's choice; null when there is none. The
  // resource handle comes back through `resource` when it is not null.
  static const void* FindUIResource(HMODULE module, LPCWSTR type, LPCWSTR name, LANGID language,
                                    HRSRC* resource) noexcept;

  CDS* GetDataSource() const noexcept { return m_pDS; }

 private:
  CDS* m_pDS = nullptr;
};
