// The report for Windows screen readers: an IAccessible of our own for the window's client area,
// the report object, whose value is the whole report and whose children (ids 1 to N) are its
// lines that have text, as simple elements. The window object around it stays the system's.
//
// The report object is a picture (ROLE_SYSTEM_GRAPHIC) that reads as text: its value and its
// lines. ROLE_SYSTEM_TEXT or ROLE_SYSTEM_DOCUMENT would fit the reading, but both promise what
// the picture has not, a caret and a text to select and move through, which screen readers then
// ask for and follow; a graphic promises nothing but a name, a value and a place.
//
// Everything is answered from the lines of the one run that drew the picture (IWindowHost), on
// the window's thread: COM brings every call of another process there through the message loop.
#include "win32_accessible.h"

#include <ole2.h>
#include <oleacc.h>

#include <string>
#include <vector>

#include "../../cpu/text_codec.h"

namespace platform {
namespace {

BSTR AllocString(const std::string& text) {
  const std::wstring wide = Utf8ToUtf16<wchar_t>(text);
  return SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
}

void SetEmpty(VARIANT* variant) {
  variant->vt = VT_EMPTY;
}
void SetChild(VARIANT* variant, LONG child) {
  variant->vt = VT_I4;
  variant->lVal = child;
}

}  // namespace

class TAccessibleReport final : public IAccessible {
 public:
  TAccessibleReport(HWND hwnd, const IWindowHost& host) : hwnd_(hwnd), host_(&host) {}

  // The window is going: from now on every question is answered with an error.
  void Cut() { host_ = nullptr; }

  // IUnknown
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
    if (object == nullptr) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IDispatch || riid == IID_IAccessible) {
      *object = static_cast<IAccessible*>(this);
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --references_;
    if (left == 0) delete this;
    return left;
  }

  // IDispatch: screen readers call IAccessible itself; no type information is offered.
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
    if (count == nullptr) return E_POINTER;
    *count = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo** info) override {
    if (info != nullptr) *info = nullptr;
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*,
                                   UINT*) override {
    return E_NOTIMPL;
  }

  // IAccessible
  HRESULT STDMETHODCALLTYPE get_accParent(IDispatch** parent) override {
    if (parent == nullptr) return E_POINTER;
    *parent = nullptr;
    if (host_ == nullptr) return RPC_E_DISCONNECTED;
    return AccessibleObjectFromWindow(hwnd_, static_cast<DWORD>(OBJID_WINDOW), IID_IDispatch,
                                      reinterpret_cast<void**>(parent));
  }
  HRESULT STDMETHODCALLTYPE get_accChildCount(LONG* count) override {
    if (count == nullptr) return E_POINTER;
    *count = 0;
    if (host_ == nullptr) return RPC_E_DISCONNECTED;
    *count = static_cast<LONG>(host_->AccessibleLines().size());
    return S_OK;
  }
  // The lines are simple elements: no object of their own, as Windows answers for them.
  HRESULT STDMETHODCALLTYPE get_accChild(VARIANT child, IDispatch** object) override {
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    LONG id;
    if (const HRESULT status = Check(child, &id); status != S_OK) return status;
    return id == CHILDID_SELF ? E_INVALIDARG : S_FALSE;
  }
  HRESULT STDMETHODCALLTYPE get_accName(VARIANT child, BSTR* name) override {
    if (name == nullptr) return E_POINTER;
    *name = nullptr;
    LONG id;
    if (const HRESULT status = Check(child, &id); status != S_OK) return status;
    if (id != CHILDID_SELF) return Give(AllocString(Line(id).text), name);
    // The title, as the system's own client object is named.
    const int length = GetWindowTextLengthW(hwnd_);
    std::wstring title(static_cast<size_t>(length) + 1, L'\0');
    title.resize(static_cast<size_t>(GetWindowTextW(hwnd_, title.data(), length + 1)));
    return Give(SysAllocStringLen(title.data(), static_cast<UINT>(title.size())), name);
  }
  // The whole report, lines ending in CR LF as the copy keys put it on the clipboard.
  HRESULT STDMETHODCALLTYPE get_accValue(VARIANT child, BSTR* value) override {
    if (value == nullptr) return E_POINTER;
    *value = nullptr;
    LONG id;
    if (const HRESULT status = Check(child, &id); status != S_OK) return status;
    if (id != CHILDID_SELF) return DISP_E_MEMBERNOTFOUND;  // a static text has no value
    std::string text;
    for (char c : host_->ClipboardText()) {
      if (c == '\n') text += '\r';
      text += c;
    }
    return Give(AllocString(text), value);
  }
  HRESULT STDMETHODCALLTYPE get_accDescription(VARIANT child, BSTR* text) override {
    return NoText(child, text);
  }
  HRESULT STDMETHODCALLTYPE get_accRole(VARIANT child, VARIANT* role) override {
    if (role == nullptr) return E_POINTER;
    SetEmpty(role);
    LONG id;
    if (const HRESULT status = Check(child, &id); status != S_OK) return status;
    SetChild(role, id == CHILDID_SELF ? ROLE_SYSTEM_GRAPHIC : ROLE_SYSTEM_STATICTEXT);
    return S_OK;
  }
  // The report takes the focus with its window and is read, never edited; a line, as a static
  // text on Windows, is read-only and never focusable.
  HRESULT STDMETHODCALLTYPE get_accState(VARIANT child, VARIANT* state) override {
    if (state == nullptr) return E_POINTER;
    SetEmpty(state);
    LONG id;
    if (const HRESULT status = Check(child, &id); status != S_OK) return status;
    LONG flags = STATE_SYSTEM_READONLY;
    if (id == CHILDID_SELF) {
      flags |= STATE_SYSTEM_FOCUSABLE;
      if (GetFocus() == hwnd_) flags |= STATE_SYSTEM_FOCUSED;
    }
    SetChild(state, flags);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_accHelp(VARIANT child, BSTR* text) override {
    return NoText(child, text);
  }
  HRESULT STDMETHODCALLTYPE get_accHelpTopic(BSTR* file, VARIANT, LONG* topic) override {
    if (file != nullptr) *file = nullptr;
    if (topic != nullptr) *topic = 0;
    return host_ == nullptr ? RPC_E_DISCONNECTED : DISP_E_MEMBERNOTFOUND;
  }
  HRESULT STDMETHODCALLTYPE get_accKeyboardShortcut(VARIANT child, BSTR* text) override {
    return NoText(child, text);
  }
  HRESULT STDMETHODCALLTYPE get_accFocus(VARIANT* focus) override {
    if (focus == nullptr) return E_POINTER;
    SetEmpty(focus);
    if (host_ == nullptr) return RPC_E_DISCONNECTED;
    if (GetFocus() != hwnd_) return S_FALSE;
    SetChild(focus, CHILDID_SELF);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_accSelection(VARIANT* selection) override {
    if (selection == nullptr) return E_POINTER;
    SetEmpty(selection);
    return host_ == nullptr ? RPC_E_DISCONNECTED : DISP_E_MEMBERNOTFOUND;
  }
  HRESULT STDMETHODCALLTYPE get_accDefaultAction(VARIANT child, BSTR* text) override {
    return NoText(child, text);
  }
  HRESULT STDMETHODCALLTYPE accSelect(LONG, VARIANT child) override {
    LONG id;
    if (const HRESULT status = Check(child, &id); status != S_OK) return status;
    return DISP_E_MEMBERNOTFOUND;
  }
  // In screen coordinates: the client area for the report, the line's cell for a line.
  HRESULT STDMETHODCALLTYPE accLocation(LONG* left, LONG* top, LONG* width, LONG* height,
                                        VARIANT child) override {
    if (left == nullptr || top == nullptr || width == nullptr || height == nullptr)
      return E_POINTER;
    *left = *top = *width = *height = 0;
    LONG id;
    if (const HRESULT status = Check(child, &id); status != S_OK) return status;
    RECT rect;
    if (id == CHILDID_SELF) {
      if (!GetClientRect(hwnd_, &rect)) return E_FAIL;
    } else {
      const TRect& cell = Line(id).cell;
      rect = {cell.left, cell.top, cell.right, cell.bottom};
    }
    POINT corner = {rect.left, rect.top};
    if (!ClientToScreen(hwnd_, &corner)) return E_FAIL;
    *left = corner.x;
    *top = corner.y;
    *width = rect.right - rect.left;
    *height = rect.bottom - rect.top;
    return S_OK;
  }
  // Among the lines, in report order (up and down as next and previous: they stand one under
  // another); from the report, to its first or last line. The report's own neighbours are the
  // window object's to tell: it has none.
  HRESULT STDMETHODCALLTYPE accNavigate(LONG direction, VARIANT start, VARIANT* end) override {
    if (end == nullptr) return E_POINTER;
    SetEmpty(end);
    LONG id;
    if (const HRESULT status = Check(start, &id); status != S_OK) return status;
    const LONG count = static_cast<LONG>(host_->AccessibleLines().size());
    LONG to = 0;
    switch (direction) {
      case NAVDIR_FIRSTCHILD:
      case NAVDIR_LASTCHILD:
        if (id != CHILDID_SELF) return E_INVALIDARG;
        to = direction == NAVDIR_FIRSTCHILD ? 1 : count;
        break;
      case NAVDIR_NEXT:
      case NAVDIR_DOWN:
        to = id == CHILDID_SELF ? 0 : id + 1;
        break;
      case NAVDIR_PREVIOUS:
      case NAVDIR_UP:
        to = id == CHILDID_SELF ? 0 : id - 1;
        break;
      case NAVDIR_LEFT:
      case NAVDIR_RIGHT:
        break;
      default:
        return E_INVALIDARG;
    }
    if (to < 1 || to > count) return S_FALSE;
    SetChild(end, to);
    return S_OK;
  }
  // A point in screen coordinates: the line whose cell holds it, else the report where the
  // client area does, else nothing.
  HRESULT STDMETHODCALLTYPE accHitTest(LONG x, LONG y, VARIANT* child) override {
    if (child == nullptr) return E_POINTER;
    SetEmpty(child);
    if (host_ == nullptr) return RPC_E_DISCONNECTED;
    POINT point = {x, y};
    RECT client;
    if (!ScreenToClient(hwnd_, &point) || !GetClientRect(hwnd_, &client)) return E_FAIL;
    if (!PtInRect(&client, point)) return S_FALSE;
    const std::vector<TAccessibleLine> lines = host_->AccessibleLines();
    LONG found = CHILDID_SELF;
    for (size_t i = 0; i < lines.size() && found == CHILDID_SELF; ++i) {
      const TRect& cell = lines[i].cell;
      if (point.x >= cell.left && point.x < cell.right && point.y >= cell.top &&
          point.y < cell.bottom)
        found = static_cast<LONG>(i + 1);
    }
    SetChild(child, found);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE accDoDefaultAction(VARIANT child) override {
    LONG id;
    if (const HRESULT status = Check(child, &id); status != S_OK) return status;
    return DISP_E_MEMBERNOTFOUND;
  }
  // Deprecated in IAccessible itself: nothing here is set from outside.
  HRESULT STDMETHODCALLTYPE put_accName(VARIANT, BSTR) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_accValue(VARIANT, BSTR) override { return E_NOTIMPL; }

 private:
  ~TAccessibleReport() = default;

  // S_OK with the child id (CHILDID_SELF or a line's 1 to N); else why not.
  HRESULT Check(const VARIANT& child, LONG* id) const {
    if (host_ == nullptr) return RPC_E_DISCONNECTED;
    if (child.vt != VT_I4) return E_INVALIDARG;
    *id = child.lVal;
    const LONG count = static_cast<LONG>(host_->AccessibleLines().size());
    return *id >= CHILDID_SELF && *id <= count ? S_OK : E_INVALIDARG;
  }
  TAccessibleLine Line(LONG id) const { return host_->AccessibleLines()[id - 1]; }
  static HRESULT Give(BSTR text, BSTR* out) {
    *out = text;
    return text != nullptr ? S_OK : E_OUTOFMEMORY;
  }
  // A property nothing here has: S_FALSE and no text, as the system's objects answer.
  HRESULT NoText(const VARIANT& child, BSTR* text) const {
    if (text == nullptr) return E_POINTER;
    *text = nullptr;
    LONG id;
    const HRESULT status = Check(child, &id);
    return status != S_OK ? status : S_FALSE;
  }

  HWND hwnd_;
  const IWindowHost* host_;
  ULONG references_ = 1;
};

LRESULT TWindowAccessible::OnGetObject(WPARAM wparam, LPARAM lparam) {
  // The id is a 32-bit value in a wider LPARAM on 64-bit Windows: compared as a DWORD.
  if (static_cast<DWORD>(lparam) != static_cast<DWORD>(OBJID_CLIENT))
    return DefWindowProcW(hwnd_, WM_GETOBJECT, wparam, lparam);
  if (object_ == nullptr) object_ = new TAccessibleReport(hwnd_, host_);
  return LresultFromObject(IID_IAccessible, wparam, object_);
}

// Screen readers follow focus events to what they read next: the window's focus is the report's.
void TWindowAccessible::OnFocus() {
  NotifyWinEvent(EVENT_OBJECT_FOCUS, hwnd_, OBJID_CLIENT, CHILDID_SELF);
}

// The system tells of the window shown (EVENT_OBJECT_SHOW on OBJID_WINDOW); that the report
// object's children are now the report's lines is ours to tell, and a screen reader that read
// the client area before reads it again on a reorder.
void TWindowAccessible::OnShown() {
  NotifyWinEvent(EVENT_OBJECT_REORDER, hwnd_, OBJID_CLIENT, CHILDID_SELF);
}

void TWindowAccessible::Disconnect() {
  if (object_ == nullptr) return;
  object_->Cut();
  // Releases what the other processes' proxies hold through COM's stub; their calls fail after.
  CoDisconnectObject(object_, 0);
  object_->Release();
  object_ = nullptr;
}

}  // namespace platform
