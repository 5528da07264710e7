/*
 * Answers two platform questions for window code: whether translucent windows blend with what lies
 * below, and whether the program may place its own top-level windows. Both go by the Qt platform
 * plugin name. On X11, when built with xcb support, blending also needs some client to own the
 * compositing-manager selection of the display's screen; without xcb support the X11 answer is
 * always no.
 */
#include "app/window_compositing.h"

#include <QGuiApplication>
#include <QString>

#if defined(PICTAVO_HAVE_XCB) && QT_CONFIG(xcb)
#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>
#endif

namespace pictavo {

namespace {

// Qt names its X11 platform plugin "xcb".
bool OnX11() { return QGuiApplication::platformName() == QLatin1String("xcb"); }

#if defined(PICTAVO_HAVE_XCB) && QT_CONFIG(xcb)
// The screen number of DISPLAY (":0.1" is screen 1), 0 when it names none.
int DisplayScreen() {
  const QString display = qEnvironmentVariable("DISPLAY");
  // The last colon is used, so a host part with colons of its own is skipped: ":0.1" gives colon 0
  // and dot 2, so screen 1, while "host:10" has no dot and gives 0.
  const int colon = display.lastIndexOf(QLatin1Char(':'));
  const int dot = display.indexOf(QLatin1Char('.'), colon + 1);
  if (colon < 0 || dot < 0) return 0;
  bool ok = false;
  const int screen = display.mid(dot + 1).toInt(&ok);
  return ok && screen >= 0 ? screen : 0;
}

// A compositing manager owns the selection _NET_WM_CM_S<screen>.
bool X11CompositingManagerRuns() {
  auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
  if (!connection) return false;
  const QByteArray name = "_NET_WM_CM_S" + QByteArray::number(DisplayScreen());
  const xcb_intern_atom_cookie_t atomCookie =
      xcb_intern_atom(connection, 1, static_cast<uint16_t>(name.size()), name.constData());
  // xcb replies are malloc'd and must be released with free.
  std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> atom(
      xcb_intern_atom_reply(connection, atomCookie, nullptr), &std::free);
  if (!atom || atom->atom == XCB_ATOM_NONE) return false;
  const xcb_get_selection_owner_cookie_t ownerCookie =
      xcb_get_selection_owner(connection, atom->atom);
  std::unique_ptr<xcb_get_selection_owner_reply_t, decltype(&std::free)> owner(
      xcb_get_selection_owner_reply(connection, ownerCookie, nullptr), &std::free);
  return owner && owner->owner != XCB_NONE;
}
#else
bool X11CompositingManagerRuns() { return false; }
#endif

}  // namespace

bool TranslucentWindowsBlend() { return !OnX11() || X11CompositingManagerRuns(); }

bool CanPlaceOwnWindows() {
  // The prefix test also covers plugin variants such as "wayland-egl".
  return !QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

}  // namespace pictavo
