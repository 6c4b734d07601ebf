/*
 * Collects the active RandR monitors of all X screens with name, geometry and, for their outputs,
 * the connector name and raw EDID bytes. queryAll() looks the EDID atom up once and passes it down
 * through monitorsOfRoot() and describeMonitor() to readEdid(). A failed name or property request
 * leaves just that field empty; a failed monitor request loses the list of that one screen.
 */
#include "platform/display/RandrMonitor.h"

#include "platform/display/X11Connection.h"

#include <xcb/randr.h>
#include <xcb/xcb.h>

namespace {

using X11Connection::Reply;

// An EDID base block is 128 bytes, extension blocks follow; 512 bytes cover the identity and more.
constexpr quint32 edidLongsToRead = 512 / 4;

QString atomName(xcb_connection_t* connection, xcb_atom_t atom)
{
    Reply<xcb_get_atom_name_reply_t> reply(
        xcb_get_atom_name_reply(connection, xcb_get_atom_name(connection, atom), nullptr));
    if (!reply)
        return {};
    // The name in the reply has no terminating zero, so its length must be passed along.
    return QString::fromUtf8(xcb_get_atom_name_name(reply.get()), xcb_get_atom_name_name_length(reply.get()));
}

QString connectorName(xcb_connection_t* connection, xcb_randr_output_t output)
{
    Reply<xcb_randr_get_output_info_reply_t> info(xcb_randr_get_output_info_reply(
        connection, xcb_randr_get_output_info(connection, output, XCB_CURRENT_TIME), nullptr));
    if (!info)
        return {};
    return QString::fromUtf8(reinterpret_cast<const char*>(xcb_randr_get_output_info_name(info.get())),
                             xcb_randr_get_output_info_name_length(info.get()));
}

QByteArray readEdid(xcb_connection_t* connection, xcb_randr_output_t output, xcb_atom_t edidAtom)
{
    // Without the atom no output can carry the property, so the round trip is skipped.
    if (edidAtom == XCB_ATOM_NONE)
        return {};
    Reply<xcb_randr_get_output_property_reply_t> reply(xcb_randr_get_output_property_reply(
        connection,
        xcb_randr_get_output_property(connection, output, edidAtom, XCB_ATOM_ANY, 0, edidLongsToRead, 0, 0),
        nullptr));
    // EDID is byte data, hence format 8. A property the output lacks comes back with format 0 and
    // ends here as well.
    if (!reply || reply->format != 8)
        return {};
    // This constructor copies the bytes, so the result stays valid after the reply is released.
    return QByteArray(reinterpret_cast<const char*>(xcb_randr_get_output_property_data(reply.get())),
                      xcb_randr_get_output_property_data_length(reply.get()));
}

RandrMonitor describeMonitor(xcb_connection_t* connection, const xcb_randr_monitor_info_t* info, xcb_atom_t edidAtom)
{
    RandrMonitor monitor;
    monitor.nameAtom = info->name;
    monitor.name = atomName(connection, info->name);
    monitor.geometry = QRect(info->x, info->y, info->width, info->height);
    monitor.isPrimary = info->primary != 0;
    const xcb_randr_output_t* outputs = xcb_randr_monitor_info_outputs(info);
    const int outputCount = xcb_randr_monitor_info_outputs_length(info);
    // Keeps the server's order of outputs. Each one costs a round trip for its name and, where the
    // atom exists, another for its EDID.
    for (int i = 0; i < outputCount; ++i)
        monitor.outputs.append({connectorName(connection, outputs[i]), readEdid(connection, outputs[i], edidAtom)});
    return monitor;
}

QList<RandrMonitor> monitorsOfRoot(xcb_connection_t* connection, xcb_window_t root, xcb_atom_t edidAtom)
{
    Reply<xcb_randr_get_monitors_reply_t> reply(
        xcb_randr_get_monitors_reply(connection, xcb_randr_get_monitors(connection, root, 1), nullptr));
    if (!reply)
        return {};
    QList<RandrMonitor> monitors;
    for (auto it = xcb_randr_get_monitors_monitors_iterator(reply.get()); it.rem; xcb_randr_monitor_info_next(&it))
        monitors.append(describeMonitor(connection, it.data, edidAtom));
    return monitors;
}

} // namespace

QList<RandrMonitor> RandrMonitor::queryAll(xcb_connection_t* connection)
{
    // The null test comes first because both later tests use the connection.
    if (!connection || xcb_connection_has_error(connection) || !RandrMonitor::hasMonitorsRequest(connection))
        return {};
    // OnlyIfExists avoids creating the atom just to ask for it; XCB_ATOM_NONE then makes
    // readEdid() return nothing.
    const xcb_atom_t edidAtom =
        X11Connection::atom(connection, QByteArrayLiteral("EDID"), X11Connection::AtomLookup::OnlyIfExists);
    QList<RandrMonitor> monitors;
    for (auto it = xcb_setup_roots_iterator(xcb_get_setup(connection)); it.rem; xcb_screen_next(&it))
        monitors += monitorsOfRoot(connection, it.data->root, edidAtom);
    return monitors;
}

// Needs a non-null connection and waits for the server on each call.
bool RandrMonitor::hasMonitorsRequest(xcb_connection_t* connection)
{
    // Kept as a plain pointer, not a Reply, because xcb owns this data and it must not be freed.
    const xcb_query_extension_reply_t* extension = xcb_get_extension_data(connection, &xcb_randr_id);
    if (!extension || !extension->present)
        return false;
    Reply<xcb_randr_query_version_reply_t> version(xcb_randr_query_version_reply(
        connection, xcb_randr_query_version(connection, 1, 5), nullptr));
    // The monitors request arrived with RandR 1.5: 1.4 fails, 1.5 passes, and 2.0 passes on its
    // major number alone.
    return version && (version->major_version > 1 || version->minor_version >= 5);
}
