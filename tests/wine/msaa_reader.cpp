// Reads Project1.exe's window as a screen reader does, from another process, through oleacc
// (Active Accessibility), for the Wine test of what the window offers screen readers
// (msaa_checks.sh, which checks what this prints with msaa_check.py):
//   msaa_reader tree VALUE  the window object, the report object and each of its children, one
//                           line each, with hit tests, navigation and the system's answers beside
//                           ours; the report object's value into the file VALUE as it is (UTF-8,
//                           CR LF kept); then "end"
//   msaa_reader static      the system's own static text in the message box titled "Project1"
//   msaa_reader events      from before the window starts: the report's WinEvents (focus,
//                           reorder on OBJID_CLIENT) as they come, in any order, once each
// A step that fails prints what failed and its HRESULT; the status is then 1. Having read the
// window (tree, events), the reader stays until the window has gone: under qemu-user, Wine now
// and then kills a process when a thread of its RPC comes to its end, and one ends in the
// window's process when a reader that called it goes.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
// windows.h, lean, leaves out OLE.
#include <ole2.h>
#include <oleacc.h>

namespace {

const wchar_t kFormClass[] = L"TForm1";

[[noreturn]] void Fail(const std::string& what, HRESULT status) {
  std::fprintf(stderr, "msaa_reader: %s (HRESULT 0x%08lx)\n", what.c_str(),
               static_cast<unsigned long>(status));
  std::exit(1);
}

std::string Utf8(const wchar_t* text, int length) {
  std::string out(static_cast<size_t>(length) * 3, '\0');
  out.resize(WideCharToMultiByte(CP_UTF8, 0, text, length, out.data(), static_cast<int>(out.size()),
                                 nullptr, nullptr));
  return out;
}
std::string Utf8(BSTR text) {
  return text == nullptr ? std::string() : Utf8(text, static_cast<int>(SysStringLen(text)));
}

std::string Hresult(HRESULT status) {
  switch (status) {
    case S_OK:
      return "S_OK";
    case S_FALSE:
      return "S_FALSE";
    case E_INVALIDARG:
      return "E_INVALIDARG";
    case E_NOTIMPL:
      return "E_NOTIMPL";
    case DISP_E_MEMBERNOTFOUND:
      return "DISP_E_MEMBERNOTFOUND";
    default: {
      char hex[16];
      std::snprintf(hex, sizeof hex, "0x%08lx", static_cast<unsigned long>(status));
      return hex;
    }
  }
}

// (GCC 12 warns of a literal put before a string made just then: appended instead.)
std::string InParens(const std::string& text) {
  std::string out = "(";
  out += text;
  out += ')';
  return out;
}

std::string Role(LONG role) {
  switch (role) {
    case ROLE_SYSTEM_WINDOW:
      return "window";
    case ROLE_SYSTEM_CLIENT:
      return "client";
    case ROLE_SYSTEM_GRAPHIC:
      return "graphic";
    case ROLE_SYSTEM_STATICTEXT:
      return "static-text";
    case ROLE_SYSTEM_TEXT:
      return "text";
    case ROLE_SYSTEM_DIALOG:
      return "dialog";
    default:
      return std::to_string(role);
  }
}

// The state's flags by name, in the order of their bits; "normal" for none.
std::string State(LONG state) {
  static const struct {
    LONG flag;
    const char* name;
  } names[] = {{STATE_SYSTEM_UNAVAILABLE, "unavailable"}, {STATE_SYSTEM_FOCUSED, "focused"},
               {STATE_SYSTEM_READONLY, "read-only"},      {STATE_SYSTEM_INVISIBLE, "invisible"},
               {STATE_SYSTEM_OFFSCREEN, "offscreen"},     {STATE_SYSTEM_FOCUSABLE, "focusable"}};
  std::string out;
  for (const auto& name : names) {
    if ((state & name.flag) == 0) continue;
    if (!out.empty()) out += '+';
    out += name.name;
    state &= ~name.flag;
  }
  if (state != 0) {
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%lx", static_cast<unsigned long>(state));
    if (!out.empty()) out += '+';
    out += hex;
  }
  return out.empty() ? "normal" : out;
}

VARIANT Child(LONG id) {
  VARIANT child;
  VariantInit(&child);
  child.vt = VT_I4;
  child.lVal = id;
  return child;
}

// A child id as an answer: the id, "self", or "none" (VT_EMPTY), with the HRESULT where it is
// neither S_OK nor S_FALSE.
std::string Answer(HRESULT status, const VARIANT& found) {
  std::string out;
  if (found.vt == VT_EMPTY) {
    out = "none";
  } else if (found.vt == VT_I4) {
    out = found.lVal == CHILDID_SELF ? "self" : std::to_string(found.lVal);
  } else if (found.vt == VT_DISPATCH) {
    out = "object";
  } else {
    out = "vt";
    out += std::to_string(found.vt);
  }
  if (status != S_OK && status != S_FALSE) {
    out += '/';
    out += Hresult(status);
  }
  return out;
}

struct TLocation {
  LONG left = 0, top = 0, width = 0, height = 0;
};

class TReader {
 public:
  explicit TReader(IAccessible* object) : object_(object) {}
  ~TReader() { object_->Release(); }
  TReader(const TReader&) = delete;
  TReader& operator=(const TReader&) = delete;

  std::string Name(LONG id) const {
    BSTR name = nullptr;
    const HRESULT status = object_->get_accName(Child(id), &name);
    if (status != S_OK) return InParens(Hresult(status));
    std::string out = Utf8(name);
    SysFreeString(name);
    return out;
  }
  std::string RoleOf(LONG id) const {
    VARIANT role;
    VariantInit(&role);
    const HRESULT status = object_->get_accRole(Child(id), &role);
    if (status != S_OK || role.vt != VT_I4) return InParens(Hresult(status));
    return Role(role.lVal);
  }
  std::string StateOf(LONG id) const {
    VARIANT state;
    VariantInit(&state);
    const HRESULT status = object_->get_accState(Child(id), &state);
    if (status != S_OK || state.vt != VT_I4) return InParens(Hresult(status));
    return State(state.lVal);
  }
  TLocation Location(LONG id) const {
    TLocation at;
    const HRESULT status =
        object_->accLocation(&at.left, &at.top, &at.width, &at.height, Child(id));
    if (status != S_OK) Fail("accLocation of " + std::to_string(id), status);
    return at;
  }
  static std::string Text(const TLocation& at) {
    return std::to_string(at.left) + "," + std::to_string(at.top) + "," + std::to_string(at.width) +
           "," + std::to_string(at.height);
  }
  LONG ChildCount() const {
    LONG count = 0;
    const HRESULT status = object_->get_accChildCount(&count);
    if (status != S_OK) Fail("get_accChildCount", status);
    return count;
  }
  std::string ChildObject(LONG id) const {
    IDispatch* child = nullptr;
    const HRESULT status = object_->get_accChild(Child(id), &child);
    if (child != nullptr) child->Release();
    return Hresult(status) + (child != nullptr ? "+object" : "");
  }
  std::string ValueStatus(LONG id) const {
    BSTR value = nullptr;
    const HRESULT status = object_->get_accValue(Child(id), &value);
    const size_t length = value != nullptr ? SysStringLen(value) : 0;
    SysFreeString(value);
    return status == S_OK ? std::to_string(length) + "-characters" : Hresult(status);
  }
  std::string Value() const {
    BSTR value = nullptr;
    const HRESULT status = object_->get_accValue(Child(CHILDID_SELF), &value);
    if (status != S_OK) Fail("get_accValue", status);
    std::string out = Utf8(value);
    SysFreeString(value);
    return out;
  }
  std::string HitTest(LONG x, LONG y) const {
    VARIANT found;
    VariantInit(&found);
    const HRESULT status = object_->accHitTest(x, y, &found);
    const std::string out = Answer(status, found);
    VariantClear(&found);
    return out;
  }
  std::string Navigate(LONG direction, LONG from) const {
    VARIANT found;
    VariantInit(&found);
    const HRESULT status = object_->accNavigate(direction, Child(from), &found);
    const std::string out = Answer(status, found);
    VariantClear(&found);
    return out;
  }
  std::string Focus() const {
    VARIANT found;
    VariantInit(&found);
    const HRESULT status = object_->get_accFocus(&found);
    const std::string out = Answer(status, found);
    VariantClear(&found);
    return out;
  }
  std::string DefaultAction(LONG id) const {
    return Hresult(object_->accDoDefaultAction(Child(id)));
  }
  // The parent as an object of its own: its role and name.
  std::string Parent() const {
    IDispatch* parent = nullptr;
    HRESULT status = object_->get_accParent(&parent);
    if (status != S_OK || parent == nullptr) return InParens(Hresult(status));
    IAccessible* accessible = nullptr;
    status = parent->QueryInterface(IID_IAccessible, reinterpret_cast<void**>(&accessible));
    parent->Release();
    if (status != S_OK) return InParens("no IAccessible: " + Hresult(status));
    const TReader reader(accessible);
    return "role=" + reader.RoleOf(CHILDID_SELF) + " name=" + reader.Name(CHILDID_SELF);
  }

 private:
  IAccessible* object_;
};

TReader* ObjectOf(HWND hwnd, LONG id, const char* what) {
  IAccessible* object = nullptr;
  const HRESULT status = AccessibleObjectFromWindow(hwnd, static_cast<DWORD>(id), IID_IAccessible,
                                                    reinterpret_cast<void**>(&object));
  if (status != S_OK || object == nullptr)
    Fail(std::string("AccessibleObjectFromWindow ") + what, status);
  return new TReader(object);
}

HWND FormWindow() {
  HWND hwnd = FindWindowW(kFormClass, nullptr);
  if (hwnd == nullptr) Fail("no TForm1 window", HRESULT_FROM_WIN32(GetLastError()));
  return hwnd;
}

// A window of no system class whose procedure leaves everything to the system, titled as the
// form: what the system answers for it is the system's answer.
class TProbe {
 public:
  explicit TProbe(HWND like) {
    wchar_t title[256] = L"";
    GetWindowTextW(like, title, 256);
    WNDCLASSW window_class = {};
    window_class.lpfnWndProc = DefWindowProcW;
    window_class.hInstance = GetModuleHandleW(nullptr);
    window_class.lpszClassName = L"MsaaReaderProbe";
    RegisterClassW(&window_class);
    hwnd_ = CreateWindowExW(0, window_class.lpszClassName, title, WS_OVERLAPPEDWINDOW, 0, 0, 10, 10,
                            nullptr, nullptr, window_class.hInstance, nullptr);
    if (hwnd_ == nullptr) Fail("no probe window", HRESULT_FROM_WIN32(GetLastError()));
  }
  ~TProbe() { DestroyWindow(hwnd_); }
  TProbe(const TProbe&) = delete;
  TProbe& operator=(const TProbe&) = delete;
  HWND Hwnd() const { return hwnd_; }

 private:
  HWND hwnd_;
};

void Print(const std::string& line) {
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

// Until the window has gone, answering what comes meanwhile.
void WaitUntilGone(HWND hwnd) {
  while (IsWindow(hwnd)) {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
    Sleep(100);
  }
}

void WriteValue(const TReader& client, const char* path) {
  const std::string value = client.Value();
  FILE* file = std::fopen(path, "wb");
  if (file == nullptr) Fail(std::string("cannot write ") + path, E_FAIL);
  const bool written = std::fwrite(value.data(), 1, value.size(), file) == value.size();
  if (std::fclose(file) != 0 || !written) Fail(std::string("cannot write ") + path, E_FAIL);
}

int Tree(const char* value_path) {
  HWND hwnd = FormWindow();
  const TProbe probe(hwnd);
  for (HWND window : {hwnd, probe.Hwnd()}) {
    const std::unique_ptr<TReader> object(ObjectOf(window, OBJID_WINDOW, "OBJID_WINDOW"));
    Print(std::string(window == hwnd ? "window" : "probe") +
          " role=" + object->RoleOf(CHILDID_SELF) + " name=" + object->Name(CHILDID_SELF));
  }
  // OBJID_QUERYCLASSNAMEIDX asks which system class a window is of: the form's is none.
  const LRESULT ours = SendMessageW(hwnd, WM_GETOBJECT, 0, OBJID_QUERYCLASSNAMEIDX);
  const LRESULT system = SendMessageW(probe.Hwnd(), WM_GETOBJECT, 0, OBJID_QUERYCLASSNAMEIDX);
  Print("queryclassnameidx ours=" + std::to_string(ours) + " system=" + std::to_string(system));

  const std::unique_ptr<TReader> client(ObjectOf(hwnd, OBJID_CLIENT, "OBJID_CLIENT"));
  const LONG count = client->ChildCount();
  const TLocation area = client->Location(CHILDID_SELF);
  Print("client role=" + client->RoleOf(CHILDID_SELF) + " state=" + client->StateOf(CHILDID_SELF) +
        " children=" + std::to_string(count) + " location=" + TReader::Text(area) +
        " focus=" + client->Focus() + " value=" + client->ValueStatus(CHILDID_SELF) +
        " child=" + client->ChildObject(CHILDID_SELF) +
        " action=" + client->DefaultAction(CHILDID_SELF) + " name=" + client->Name(CHILDID_SELF));
  Print("parent " + client->Parent());
  Print("navigate first=" + client->Navigate(NAVDIR_FIRSTCHILD, CHILDID_SELF) +
        " last=" + client->Navigate(NAVDIR_LASTCHILD, CHILDID_SELF) +
        " next=" + client->Navigate(NAVDIR_NEXT, CHILDID_SELF));
  // Inside the client area, left of and above every line; just past its bottom-right corner.
  Print("hit inside=" + client->HitTest(area.left + 2, area.top + 2) +
        " outside=" + client->HitTest(area.left + area.width, area.top + area.height));
  Print("beyond role=" + client->RoleOf(count + 1) + " name=" + client->Name(count + 1));
  for (LONG id = 1; id <= count; ++id) {
    const TLocation at = client->Location(id);
    Print("line " + std::to_string(id) + " role=" + client->RoleOf(id) +
          " state=" + client->StateOf(id) + " location=" + TReader::Text(at) +
          " hit=" + client->HitTest(at.left + at.width / 2, at.top + at.height / 2) + " next=" +
          client->Navigate(NAVDIR_NEXT, id) + " previous=" + client->Navigate(NAVDIR_PREVIOUS, id) +
          " child=" + client->ChildObject(id) + " value=" + client->ValueStatus(id) +
          " action=" + client->DefaultAction(id) + " name=" + client->Name(id));
  }
  WriteValue(*client, value_path);
  Print("end");
  WaitUntilGone(hwnd);
  return 0;
}

BOOL CALLBACK FindStaticText(HWND hwnd, LPARAM found) {
  wchar_t name[16];
  if (GetClassNameW(hwnd, name, 16) > 0 && lstrcmpiW(name, L"Static") == 0 &&
      GetWindowTextLengthW(hwnd) > 0) {
    *reinterpret_cast<HWND*>(found) = hwnd;
    return FALSE;
  }
  return TRUE;
}

int Static() {
  HWND box = FindWindowW(L"#32770", L"Project1");
  if (box == nullptr) Fail("no message box", HRESULT_FROM_WIN32(GetLastError()));
  HWND text = nullptr;
  EnumChildWindows(box, FindStaticText, reinterpret_cast<LPARAM>(&text));
  if (text == nullptr) Fail("no static text in the message box", E_FAIL);
  const std::unique_ptr<TReader> object(ObjectOf(text, OBJID_CLIENT, "OBJID_CLIENT of the text"));
  Print("static role=" + object->RoleOf(CHILDID_SELF) + " state=" + object->StateOf(CHILDID_SELF));
  return 0;
}

// --- events
bool seen_focus = false, seen_reorder = false;
HWND form = nullptr;

bool IsForm(HWND hwnd) {
  wchar_t name[16];
  return GetClassNameW(hwnd, name, 16) > 0 && lstrcmpW(name, kFormClass) == 0;
}

void CALLBACK OnEvent(HWINEVENTHOOK, DWORD event, HWND hwnd, LONG object, LONG child, DWORD,
                      DWORD) {
  if (hwnd == nullptr || !IsForm(hwnd) || object != OBJID_CLIENT || child != CHILDID_SELF) return;
  form = hwnd;
  // Only the events: a screen reader asks the object next, as the tree does.
  if (event == EVENT_OBJECT_FOCUS && !seen_focus) {
    seen_focus = true;
    Print("focus");
  } else if (event == EVENT_OBJECT_REORDER && !seen_reorder) {
    seen_reorder = true;
    Print("reorder");
  }
  std::fflush(stdout);
  if (seen_focus && seen_reorder) PostQuitMessage(0);
}

int Events() {
  HWINEVENTHOOK focus = SetWinEventHook(EVENT_OBJECT_FOCUS, EVENT_OBJECT_FOCUS, nullptr, OnEvent, 0,
                                        0, WINEVENT_OUTOFCONTEXT);
  HWINEVENTHOOK reorder = SetWinEventHook(EVENT_OBJECT_REORDER, EVENT_OBJECT_REORDER, nullptr,
                                          OnEvent, 0, 0, WINEVENT_OUTOFCONTEXT);
  if (focus == nullptr || reorder == nullptr)
    Fail("SetWinEventHook", HRESULT_FROM_WIN32(GetLastError()));
  Print("listening");
  std::fflush(stdout);
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) DispatchMessageW(&message);
  UnhookWinEvent(focus);
  UnhookWinEvent(reorder);
  WaitUntilGone(form);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc >= 2 ? argv[1] : "";
  if (!(mode == "tree" && argc == 3) && !((mode == "static" || mode == "events") && argc == 2)) {
    std::fprintf(stderr, "usage: msaa_reader tree VALUE | static | events\n");
    return 2;
  }
  const HRESULT com = CoInitialize(nullptr);
  if (FAILED(com)) Fail("CoInitialize", com);
  int status = 0;
  if (mode == "tree") status = Tree(argv[2]);
  if (mode == "static") status = Static();
  if (mode == "events") status = Events();
  std::fflush(stdout);
  CoUninitialize();
  return status;
}
