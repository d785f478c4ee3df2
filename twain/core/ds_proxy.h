// What the user interface may ask of the data source core; the assistor
// implements it. Only RequestClose is used by the main dialog.
#pragma once

class CDsProxy {
 public:
  // 0: ask the application now to close the source; otherwise ask after
  // the next MSG_ENDXFER.
  virtual void RequestClose(int afterTransfer) = 0;
  virtual int NoOperation(int a, int b, int c) = 0;                  // 1
  virtual int StartScan(int a, int b, int c, int d) = 0;             // through the scanner facade
  virtual int EndScan(int value) = 0;
  virtual int EndScanAndEnableUI(int value) = 0;
  virtual int ResetScanner() = 0;
  virtual ~CDsProxy() = default;
};
