// The report as Windows screen readers read it (Microsoft Active Accessibility): the window's
// client object, answered on WM_GETOBJECT, with one simple element per line that has text.
#pragma once

#include "win32.h"

namespace platform {

class TAccessibleReport;

// One window's accessible client object, made on the first question and cut off from every
// client when the window goes. The window's thread must have COM initialised (TWindow does).
class TWindowAccessible {
 public:
  TWindowAccessible(HWND hwnd, const IWindowHost& host) : hwnd_(hwnd), host_(host) {}
  ~TWindowAccessible() { Disconnect(); }
  TWindowAccessible(const TWindowAccessible&) = delete;
  TWindowAccessible& operator=(const TWindowAccessible&) = delete;

  // WM_GETOBJECT: our object for OBJID_CLIENT, the system's answer for every other id.
  LRESULT OnGetObject(WPARAM wparam, LPARAM lparam);
  // The window got the keyboard focus: the report object has it.
  void OnFocus();
  // The report is drawn and shown: its lines are there to be read.
  void OnShown();
  // Before the window is destroyed: every client still holding the object gets an error.
  void Disconnect();

 private:
  HWND hwnd_;
  const IWindowHost& host_;
  TAccessibleReport* object_ = nullptr;  // one reference of our own while connected
};

}  // namespace platform
