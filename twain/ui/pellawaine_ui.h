// The data source's user interface as the core makes it: the factory and the
// CUIImp that hold the one main scanning dialog.
#pragma once
#include "core/ui_factory.h"

class CPellawaineUIFactory : public CUIFactory {
  DECLARE_DYNAMIC(CPellawaineUIFactory)

 public:
  int CreateUIImp(CUIImp** out) override;
};

class CPellawaineUIImp : public CUIImp {
  DECLARE_DYNAMIC(CPellawaineUIImp)

 public:
  CPellawaineUIImp() = default;
  ~CPellawaineUIImp() override;
  int ShowUI(int showCommand) override;
  int DestroyUI() override;
  int ProcessEvent(void* hostMessage) override;
  int CreateUI(CDsProxy* proxy, TW_HANDLE parent) override;
};
