// SPDX-License-Identifier: GPL-3.0-or-later

#include "ui/attention.h"

#include <QApplication>
#include <QGuiApplication>
#include <QWidget>
#include <QWindow>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace
{

xcb_connection_t* x11Connection()
{
    auto* x11 = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

// The urgency flag of WM_HINTS; the other eight fields are the window's own
// and are written back as they were.
constexpr std::uint32_t kUrgencyHint = 1u << 8;
constexpr int kWmHintsFields = 9;

void setUrgency(xcb_connection_t* connection, xcb_window_t window, bool on)
{
    std::uint32_t hints[kWmHintsFields] = {};
    const xcb_get_property_cookie_t cookie
        = xcb_get_property(connection, 0, window, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, 0, kWmHintsFields);
    if (xcb_get_property_reply_t* reply = xcb_get_property_reply(connection, cookie, nullptr)) {
        const int bytes = std::min(xcb_get_property_value_length(reply), int(sizeof hints));
        if (reply->format == 32 && bytes > 0)
            std::memcpy(hints, xcb_get_property_value(reply), size_t(bytes));
        std::free(reply);
    }
    if (((hints[0] & kUrgencyHint) != 0) == on)
        return;
    hints[0] = on ? hints[0] | kUrgencyHint : hints[0] & ~kUrgencyHint;
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, 32,
        kWmHintsFields, hints);
}

// The X11 window of a shown top-level widget, or 0.
xcb_window_t nativeWindow(QWidget* top)
{
    const QWindow* handle = top->windowHandle();
    return handle && handle->handle() ? xcb_window_t(top->winId()) : 0;
}

} // namespace

bool RequestAttention(QWidget* window)
{
    QWidget* top = window->window();
    xcb_connection_t* connection = x11Connection();
    bool marked = false;
    if (!top->isActiveWindow()) {
        // Qt's own request; it is taken back when the window is activated.
        QApplication::alert(top, 0);
    } else if (const xcb_window_t native = connection ? nativeWindow(top) : 0) {
        setUrgency(connection, native, true);
        marked = true;
    }
    // Out to the window system now, not with the next repaint.
    if (connection)
        xcb_flush(connection);
    return marked;
}

void WithdrawAttention(QWidget* window)
{
    QWidget* top = window->window();
    xcb_connection_t* connection = x11Connection();
    if (const xcb_window_t native = connection ? nativeWindow(top) : 0) {
        setUrgency(connection, native, false);
        xcb_flush(connection);
    }
}
