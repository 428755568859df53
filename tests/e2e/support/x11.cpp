/*
 * Reads and drives the X screen over a connection of its own, apart from the program under test.
 * Window queries walk the tree below the root and return snapshots, so a caller that waits for a
 * change has to ask again. Requests to windows are sent and flushed without waiting for their
 * effect. The window manager wrapper runs openbox as a child process and watches the screen's
 * manager selection to learn when the screen changes hands. Screenshots and pixel colours come
 * from ImageMagick commands run as child processes.
 */
#include "tests/e2e/support/x11.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <signal.h>

#include <cstdio>
#include <stdexcept>

namespace shell::e2e {

struct X11Display::Impl {
  Display* display = nullptr;

  // False means the atom is created when nobody has used the name yet, so a lookup does not depend
  // on a window manager or toolkit having run before.
  Atom atom(const char* name) const { return XInternAtom(display, name, False); }

  // Tells a missing property from an empty one: missing gives nullopt, while a property that
  // exists with no content gives an empty string, because Xlib allocates a buffer even for zero
  // length.
  std::optional<std::string> text_property(Window window, Atom property, Atom type) const {
    Atom actual = None;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* data = nullptr;
    // The length is counted in 32-bit units, so 1 << 16 reads at most 262144 bytes. Success with
    // null data is how Xlib reports that the window has no such property.
    if (XGetWindowProperty(display, window, property, 0, 1 << 16, False, type, &actual, &format,
                           &count, &remaining, &data) != Success ||
        !data) {
      return std::nullopt;
    }
    std::string text(reinterpret_cast<char*>(data), count);
    XFree(data);
    return text;
  }

  std::optional<long> cardinal(Window window, Atom property) const {
    Atom actual = None;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, window, property, 0, 1, False, XA_CARDINAL, &actual, &format,
                           &count, &remaining, &data) != Success ||
        !data) {
      return std::nullopt;
    }
    std::optional<long> value;
    // Xlib hands out 32-bit items as an array of C long, even where long has 64 bits, so the value
    // must be read as a long. A property of another type gives a count of 0 and leaves the result
    // empty.
    if (count == 1) value = *reinterpret_cast<long*>(data);
    XFree(data);
    return value;
  }

  // Walks depth first and stops at the first window on each branch that has a title or a class. A
  // frame with neither is passed through to the client inside it; a frame that had one would be
  // listed itself and hide its client.
  void collect(Window window, std::vector<X11Window>& out) const {
    auto title = text_property(window, atom("_NET_WM_NAME"), atom("UTF8_STRING"));
    if (!title) title = text_property(window, XA_WM_NAME, XA_STRING);
    XClassHint hint{};
    const bool has_class = XGetClassHint(display, window, &hint);
    // Only the presence of a class matters, but Xlib allocates both strings and leaves freeing
    // them to the caller.
    if (has_class) {
      XFree(hint.res_name);
      XFree(hint.res_class);
    }
    if (title || has_class) {
      X11Window found;
      found.id = window;
      found.title = title.value_or("");
      if (auto pid = cardinal(window, atom("_NET_WM_PID"))) found.pid = pid_t(*pid);
      XWindowAttributes attributes;
      // When the window has vanished by now, this fails and the entry keeps its defaults: zero
      // size, not mapped, not top-level.
      if (XGetWindowAttributes(display, window, &attributes)) {
        found.width = attributes.width;
        found.height = attributes.height;
        // IsViewable also requires every ancestor to be mapped, so a client inside an unmapped
        // frame does not count as mapped.
        found.mapped = attributes.map_state == IsViewable;
        // The window type is a list of atoms, not text; only the existence of the property is
        // used. Override-redirect windows, such as menus, bypass the window manager and are ruled
        // out.
        found.top_level = !attributes.override_redirect &&
                          text_property(window, atom("_NET_WM_WINDOW_TYPE"), XA_ATOM).has_value();
        Window child = 0;
        // The attributes give a position relative to the parent, which may be a frame. Translating
        // the window's own (0, 0) to the root gives the place on the screen.
        XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &found.x, &found.y,
                              &child);
      }
      XSizeHints hints{};
      long supplied = 0;
      if (XGetWMNormalHints(display, window, &hints, &supplied)) {
        // A limit counts only when its flag is set; without the flag the numbers in the struct
        // mean nothing.
        if (hints.flags & PMinSize) found.min_size = std::pair{hints.min_width, hints.min_height};
        if (hints.flags & PMaxSize) found.max_size = std::pair{hints.max_width, hints.max_height};
      }
      out.push_back(found);
      return;  // a client's own children are not top-level windows
    }
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, window, &root, &parent, &children, &count)) return;
    for (unsigned int i = 0; i < count; ++i) collect(children[i], out);
    if (children) XFree(children);
  }
};

namespace {

// Windows of other programs may vanish while they are looked at; such
// errors are expected and mean "no such window".
int ignore_x_error(Display*, XErrorEvent*) {
  // Xlib ignores the returned value. Having a handler is what counts, since the default one prints
  // the error and ends the process.
  return 0;
}

}  // namespace

X11Display::X11Display() : impl_(std::make_unique<Impl>()) {
  // The handler belongs to the process, not to this connection, and the destructor leaves it
  // installed.
  XSetErrorHandler(ignore_x_error);
  impl_->display = XOpenDisplay(nullptr);
  if (!impl_->display) throw std::runtime_error("no X display");
}

X11Display::~X11Display() {
  XCloseDisplay(impl_->display);
}

std::vector<X11Window> X11Display::client_windows() {
  std::vector<X11Window> out;
  Window root = DefaultRootWindow(impl_->display);
  Window r = 0, parent = 0;
  Window* children = nullptr;
  unsigned int count = 0;
  XSync(impl_->display, False);
  if (XQueryTree(impl_->display, root, &r, &parent, &children, &count)) {
    // The walk starts at the root's children: a title or class on the root itself would otherwise
    // end it at once.
    for (unsigned int i = 0; i < count; ++i) impl_->collect(children[i], out);
    if (children) XFree(children);
  }
  return out;
}

std::vector<X11Window> X11Display::windows_of(pid_t pid) {
  std::vector<X11Window> out;
  for (X11Window& window : client_windows()) {
    // A window without a stated pid never matches, since an empty optional equals no pid.
    if (window.pid == pid) out.push_back(window);
  }
  return out;
}

std::optional<X11Window> X11Display::find_by_title(const std::string& title) {
  for (X11Window& window : client_windows()) {
    if (window.title == title) return window;
  }
  return std::nullopt;
}

void X11Display::request_close(unsigned long window) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = impl_->atom("WM_PROTOCOLS");
  event.xclient.format = 32;
  event.xclient.data.l[0] = long(impl_->atom("WM_DELETE_WINDOW"));
  event.xclient.data.l[1] = CurrentTime;
  // With an empty event mask the server delivers the message to the client that created the
  // window, whatever events it selected.
  XSendEvent(impl_->display, window, False, NoEventMask, &event);
  XFlush(impl_->display);
}

void X11Display::request_close_through_manager(unsigned long window) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = impl_->atom("_NET_CLOSE_WINDOW");
  event.xclient.format = 32;
  event.xclient.data.l[0] = CurrentTime;
  event.xclient.data.l[1] = 2;  // a pager or tool acting for the user
  // The message goes to the root window, while its window field names the one to close. The two
  // substructure masks make it reach the window manager, which selects those events there.
  XSendEvent(impl_->display, DefaultRootWindow(impl_->display), False,
             SubstructureRedirectMask | SubstructureNotifyMask, &event);
  XFlush(impl_->display);
}

void X11Display::map(unsigned long window) {
  XMapWindow(impl_->display, window);
  XFlush(impl_->display);
}

X11Display::Pointer X11Display::pointer() {
  Pointer out;
  Window root = 0, child = 0;
  int window_x = 0, window_y = 0;
  XQueryPointer(impl_->display, DefaultRootWindow(impl_->display), &root, &child, &out.x, &out.y,
                &window_x, &window_y, &out.mask);
  return out;
}

std::pair<int, int> X11Display::screen_size() {
  const int screen = DefaultScreen(impl_->display);
  return {DisplayWidth(impl_->display, screen), DisplayHeight(impl_->display, screen)};
}

bool X11Display::pointer_grabbed() {
  const int result = XGrabPointer(impl_->display, DefaultRootWindow(impl_->display), False, 0,
                                  GrabModeAsync, GrabModeAsync, None, None, CurrentTime);
  // The grab must be given up at once, and the XSync below makes the server process the release
  // before returning. Left in Xlib's buffer, the release would keep other clients locked out.
  if (result == GrabSuccess) XUngrabPointer(impl_->display, CurrentTime);
  XSync(impl_->display, False);
  return result != GrabSuccess;
}

bool X11Display::keyboard_grabbed() {
  const int result = XGrabKeyboard(impl_->display, DefaultRootWindow(impl_->display), False,
                                   GrabModeAsync, GrabModeAsync, CurrentTime);
  if (result == GrabSuccess) XUngrabKeyboard(impl_->display, CurrentTime);
  XSync(impl_->display, False);
  return result != GrabSuccess;
}

std::optional<std::array<long, 4>> X11Display::frame_extents(unsigned long window) {
  Atom actual = None;
  int format = 0;
  unsigned long count = 0, remaining = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(impl_->display, window, impl_->atom("_NET_FRAME_EXTENTS"), 0, 4, False,
                         XA_CARDINAL, &actual, &format, &count, &remaining, &data) != Success ||
      !data) {
    return std::nullopt;
  }
  std::optional<std::array<long, 4>> extents;
  // The four extents are taken together or not at all; any other count gives nullopt.
  if (count == 4) {
    const long* values = reinterpret_cast<const long*>(data);
    extents = std::array<long, 4>{values[0], values[1], values[2], values[3]};
  }
  XFree(data);
  return extents;
}

unsigned long X11Display::window_manager() {
  // Each screen has its own selection; screen 0 uses "WM_S0".
  const std::string name = "WM_S" + std::to_string(DefaultScreen(impl_->display));
  return XGetSelectionOwner(impl_->display, impl_->atom(name.c_str()));
}

WindowManager::WindowManager() {
  using namespace std::chrono_literals;
  X11Display display;
  // A manager stopped just before may not have let go of the screen yet.
  if (!eventually([&] { return display.window_manager() == 0; }, 10s)) {
    throw std::runtime_error("another window manager still manages the screen");
  }
  output_ = std::make_unique<TempDir>();
  process_ = std::make_unique<ChildProcess>(std::vector<std::string>{"openbox", "--sm-disable"},
                                            ProcessOptions{{}, output_->path() + "/openbox"});
  // Also ends when openbox exits, so a failed start is reported without sitting out the 20
  // seconds.
  const bool owns =
      eventually([&] { return !process_->running() || display.window_manager() != 0; }, 20s);
  // The wait succeeds for a dead process too, so whether it still runs has to be checked again.
  if (!owns || !process_->running()) {
    throw std::runtime_error("openbox did not take the screen: " + process_->output());
  }
}

WindowManager::~WindowManager() {
  using namespace std::chrono_literals;
  // Asked to end, openbox gives its windows back to the screen as they were.
  process_->kill_group(SIGTERM);
  process_->wait(10s);
  process_.reset();
  X11Display display;
  eventually([&] { return display.window_manager() == 0; }, 10s);
}

bool save_screenshot(const std::string& path) {
  TempDir dir;
  // The directory is declared before the child, so it is removed only after the child object is
  // gone.
  ChildProcess child({"import", "-window", "root", path}, ProcessOptions{{}, dir.path() + "/out"});
  return child.wait(std::chrono::seconds(30)) == 0;
}

std::optional<std::array<int, 3>> pixel_of(const std::string& png, int x, int y) {
  // For x 10 and y 20 this gives "1x1+10+20": one pixel wide and high, at that offset.
  const std::string crop = std::to_string(1) + "x1+" + std::to_string(x) + "+" + std::to_string(y);
  const std::string out =
      run_and_read({"convert", png, "-crop", crop, "-depth", "8", "-format",
                    "%[fx:int(255*r)],%[fx:int(255*g)],%[fx:int(255*b)]", "info:"});
  std::array<int, 3> rgb{};
  // Anything but three numbers, such as the empty output of a failed command, gives nullopt
  // instead of a made-up black.
  if (std::sscanf(out.c_str(), "%d,%d,%d", &rgb[0], &rgb[1], &rgb[2]) != 3) return std::nullopt;
  return rgb;
}

}  // namespace shell::e2e
