// The window host on a Linux desktop: a GTK window around a WebKitGTK view.
// Built as the loadable window module; X11 is used to find a window of another
// process by its title (Wayland offers no such search).
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <cstring>
#include <memory>

#include "platform/window_module.h"

namespace vt::platform {
namespace {

// Remembers success only, so a failed start is tried again at the next call. Message boxes, the
// work area and raising ask ensureGtk themselves and do not rely on moduleInit.
bool gtkReady = false;

bool ensureGtk() {
  if (!gtkReady) gtkReady = gtk_init_check(nullptr, nullptr);
  return gtkReady;
}

// Meant to be used in the order create, addInitScript, navigate, run. setMinSize, navigate and run
// check their pointer first, so before create or after the window has closed they do nothing.
class GtkHost : public WindowHost {
 public:
  ~GtkHost() override { destroy(); }

  bool create(const WindowOptions& o) override {
    if (!ensureGtk()) return false;
    WebKitWebsiteDataManager* data =
        webkit_website_data_manager_new("base-data-directory", o.userDataDir.c_str(), "base-cache-directory",
                                        (o.userDataDir + "/cache").c_str(), nullptr);
    WebKitWebContext* ctx = webkit_web_context_new_with_website_data_manager(data);
    g_object_unref(data);
    // This reference stays with the host until destroy, so scripts can be added after the view is
    // made; when create fails on the view, destroy still releases it.
    content_ = webkit_user_content_manager_new();
    view_ = WEBKIT_WEB_VIEW(
        g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", ctx, "user-content-manager", content_, nullptr));
    g_object_unref(ctx);
    if (!view_) return false;
    WebKitSettings* s = webkit_web_view_get_settings(view_);
    webkit_settings_set_enable_developer_extras(s, o.debug);
    if (!o.debug) {
      // No context menu: it would offer reload, back and the inspector.
      g_signal_connect(view_, "context-menu",
                       G_CALLBACK(+[](WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*,
                                      gpointer) -> gboolean { return TRUE; }),
                       nullptr);
    }
    win_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(win_), o.title.c_str());
    gtk_window_set_default_size(GTK_WINDOW(win_), o.width, o.height);
    if (o.centered) gtk_window_set_position(GTK_WINDOW(win_), GTK_WIN_POS_CENTER);
    setIcon(o.icon);
    gtk_window_set_focus_on_map(GTK_WINDOW(win_), o.autoFocus);
    gtk_container_add(GTK_CONTAINER(win_), GTK_WIDGET(view_));
    // Runs when the user closes the window and also inside gtk_widget_destroy. The raw this is
    // still valid because the destructor destroys a window that is open.
    g_signal_connect(win_, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer self) {
                       auto* h = static_cast<GtkHost*>(self);
                       h->win_ = nullptr;
                       h->view_ = nullptr;
                       if (h->running_) gtk_main_quit();
                     }),
                     this);
    gtk_widget_show_all(win_);
    return true;
  }

  void setMinSize(int width, int height) override {
    if (!win_) return;
    GdkGeometry g{};
    g.min_width = width;
    g.min_height = height;
    gtk_window_set_geometry_hints(GTK_WINDOW(win_), nullptr, &g, GDK_HINT_MIN_SIZE);
  }

  void addInitScript(const std::string& js) override {
    if (!content_) return;
    // The script goes into subframes too, and the two null lists set no limit on addresses.
    // Documents already loaded do not get it, so add it before navigate.
    WebKitUserScript* s = webkit_user_script_new(js.c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                                                 WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content_, s);
    webkit_user_script_unref(s);
  }

  void navigate(const std::string& url) override {
    if (view_) webkit_web_view_load_uri(view_, url.c_str());
  }

  void run() override {
    if (!win_) return;
    running_ = true;
    gtk_main();
    running_ = false;
  }

  void dispatch(std::function<void()> work) override {
    // The work may arrive after the window is gone: it then does nothing.
    struct Job {
      std::function<void()> work;
      std::shared_ptr<std::atomic<bool>> alive;
    };
    // The job shares ownership of the flag, so the callback can read it after the host itself has
    // been deleted.
    auto* job = new Job{std::move(work), alive_};
    // GLib lets other threads add a source to the default context, which gtk_main serves. This
    // priority is above that of idle work, so jobs do not wait behind redraws. The destroy notify
    // frees the job whether or not its work ran.
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        +[](gpointer p) -> gboolean {
          auto* j = static_cast<Job*>(p);
          if (j->alive->load()) j->work();
          return G_SOURCE_REMOVE;
        },
        job, +[](gpointer p) { delete static_cast<Job*>(p); });
  }

  void terminate() override {
    if (running_) gtk_main_quit();
  }

  void destroy() override {
    alive_->store(false);
    if (win_) {
      // The fields are cleared before GTK is called because the destroy handler runs inside
      // gtk_widget_destroy. A second destroy, such as the destructor's after an explicit one, then
      // finds nothing to do.
      GtkWidget* w = win_;
      win_ = nullptr;
      view_ = nullptr;
      gtk_widget_destroy(w);
    }
    if (content_) {
      g_object_unref(content_);
      content_ = nullptr;
    }
  }

 private:
  // An icon that cannot be decoded (no SVG loader installed) leaves the default.
  void setIcon(const std::string& bytes) {
    if (bytes.empty()) return;
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
    if (gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(bytes.data()), bytes.size(), nullptr) &&
        gdk_pixbuf_loader_close(loader, nullptr)) {
      if (GdkPixbuf* icon = gdk_pixbuf_loader_get_pixbuf(loader)) gtk_window_set_icon(GTK_WINDOW(win_), icon);
    } else {
      gdk_pixbuf_loader_close(loader, nullptr);
    }
    g_object_unref(loader);
  }

  GtkWidget* win_ = nullptr;
  WebKitWebView* view_ = nullptr;
  WebKitUserContentManager* content_ = nullptr;
  // True only while run is inside gtk_main. gtk_main_quit needs a running loop, so terminate and
  // the destroy handler ask this first; a terminate before run is not remembered.
  bool running_ = false;
  std::shared_ptr<std::atomic<bool>> alive_ = std::make_shared<std::atomic<bool>>(true);
};

bool moduleInit() { return ensureGtk(); }
void moduleEnd() {}
WindowHost* moduleNewHost() { return new GtkHost(); }

void moduleRuntimeVersion(std::string* out) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%u.%u.%u", webkit_get_major_version(), webkit_get_minor_version(),
                webkit_get_micro_version());
  *out = buf;
}

bool moduleMessageBox(const std::string& text, const std::string& caption, unsigned flags, int* button) {
  if (!ensureGtk()) return false;
  GtkMessageType type = GTK_MESSAGE_OTHER;
  GtkButtonsType buttons = GTK_BUTTONS_OK;
  if (flags == kMsgError) type = GTK_MESSAGE_ERROR;
  if (flags == kMsgInfo) type = GTK_MESSAGE_INFO;
  if (flags == kMsgQuestion) {
    type = GTK_MESSAGE_QUESTION;
    buttons = GTK_BUTTONS_YES_NO;
  }
  GtkWidget* d = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, type, buttons, "%s", text.c_str());
  gtk_window_set_title(GTK_WINDOW(d), caption.c_str());
  gtk_window_set_position(GTK_WINDOW(d), GTK_WIN_POS_CENTER);
  gint r = gtk_dialog_run(GTK_DIALOG(d));
  gtk_widget_destroy(d);
  while (gtk_events_pending()) gtk_main_iteration();
  // Closing the question without choosing gives a response other than YES and so counts as No; the
  // other boxes report OK however they were closed.
  if (flags == kMsgQuestion) *button = r == GTK_RESPONSE_YES ? kButtonYes : kButtonNo;
  else *button = kButtonOK;
  return true;
}

Rect moduleWorkArea() {
  if (!ensureGtk()) return {};
  GdkDisplay* d = gdk_display_get_default();
  if (!d) return {};
  GdkMonitor* m = gdk_display_get_primary_monitor(d);
  if (!m && gdk_display_get_n_monitors(d) > 0) m = gdk_display_get_monitor(d, 0);
  if (!m) return {};
  GdkRectangle a{};
  gdk_monitor_get_workarea(m, &a);
  // Turns origin and size into edges: x 0, y 30, width 1920 and height 1050 give left 0, top 30,
  // right 1920, bottom 1080.
  return Rect{a.x, a.y, a.x + a.width, a.y + a.height};
}

// The window's title as its client set it: _NET_WM_NAME (UTF-8), else WM_NAME.
std::string titleOf(Display* dpy, Window w) {
  Atom netName = XInternAtom(dpy, "_NET_WM_NAME", False);
  Atom utf8 = XInternAtom(dpy, "UTF8_STRING", False);
  Atom type;
  int format;
  unsigned long n, after;
  unsigned char* data = nullptr;
  std::string out;
  // The limit of 1024 counts 32-bit units, so up to 4096 bytes are read and a longer title comes
  // back cut. An absent property leaves data null, which leads to WM_NAME below.
  if (XGetWindowProperty(dpy, w, netName, 0, 1024, False, utf8, &type, &format, &n, &after, &data) == Success && data) {
    out.assign(reinterpret_cast<char*>(data), n);
    XFree(data);
    return out;
  }
  char* name = nullptr;
  if (XFetchName(dpy, w, &name) && name) {
    out = name;
    XFree(name);
  }
  return out;
}

// Depth-first search that stops at the first match. The root (depth 0) is searched but not
// compared; windows at depths 1 to 4 are compared, and those at depth 4 are not opened further. It
// goes below the root's children because a window manager may wrap a client in frames of its own.
Window findByTitle(Display* dpy, Window w, const std::string& title, int depth) {
  if (depth > 0 && titleOf(dpy, w) == title) return w;
  if (depth > 3) return 0;
  Window root, parent, *kids = nullptr;
  unsigned int n = 0;
  if (!XQueryTree(dpy, w, &root, &parent, &kids, &n)) return 0;
  Window found = 0;
  for (unsigned int i = 0; i < n && !found; ++i) found = findByTitle(dpy, kids[i], title, depth + 1);
  if (kids) XFree(kids);
  return found;
}

bool moduleRaiseWindow(const std::string& title) {
  if (!ensureGtk()) return false;
  GdkDisplay* gd = gdk_display_get_default();
  if (!gd || !GDK_IS_X11_DISPLAY(gd)) return false;
  Display* dpy = GDK_DISPLAY_XDISPLAY(gd);
  Window root = DefaultRootWindow(dpy);
  Window w = findByTitle(dpy, root, title, 0);
  if (!w) return false;
  // Restore from minimised and bring to the front, asking the window manager
  // when there is one.
  XMapRaised(dpy, w);
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = w;
  e.xclient.message_type = XInternAtom(dpy, "_NET_ACTIVE_WINDOW", False);
  e.xclient.format = 32;
  e.xclient.data.l[0] = 2;  // from a pager: honoured without a user timestamp
  // The message concerns w but goes to the root with these masks, which is where a window manager
  // listens for such requests.
  XSendEvent(dpy, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
  // Xlib buffers requests and no loop need follow here. True means the request was sent, not that
  // the window manager obeyed.
  XFlush(dpy);
  return true;
}

const WindowModule kModule{moduleInit,       moduleEnd,      moduleNewHost,    moduleRuntimeVersion,
                           moduleMessageBox, moduleWorkArea, moduleRaiseWindow};

}  // namespace
}  // namespace vt::platform

// C linkage keeps the name unmangled, so dlsym finds it as kWindowModuleEntry; the two must change
// together. The table is static, so the caller does not free it.
extern "C" __attribute__((visibility("default"))) const vt::platform::WindowModule* vt_window_module() {
  return &vt::platform::kModule;
}
