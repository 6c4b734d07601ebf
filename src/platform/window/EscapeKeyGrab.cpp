/*
 * Listens for Escape across the whole X display through passive key grabs on a private connection.
 * The constructor opens the connection, looks up the keycode once and watches the socket;
 * setActive() places or lifts the grabs, and drainEvents() turns arriving key presses into
 * pressed(). If the connection or the keycode is missing, setActive() does nothing and isActive()
 * stays false.
 */
#include "platform/window/EscapeKeyGrab.h"

#include "platform/display/X11Connection.h"

#include <QSocketNotifier>

#include <xcb/xcb.h>

#include <cstdlib>

namespace {

constexpr quint32 escapeKeysym = 0xff1b;
// Lock and Mod2 (Num Lock on common layouts) change nothing for Escape: grab with each of them.
constexpr quint16 lockMasks[] = {0, XCB_MOD_MASK_LOCK, XCB_MOD_MASK_2, XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2};

quint8 keycodeOf(xcb_connection_t* connection, quint32 keysym)
{
    const xcb_setup_t* setup = xcb_get_setup(connection);
    // Both ends count: keycodes 8 to 255 make 248, which still fits the quint8 of the request.
    const int count = setup->max_keycode - setup->min_keycode + 1;
    const X11Connection::Reply<xcb_get_keyboard_mapping_reply_t> mapping(xcb_get_keyboard_mapping_reply(
        connection, xcb_get_keyboard_mapping(connection, setup->min_keycode, quint8(count)), nullptr));
    if (!mapping)
        return 0;
    const xcb_keysym_t* keysyms = xcb_get_keyboard_mapping_keysyms(mapping.get());
    const int perKeycode = mapping->keysyms_per_keycode;
    for (int code = 0; code < count; ++code) {
        for (int column = 0; column < perKeycode; ++column) {
            // The table is flat, one row of perKeycode symbols per keycode: with 7 per row, row 2
            // starts at index 14.
            if (keysyms[code * perKeycode + column] == keysym)
                return quint8(setup->min_keycode + code);
        }
    }
    // X keycodes start at 8, so 0 can mean that no key was found.
    return 0;
}

} // namespace

EscapeKeyGrab::EscapeKeyGrab(QObject* parent)
    : QObject(parent)
{
    m_connection = X11Connection::openPrivate();
    if (!m_connection)
        return;
    m_keycode = keycodeOf(m_connection, escapeKeysym);
    m_notifier = new QSocketNotifier(xcb_get_file_descriptor(m_connection), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &EscapeKeyGrab::drainEvents);
}

EscapeKeyGrab::~EscapeKeyGrab()
{
    // The notifier goes first, as disconnecting closes the descriptor it watches.
    delete m_notifier;
    if (m_connection)
        xcb_disconnect(m_connection);
}

void EscapeKeyGrab::setActive(bool active)
{
    if (active == m_active || !m_connection || m_keycode == 0)
        return;
    m_active = active;
    const xcb_window_t root = X11Connection::rootWindow(m_connection);
    for (quint16 modifiers : lockMasks) {
        // A grab matches its modifiers exactly, hence one per lock combination; the asynchronous
        // modes keep the keyboard and pointer from freezing.
        if (active)
            xcb_grab_key(m_connection, 0, root, modifiers, m_keycode, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
        else
            xcb_ungrab_key(m_connection, m_keycode, root, modifiers);
    }
    xcb_flush(m_connection);
}

void EscapeKeyGrab::drainEvents()
{
    bool escape = false;
    // Empties the queue, since events xcb has already read from the socket would not wake the
    // notifier again.
    while (xcb_generic_event_t* event = xcb_poll_for_event(m_connection)) {
        // The top bit only marks events sent by another client, so it is masked off before
        // comparing.
        if ((event->response_type & 0x7f) == XCB_KEY_PRESS
            && reinterpret_cast<const xcb_key_press_event_t*>(event)->detail == m_keycode)
            escape = true;
        std::free(event);
    }
    if (xcb_connection_has_error(m_connection)) {
        // A broken connection can leave its socket readable, which would call this slot without
        // end.
        m_notifier->setEnabled(false);
        return;
    }
    // Several presses in one batch give one signal, and a press still queued when the grab was
    // lifted gives none.
    if (escape && m_active)
        emit pressed();
}

#include "moc_EscapeKeyGrab.cpp"
