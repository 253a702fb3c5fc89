// The report on the AT-SPI2 bus: ATK objects of our own, put on the bus by at-spi2-core's
// atk-bridge as Firefox and Chromium do, served by a GLib main loop on a thread of its own so
// that nothing the bus does holds up the window.
//
// The tree: the application (AtkUtil's root) holds one frame named with the window's title;
// the frame holds the report, the picture (focusable, focused while the window is active, with
// the whole report as its Text); the report holds one label per line that has text, named with
// the line's text, at the line's cell. Every ATK object lives on the bridge's thread alone: the
// window's changes come to it through idle sources on its context.
#include <atk-bridge.h>
#include <atk/atk.h>
#include <glib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "../linux/accessibility.h"

namespace {

using platform::TAccessibleReport;
using platform::TRect;

enum class TKind { kFrame, kReport, kLine };

struct TBridge;

// Our ATK objects: MbtApplication (the root), MbtNode (anything with a place: Component), and
// its two kinds with more, MbtFrame (Window) and MbtReport (Text).
struct MbtNode {
  AtkObject parent;
  TBridge* bridge;
  TKind kind;
  int index;  // a line's, among the lines that are objects
};
struct MbtNodeClass {
  AtkObjectClass parent_class;
};
struct MbtApplication {
  AtkObject parent;
  TBridge* bridge;
};
struct MbtApplicationClass {
  AtkObjectClass parent_class;
};

// What the bridge's thread owns.
struct TBridge : platform::IAccessibleWindow {
  TAccessibleReport report;
  void (*warn)(const char*);
  std::atomic<bool> warned{false};
  // Set once the window is closing: what the bridge's cleanup says then is not the user's concern
  // (at-spi2-atk removes sources it put on the bridge's context as if on GLib's default one, and
  // GLib warns that it finds none).
  bool closing = false;

  GMainContext* context = nullptr;
  GMainLoop* loop = nullptr;
  AtkObject* application = nullptr;
  AtkObject* frame = nullptr;
  AtkObject* report_object = nullptr;
  std::vector<AtkObject*> lines;

  // Set by the window's thread, read by the bridge's once invoked.
  std::mutex mutex;
  bool active = false;
  int origin_x = 0, origin_y = 0;
  int client_width = 0, client_height = 0;
  bool done = false;
  std::condition_variable finished;
  std::thread thread;

  void Warn(const char* line) {
    if (!warned.exchange(true)) warn(line);
  }

  void SetActive(bool value) override {
    {
      std::lock_guard<std::mutex> lock(mutex);
      active = value;
    }
    Post(&TBridge::ApplyActive);
  }

  // Runs `call` on the bridge's thread, never on the caller's (g_main_context_invoke would run
  // it here while nobody iterates the context).
  void Post(GSourceFunc call) {
    GSource* source = g_idle_source_new();
    g_source_set_callback(source, call, this, nullptr);
    g_source_attach(source, context);
    g_source_unref(source);
  }

  void SetOrigin(int x, int y) override {
    std::lock_guard<std::mutex> lock(mutex);
    origin_x = x;
    origin_y = y;
  }

  void SetClientSize(int width, int height) override {
    std::lock_guard<std::mutex> lock(mutex);
    client_width = width;
    client_height = height;
  }

  void Stop() override {
    Post([](gpointer data) -> gboolean {
      g_main_loop_quit(static_cast<TBridge*>(data)->loop);
      return G_SOURCE_REMOVE;
    });
    std::unique_lock<std::mutex> lock(mutex);
    // A bus that never answers may hold the thread in a blocking call: the program goes on
    // without it. This object stays either way, with the ATK objects it holds.
    if (finished.wait_for(lock, std::chrono::milliseconds(500), [this] { return done; })) {
      lock.unlock();
      thread.join();
    } else {
      thread.detach();
    }
  }

  static gboolean ApplyActive(gpointer data);
  void Run();
  void Build();
};

// Where the window's client area is on the screen for `coords`: the origin on X11, none where
// Wayland keeps it.
void Offset(TBridge* bridge, AtkCoordType coords, int* x, int* y) {
  *x = *y = 0;
  if (coords != ATK_XY_SCREEN || !bridge->report.origin_known) return;
  std::lock_guard<std::mutex> lock(bridge->mutex);
  *x = bridge->origin_x;
  *y = bridge->origin_y;
}

bool IsActive(TBridge* bridge) {
  std::lock_guard<std::mutex> lock(bridge->mutex);
  return bridge->active;
}

TRect CellOf(const MbtNode* node) {
  const TAccessibleReport& report = node->bridge->report;
  switch (node->kind) {
    case TKind::kFrame: {
      std::lock_guard<std::mutex> lock(node->bridge->mutex);
      return {0, 0, node->bridge->client_width, node->bridge->client_height};
    }
    case TKind::kReport:
      return report.picture;
    case TKind::kLine:
      return report.lines[node->index].cell;
  }
  return {};
}

// --- MbtNode: Component -------------------------------------------------------------------

void NodeExtents(AtkComponent* component, gint* x, gint* y, gint* width, gint* height,
                 AtkCoordType coords) {
  auto* node = reinterpret_cast<MbtNode*>(component);
  const TRect cell = CellOf(node);
  int dx = 0, dy = 0;
  if (coords == ATK_XY_PARENT && node->kind == TKind::kLine) {
    const TRect picture = node->bridge->report.picture;
    dx = -picture.left;
    dy = -picture.top;
  } else {
    Offset(node->bridge, coords, &dx, &dy);
  }
  if (x != nullptr) *x = cell.left + dx;
  if (y != nullptr) *y = cell.top + dy;
  if (width != nullptr) *width = cell.right - cell.left;
  if (height != nullptr) *height = cell.bottom - cell.top;
}

AtkLayer NodeLayer(AtkComponent* component) {
  return reinterpret_cast<MbtNode*>(component)->kind == TKind::kFrame ? ATK_LAYER_WINDOW
                                                                      : ATK_LAYER_WIDGET;
}

gboolean NodeGrabFocus(AtkComponent* component) {
  return reinterpret_cast<MbtNode*>(component)->kind == TKind::kReport;
}

void NodeComponentInit(gpointer interface, gpointer) {
  auto* iface = static_cast<AtkComponentIface*>(interface);
  iface->get_extents = NodeExtents;
  iface->get_layer = NodeLayer;
  iface->grab_focus = NodeGrabFocus;
}

gint NodeChildCount(AtkObject* object) {
  auto* node = reinterpret_cast<MbtNode*>(object);
  switch (node->kind) {
    case TKind::kFrame:
      return 1;
    case TKind::kReport:
      return static_cast<gint>(node->bridge->lines.size());
    case TKind::kLine:
      return 0;
  }
  return 0;
}

AtkObject* NodeChild(AtkObject* object, gint i) {
  auto* node = reinterpret_cast<MbtNode*>(object);
  AtkObject* child = nullptr;
  if (node->kind == TKind::kFrame && i == 0) child = node->bridge->report_object;
  if (node->kind == TKind::kReport && i >= 0 && i < static_cast<gint>(node->bridge->lines.size()))
    child = node->bridge->lines[static_cast<size_t>(i)];
  return child != nullptr ? static_cast<AtkObject*>(g_object_ref(child)) : nullptr;
}

gint NodeIndexInParent(AtkObject* object) {
  auto* node = reinterpret_cast<MbtNode*>(object);
  return node->kind == TKind::kLine ? node->index : 0;
}

gpointer node_parent_class = nullptr;

// The states of GTK 3's own: a window's (enabled, sensitive, showing, visible; active while it
// is), and a label's, which also says multi line, as every GtkLabel does.
AtkStateSet* NodeStates(AtkObject* object) {
  auto* node = reinterpret_cast<MbtNode*>(object);
  AtkStateSet* states = ATK_OBJECT_CLASS(node_parent_class)->ref_state_set(object);
  for (AtkStateType s :
       {ATK_STATE_ENABLED, ATK_STATE_SENSITIVE, ATK_STATE_SHOWING, ATK_STATE_VISIBLE})
    atk_state_set_add_state(states, s);
  const bool active = IsActive(node->bridge);
  switch (node->kind) {
    case TKind::kFrame:
      atk_state_set_add_state(states, ATK_STATE_RESIZABLE);
      if (active) atk_state_set_add_state(states, ATK_STATE_ACTIVE);
      break;
    case TKind::kReport:
      for (AtkStateType s : {ATK_STATE_FOCUSABLE, ATK_STATE_READ_ONLY, ATK_STATE_MULTI_LINE})
        atk_state_set_add_state(states, s);
      if (active) atk_state_set_add_state(states, ATK_STATE_FOCUSED);
      break;
    case TKind::kLine:
      atk_state_set_add_state(states, ATK_STATE_MULTI_LINE);
      break;
  }
  return states;
}

void NodeClassInit(gpointer klass, gpointer) {
  node_parent_class = g_type_class_peek_parent(klass);
  AtkObjectClass* atk = ATK_OBJECT_CLASS(klass);
  atk->get_n_children = NodeChildCount;
  atk->ref_child = NodeChild;
  atk->get_index_in_parent = NodeIndexInParent;
  atk->ref_state_set = NodeStates;
}

GType NodeType() {
  static GType type = 0;
  if (type == 0) {
    GTypeInfo info{};
    info.class_size = sizeof(MbtNodeClass);
    info.class_init = NodeClassInit;
    info.instance_size = sizeof(MbtNode);
    type = g_type_register_static(ATK_TYPE_OBJECT, "MbtNode", &info, GTypeFlags(0));
    GInterfaceInfo component{};
    component.interface_init = NodeComponentInit;
    g_type_add_interface_static(type, ATK_TYPE_COMPONENT, &component);
  }
  return type;
}

// --- MbtFrame: Window, for its activate and deactivate signals ------------------------------

GType FrameType() {
  static GType type = 0;
  if (type == 0) {
    GTypeInfo info{};
    info.class_size = sizeof(MbtNodeClass);
    info.instance_size = sizeof(MbtNode);
    type = g_type_register_static(NodeType(), "MbtFrame", &info, GTypeFlags(0));
    GInterfaceInfo window{};
    g_type_add_interface_static(type, ATK_TYPE_WINDOW, &window);
  }
  return type;
}

// --- MbtReport: Text, the whole report (printable ASCII: a character is a byte) --------------

const std::string& TextOf(AtkText* text) {
  return reinterpret_cast<MbtNode*>(text)->bridge->report.text;
}

gint Clamp(const std::string& s, gint offset) {
  const gint n = static_cast<gint>(s.size());
  return offset < 0 || offset > n ? n : offset;
}

gchar* ReportText(AtkText* text, gint start, gint end) {
  const std::string& s = TextOf(text);
  start = std::min(std::max(start, 0), static_cast<gint>(s.size()));
  end = Clamp(s, end);
  return g_strndup(s.data() + start, static_cast<gsize>(std::max(end - start, 0)));
}

gint ReportCharacterCount(AtkText* text) {
  return static_cast<gint>(TextOf(text).size());
}

gunichar ReportCharacter(AtkText* text, gint offset) {
  const std::string& s = TextOf(text);
  return offset >= 0 && offset < static_cast<gint>(s.size())
             ? static_cast<unsigned char>(s[static_cast<size_t>(offset)])
             : 0;
}

gint ReportCaret(AtkText*) {
  return 0;
}

// A character, a word (as far as the next space) or a line (with its '\n') around `offset`.
gchar* ReportStringAt(AtkText* text, gint offset, AtkTextGranularity granularity, gint* start,
                      gint* end) {
  const std::string& s = TextOf(text);
  const gint n = static_cast<gint>(s.size());
  offset = std::min(std::max(offset, 0), n);
  gint a = offset, b = std::min(offset + 1, n);
  if (granularity == ATK_TEXT_GRANULARITY_LINE || granularity == ATK_TEXT_GRANULARITY_PARAGRAPH ||
      granularity == ATK_TEXT_GRANULARITY_WORD || granularity == ATK_TEXT_GRANULARITY_SENTENCE) {
    const char stop = granularity == ATK_TEXT_GRANULARITY_WORD ? ' ' : '\n';
    while (a > 0 && s[static_cast<size_t>(a - 1)] != stop && s[static_cast<size_t>(a - 1)] != '\n')
      --a;
    b = offset;
    while (b < n && s[static_cast<size_t>(b)] != stop && s[static_cast<size_t>(b)] != '\n') ++b;
    if (b < n) ++b;
  }
  *start = a;
  *end = b;
  return g_strndup(s.data() + a, static_cast<gsize>(b - a));
}

void ReportTextInit(gpointer interface, gpointer) {
  auto* iface = static_cast<AtkTextIface*>(interface);
  iface->get_text = ReportText;
  iface->get_character_count = ReportCharacterCount;
  iface->get_character_at_offset = ReportCharacter;
  iface->get_caret_offset = ReportCaret;
  iface->get_string_at_offset = ReportStringAt;
}

GType ReportType() {
  static GType type = 0;
  if (type == 0) {
    GTypeInfo info{};
    info.class_size = sizeof(MbtNodeClass);
    info.instance_size = sizeof(MbtNode);
    type = g_type_register_static(NodeType(), "MbtReport", &info, GTypeFlags(0));
    GInterfaceInfo text{};
    text.interface_init = ReportTextInit;
    g_type_add_interface_static(type, ATK_TYPE_TEXT, &text);
  }
  return type;
}

// --- MbtApplication: the root ---------------------------------------------------------------

gint ApplicationChildCount(AtkObject*) {
  return 1;
}

AtkObject* ApplicationChild(AtkObject* object, gint i) {
  AtkObject* frame = reinterpret_cast<MbtApplication*>(object)->bridge->frame;
  return i == 0 && frame != nullptr ? static_cast<AtkObject*>(g_object_ref(frame)) : nullptr;
}

void ApplicationClassInit(gpointer klass, gpointer) {
  AtkObjectClass* atk = ATK_OBJECT_CLASS(klass);
  atk->get_n_children = ApplicationChildCount;
  atk->ref_child = ApplicationChild;
}

GType ApplicationType() {
  static GType type = 0;
  if (type == 0) {
    GTypeInfo info{};
    info.class_size = sizeof(MbtApplicationClass);
    info.class_init = ApplicationClassInit;
    info.instance_size = sizeof(MbtApplication);
    type = g_type_register_static(ATK_TYPE_OBJECT, "MbtApplication", &info, GTypeFlags(0));
  }
  return type;
}

// AtkUtil answers for the toolkit: the bridge asks it for the root.
TBridge* the_bridge = nullptr;
AtkObject* Root() {
  return the_bridge != nullptr ? the_bridge->application : nullptr;
}
const gchar* ToolkitName() {
  return "Project1";
}
const gchar* ToolkitVersion() {
  return "1";
}

AtkObject* MakeNode(GType type, TBridge* bridge, TKind kind, int index, AtkRole role,
                    const std::string& name, AtkObject* parent) {
  auto* node = static_cast<MbtNode*>(g_object_new(type, nullptr));
  node->bridge = bridge;
  node->kind = kind;
  node->index = index;
  AtkObject* object = ATK_OBJECT(node);
  atk_object_set_role(object, role);
  if (!name.empty()) atk_object_set_name(object, name.c_str());
  atk_object_set_parent(object, parent);
  return object;
}

void TBridge::Build() {
  auto* app = static_cast<MbtApplication*>(g_object_new(ApplicationType(), nullptr));
  app->bridge = this;
  application = ATK_OBJECT(app);
  atk_object_set_role(application, ATK_ROLE_APPLICATION);
  atk_object_set_name(application, report.program_name.c_str());
  frame = MakeNode(FrameType(), this, TKind::kFrame, 0, ATK_ROLE_FRAME, report.title, application);
  report_object =
      MakeNode(ReportType(), this, TKind::kReport, 0, ATK_ROLE_DOCUMENT_TEXT, "", frame);
  for (size_t i = 0; i < report.lines.size(); ++i)
    lines.push_back(MakeNode(NodeType(), this, TKind::kLine, static_cast<int>(i), ATK_ROLE_LABEL,
                             report.lines[i].text, report_object));

  AtkUtilClass* util = ATK_UTIL_CLASS(g_type_class_ref(ATK_TYPE_UTIL));
  util->get_root = Root;
  util->get_toolkit_name = ToolkitName;
  util->get_toolkit_version = ToolkitVersion;
}

// The window's activation: the frame's active state and its window event, then the report's
// focus, so that a reader announces it.
gboolean TBridge::ApplyActive(gpointer data) {
  auto* bridge = static_cast<TBridge*>(data);
  const bool active = IsActive(bridge);
  atk_object_notify_state_change(bridge->frame, ATK_STATE_ACTIVE, active);
  g_signal_emit_by_name(bridge->frame, active ? "activate" : "deactivate");
  atk_object_notify_state_change(bridge->report_object, ATK_STATE_FOCUSED, active);
  return G_SOURCE_REMOVE;
}

// GLib's messages (the bridge's own: no bus, a registry that went) as one line at most.
void LogLine(const gchar*, GLogLevelFlags level, const gchar* message, gpointer data) {
  if ((level & (G_LOG_LEVEL_ERROR | G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING)) == 0) return;
  if (static_cast<TBridge*>(data)->closing) return;
  static_cast<TBridge*>(data)->Warn(
      (std::string("screen reader support: ") + (message != nullptr ? message : "")).c_str());
}

void TBridge::Run() {
  g_main_context_push_thread_default(context);
  g_log_set_default_handler(LogLine, this);
  Build();
  if (atk_bridge_adaptor_init(nullptr, nullptr) == 0) {
    atk_bridge_set_event_context(context);
    if (IsActive(this)) ApplyActive(this);
    g_main_loop_run(loop);
    closing = true;  // only this thread logs through LogLine, so no lock
    atk_bridge_adaptor_cleanup();
  } else {
    Warn("screen reader support: the accessibility bus cannot be reached");
  }
  g_main_context_pop_thread_default(context);
  std::lock_guard<std::mutex> lock(mutex);
  done = true;
  finished.notify_all();
}

}  // namespace

extern "C" __attribute__((visibility("default"))) platform::IAccessibleWindow* mbt_atspi_start(
    const platform::TAccessibleReport& report, void (*warn)(const char* line)) {
  if (the_bridge != nullptr) return nullptr;
  auto* bridge = new TBridge;
  bridge->report = report;
  bridge->warn = warn;
  bridge->active = report.active;
  bridge->origin_x = report.origin_x;
  bridge->origin_y = report.origin_y;
  bridge->client_width = report.client_width;
  bridge->client_height = report.client_height;
  bridge->context = g_main_context_new();
  bridge->loop = g_main_loop_new(bridge->context, FALSE);
  the_bridge = bridge;
  try {
    bridge->thread = std::thread([bridge] { bridge->Run(); });
  } catch (const std::system_error&) {
    the_bridge = nullptr;
    return nullptr;
  }
  return bridge;
}
