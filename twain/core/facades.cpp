/*
 * Forwards the user interface calls to a CUIImp made by the factory in force, and owns that object
 * from a successful CreateUI until it is replaced or destroyed. Calls made without one answer 1,
 * as the scanner's calls do.
 */
#include "core/facades.h"

namespace {
CUIFactory* g_installedFactory = nullptr;
CUIFactory* g_factoryForTesting = nullptr;
}  // namespace

void InstallUIFactory(CUIFactory* factory) noexcept { g_installedFactory = factory; }
CUIFactory* InstalledUIFactory() noexcept { return g_installedFactory; }

IMPLEMENT_DYNAMIC(CUIImp, CObject)
IMPLEMENT_DYNAMIC(CUIFactory, CObject)
IMPLEMENT_DYNCREATE(CFakeUI, CObject)
IMPLEMENT_DYNCREATE(CFakeScanner, CObject)

void CFakeUI::SetFactoryForTesting(CUIFactory* factory) noexcept { g_factoryForTesting = factory; }

CFakeUI::~CFakeUI() { DestroyUI(); }

int CFakeUI::CreateUI(CDsProxy* proxy, TW_HANDLE parent) {
  CUIFactory* factory = g_factoryForTesting ? g_factoryForTesting : g_installedFactory;
  if (!factory) return 1;
  CUIImp* made = nullptr;
  if (factory->CreateUIImp(&made) != 0 || !made) return 1;
  if (made->CreateUI(proxy, parent) != 0) {
    delete made;
    return 1;
  }
  // The old object goes only after the new one has been created, so a failure above leaves it in
  // use; for a moment both exist.
  if (m_pUIImp) {
    m_pUIImp->DestroyUI();
    delete m_pUIImp;
  }
  m_pUIImp = made;
  return 0;
}

int CFakeUI::ShowUI(int showCommand) { return m_pUIImp ? m_pUIImp->ShowUI(showCommand) : 1; }

int CFakeUI::DestroyUI() {
  if (!m_pUIImp) return 1;
  m_pUIImp->DestroyUI();
  delete m_pUIImp;
  // Cleared so that the destructor, which calls this again, does not delete the object twice.
  m_pUIImp = nullptr;
  return 0;
}

int CFakeUI::ProcessEvent(void* hostMessage) { return m_pUIImp ? m_pUIImp->ProcessEvent(hostMessage) : 1; }

int CFakeScanner::Scan(int, int, int, int, int) { return 1; }
int CFakeScanner::EndScan(int) { return 1; }
int CFakeScanner::Reset() { return 1; }
