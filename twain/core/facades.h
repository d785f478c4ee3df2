// The data source object's two facades: the user interface (CFakeUI, which
// holds the CUIImp while the source is enabled) and the scanner (CFakeScanner,
// whose implementation is never attached).
#pragma once
#include "afx.h"
#include "core/twain.h"
#include "core/ui_factory.h"

class CFakeUI : public CObject {
  DECLARE_DYNCREATE(CFakeUI)

 public:
  CFakeUI() = default;
  ~CFakeUI() override;

  // Makes a CUIImp through the factory and has it create the dialog:
  // 0, or 1 on failure (the CUIImp held so far stays).
  int CreateUI(CDsProxy* proxy, TW_HANDLE parent);
  // The CUIImp's answers, or 1 when there is none; DestroyUI answers 0
  // after destroying one.
  int ShowUI(int showCommand);
  int DestroyUI();
  int ProcessEvent(void* hostMessage);

  CMainDialogLink* GetMainDialog() const noexcept { return m_pUIImp ? m_pUIImp->GetMainDialog() : nullptr; }

  // Tests make their user interface through their own factory; null: the
  // installed one (InstallUIFactory), the data source's own.
  static void SetFactoryForTesting(CUIFactory* factory) noexcept;

 private:
  CUIImp* m_pUIImp = nullptr;
};

class CFakeScanner : public CObject {
  DECLARE_DYNCREATE(CFakeScanner)

 public:
  CFakeScanner() = default;
  // With no implementation attached each operation answers 1 (failure).
  int Scan(int a, int b, int c, int d, int e);
  int EndScan(int value);
  int Reset();

 private:
  [[maybe_unused]] void* m_pImpl = nullptr;  // never attached
};
