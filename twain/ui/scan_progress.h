// The scan progress dialog (CDlgScanning, template 10301) and the
// controller the main dialog owns and the transfer drives (CProcess): show,
// set the progress and poll for Cancel, close. The same dialog shows the
// scanner's warm-up with its Cancel button while the device is being
// locked. Windows only.
#pragma once
#include "afxwin.h"
#include "ui/progress_controls.h"

class CDlgScanning : public CDialog {
 public:
  static constexpr UINT IDD = 10301;
  static constexpr int kCancel = 10003;
  static constexpr int kProgressBar = 10001;
  static constexpr int kWarmUpText = 1042;
  static constexpr int kJobLabel = 1043;
  static constexpr int kScanToText = 1044;
  static constexpr int kAppName = 1045;

  CDlgScanning() : CDialog(IDD) {}
  // Places the dialog centred on the monitor of `owner` (null: the
  // primary one) and its controls, all scaled by g_dpiScale; every control
  // but Cancel is left hidden.
  void Layout(HWND owner);

  bool Cancelled() const noexcept { return m_cancelled != 0; }
  bool AppNameMissing() const noexcept { return m_appNameMissing; }
  CTextProgressCtrl& ProgressBar() noexcept { return m_progress; }
  CMyStatic& JobLabel() noexcept { return m_jobLabel; }
  CMyStatic& WarmUpText() noexcept { return m_warmUp; }
  void OnCancelButton();

 protected:
  BOOL OnInitDialog() override;
  void OnCancel() override { OnCancelButton(); }
  void OnOK() override {}
  void OnDestroy();
  LRESULT OnNcHitTest(WPARAM wParam, LPARAM lParam);
  DECLARE_MESSAGE_MAP()

 private:
  bool m_appNameMissing = false;
  RECT m_dragRect = {0, 0, 0, 0};  // empty: the dialog moves by its caption only
  CMyStatic m_appName;              // 1045
  CMyStatic m_jobLabel;             // 1043
  CMyStatic m_scanTo;               // 1044
  CTextProgressCtrl m_progress;     // 10001
  CMyStatic m_warmUp;               // 1042
  int32_t m_cancelled = 0;
};

class CProcess {
 public:
  // `owner`: the window whose monitor the dialog is centred on, and which
  // holds this controller: the pumps stop touching it once it is gone.
  explicit CProcess(CWnd* owner = nullptr);
  virtual ~CProcess();
  CProcess(const CProcess&) = delete;
  CProcess& operator=(const CProcess&) = delete;

  // Makes (once per job), lays out and shows the dialog with its progress
  // bar at 0 and Cancel: 1, or 0 without a dialog object.
  int ShowProgress();
  // Moves the bar to `percent` (held within 0..100): the cancel flag.
  int SetProgress(int percent);
  void CloseProgress();

  // The warm-up: the dialog with the warming-up text and Cancel, no bar.
  void ShowWarmUp();
  enum class WaitEnd {
    kElapsed,
    kCancelled,  // Cancel was pressed
    kOwnerGone,  // a message destroyed the owner (this object with it)
  };
  // Handles the thread's messages for `ms`, a WM_QUIT kept for the caller.
  // With kOwnerGone nothing of this object may be touched.
  WaitEnd PumpWhileWaiting(uint32_t ms);

  CDlgScanning* Dialog() const noexcept { return m_dialog; }
  CTextProgressCtrl* ProgressControl() const noexcept { return m_progress; }

 private:
  bool Make();
  // What the pumps watch: the owner, else the progress dialog.
  const CWnd* Watched() const noexcept { return m_owner ? m_owner : m_dialog; }
  CWnd* m_owner;
  CDlgScanning* m_dialog;
  CTextProgressCtrl* m_progress = nullptr;
};
