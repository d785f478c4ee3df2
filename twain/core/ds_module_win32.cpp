// The library VEXORtwn.ds: the application object, the module entry and
// DS_Entry, the one export. Linked only into the library.
#include "core/ds_app.h"
#include "core/source_manager.h"

CPellawaineDsApp theApp;

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) { return AfxDllMain(instance, reason); }

extern "C" TW_UINT16 TW_CALLINGSTYLE DS_Entry(pTW_IDENTITY pOrigin, TW_UINT32 DG, TW_UINT16 DAT, TW_UINT16 MSG,
                                              TW_MEMREF pData) {
  // The manager that opens the source is the one its notifications go to.
  if (DAT == DAT_IDENTITY && MSG == MSG_OPENDS) NoteSourceManagerCaller(__builtin_return_address(0));
  return theApp.DsEntry(pOrigin, DG, DAT, MSG, pData);
}
