/*
 * Checks X11ScreenSource against the running Qt platform: screen order, ids, UUIDs, names and
 * change signals. The helpers ask the X server itself, over Qt's own xcb connection or through the
 * xrandr tool, so ids and outputs are checked against the server's answers. Tests that need the
 * server skip themselves elsewhere, and the last one skips itself under X11. Monitors and output
 * properties are server state shared by the tests: the EDID test removes its property after each
 * reading, and the unplug test leaves B as the primary monitor.
 */
#include "EdidFixture.h"
#include "platform/display/DisplayUuid.h"
#include "platform/display/EdidInfo.h"
#include "platform/display/X11ScreenSource.h"

#include <QGuiApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>

#include <xcb/randr.h>
#include <xcb/xcb.h>

// Runs under Xvfb with monitors "A 1920x1080+0+0" (on output "screen") and "B 1920x1080+1920+0"
// (no output), and again on the offscreen platform.
namespace {

const QRect boundsOfA(0, 0, 1920, 1080);
// B starts at x 1920, right after A's last column 1919, so the two touch without overlapping.
const QRect boundsOfB(1920, 0, 1920, 1080);

bool isX11()
{
    return QGuiApplication::platformName() == QLatin1String("xcb");
}

// The connection belongs to Qt and must not be closed here. Call this only when isX11() holds: on
// another platform nativeInterface() returns null, and the result is dereferenced.
xcb_connection_t* connection()
{
    return qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
}

// Asks the server for the number behind a name and waits for the answer. The 0 for only_if_exists
// makes the server create an unknown atom. XCB replies are allocated with malloc, so the caller
// frees them. Without a reply the result is 0, which is no atom.
quint32 atom(const QByteArray& name)
{
    auto* reply = xcb_intern_atom_reply(connection(), xcb_intern_atom(connection(), 0, name.size(), name.data()), nullptr);
    const quint32 result = reply ? reply->atom : 0;
    free(reply);
    return result;
}

// Walks the outputs the server already knows, without making it probe the hardware again. The
// result is 0 when no output has the name, which the caller has to check.
xcb_randr_output_t outputNamed(const QByteArray& name)
{
    xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection())).data->root;
    auto* resources = xcb_randr_get_screen_resources_current_reply(
        connection(), xcb_randr_get_screen_resources_current(connection(), root), nullptr);
    xcb_randr_output_t found = 0;
    const xcb_randr_output_t* outputs = xcb_randr_get_screen_resources_current_outputs(resources);
    for (int i = 0; i < xcb_randr_get_screen_resources_current_outputs_length(resources); ++i) {
        auto* info = xcb_randr_get_output_info_reply(
            connection(), xcb_randr_get_output_info(connection(), outputs[i], XCB_CURRENT_TIME), nullptr);
        // The name in the reply has no terminating zero, so its length must be passed along.
        const QByteArray outputName(reinterpret_cast<const char*>(xcb_randr_get_output_info_name(info)),
                                    xcb_randr_get_output_info_name_length(info));
        if (outputName == name)
            found = outputs[i];
        free(info);
    }
    free(resources);
    return found;
}

// An empty EDID removes the property; other bytes replace it as a list of 8-bit integers.
void setOutputEdid(xcb_randr_output_t output, const QByteArray& edid)
{
    const xcb_atom_t edidAtom = atom("EDID");
    if (edid.isEmpty())
        xcb_randr_delete_output_property(connection(), output, edidAtom);
    else
        xcb_randr_change_output_property(connection(), output, edidAtom, XCB_ATOM_INTEGER, 8,
                                         XCB_PROP_MODE_REPLACE, edid.size(), edid.constData());
    // The property requests have no reply to wait for. The server handles a connection's requests
    // in order, so once this unrelated one is answered the change is in place; without it the
    // change could still sit in the client's buffer.
    free(xcb_get_input_focus_reply(connection(), xcb_get_input_focus(connection()), nullptr));
}

// Matches the QScreen's name and not the descriptor's, because an EDID changes the latter: screen
// "A" can be described as "Dell U2720Q". Without a match a default descriptor comes back.
ScreenDescriptor findNamed(const QList<ScreenDescriptor>& screens, const QString& name)
{
    for (const ScreenDescriptor& screen : screens) {
        if (screen.screen && screen.screen->name() == name)
            return screen;
    }
    return {};
}

// QProcess::execute returns a negative number when the tool cannot be started, so a missing xrandr
// fails the comparison too.
void xrandr(const QStringList& arguments)
{
    QCOMPARE(QProcess::execute(QStringLiteral("xrandr"), arguments), 0);
}

} // namespace

class tst_X11ScreenSource : public QObject
{
    Q_OBJECT
private slots:
    void describesEveryScreenInOrder();
    void idsAndUuidsAreStableAndDistinct();
    void usesMonitorNameAtomsAndGeometry();
    void edidNamesTheDisplay();
    void mainDisplayIsThePrimaryScreen();
    void followsUnplugAndReplug();
    void offscreenIdsComeFromNames();
};

void tst_X11ScreenSource::describesEveryScreenInOrder()
{
    X11ScreenSource source;
    const QList<ScreenDescriptor> screens = source.screens();
    const QList<QScreen*> qtScreens = QGuiApplication::screens();
    QCOMPARE(screens.size(), qtScreens.size());
    for (int i = 0; i < screens.size(); ++i) {
        QCOMPARE(screens[i].screen, qtScreens[i]);
        QCOMPARE(screens[i].frame, qtScreens[i]->geometry());
        QCOMPARE(screens[i].backingScale, qtScreens[i]->devicePixelRatio());
    }
}

void tst_X11ScreenSource::idsAndUuidsAreStableAndDistinct()
{
    X11ScreenSource source;
    const QList<ScreenDescriptor> screens = source.screens();
    QCOMPARE(screens, source.screens());
    // A second source must give the same answer, so ids cannot depend on which instance hands them
    // out.
    QCOMPARE(screens, X11ScreenSource().screens());

    static const QRegularExpression upperCaseUuid(
        "^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$");
    // Sets drop duplicates, so a set as large as the screen list proves that the values differ.
    QSet<quint32> ids;
    QSet<QString> uuids;
    for (const ScreenDescriptor& screen : screens) {
        QVERIFY(screen.displayId != 0);
        ids.insert(screen.displayId);
        // An unnamed offscreen screen has no UUID.
        if (!isX11() && screen.screen->name().isEmpty())
            continue;
        QVERIFY2(upperCaseUuid.match(screen.uuid).hasMatch(), qPrintable(screen.uuid));
        uuids.insert(screen.uuid);
    }
    QCOMPARE(ids.size(), screens.size());
    if (isX11())
        QCOMPARE(uuids.size(), screens.size());
}

void tst_X11ScreenSource::usesMonitorNameAtomsAndGeometry()
{
    if (!isX11())
        QSKIP("needs the X server");
    const QList<ScreenDescriptor> screens = X11ScreenSource().screens();
    QCOMPARE(screens.size(), 2);

    const ScreenDescriptor a = findNamed(screens, "A");
    const ScreenDescriptor b = findNamed(screens, "B");
    QCOMPARE(a.name, QStringLiteral("A"));
    QCOMPARE(b.name, QStringLiteral("B"));
    // The display id is the atom of the monitor's name. An atom keeps its number until the server
    // resets, which is what lets an id outlive an unplug.
    QCOMPARE(a.displayId, atom("A"));
    QCOMPARE(b.displayId, atom("B"));
    QCOMPARE(a.bounds, boundsOfA);
    QCOMPARE(b.bounds, boundsOfB);
    QCOMPARE(a.frame, boundsOfA);
    QCOMPARE(b.frame, boundsOfB);
    QCOMPARE(a.uuid, DisplayUuid::fromName("A"));
    QCOMPARE(b.uuid, DisplayUuid::fromName("B"));
}

void tst_X11ScreenSource::edidNamesTheDisplay()
{
    if (!isX11())
        QSKIP("needs the X server");
    const xcb_randr_output_t output = outputNamed("screen");
    QVERIFY(output != 0);
    const QByteArray edid = EdidFixture::make("DEL", 0xA0C4, 0, "U2720Q");
    setOutputEdid(output, edid);
    const ScreenDescriptor a = findNamed(X11ScreenSource().screens(), "A");
    // Removed before the first comparison, because a failing QCOMPARE leaves the test at once and
    // the property would stay for later tests.
    setOutputEdid(output, {});

    QCOMPARE(a.name, QStringLiteral("Dell U2720Q"));
    // The UUID now comes from the EDID and the output's name, while the id still comes from the
    // monitor's name.
    QCOMPARE(a.uuid, DisplayUuid::fromEdid(*EdidInfo::parse(edid), "screen"));
    QCOMPARE(a.displayId, atom("A"));

    // A damaged EDID is ignored: the display keeps its monitor name and name-based UUID.
    QByteArray damaged = edid;
    // Byte 127 is the checksum of the 128-byte block, which makes all bytes add up to 0 modulo
    // 256. One more makes the sum 1, while the name and the other fields stay readable.
    damaged[127] = char(quint8(damaged[127]) + 1);
    setOutputEdid(output, damaged);
    const ScreenDescriptor withDamagedEdid = findNamed(X11ScreenSource().screens(), "A");
    setOutputEdid(output, {});
    QCOMPARE(withDamagedEdid.name, QStringLiteral("A"));
    QCOMPARE(withDamagedEdid.uuid, DisplayUuid::fromName("A"));
}

void tst_X11ScreenSource::mainDisplayIsThePrimaryScreen()
{
    X11ScreenSource source;
    QVERIFY(QGuiApplication::primaryScreen());
    const quint32 mainId = source.mainDisplayId();
    QVERIFY(mainId != 0);
    QCOMPARE(mainId, findNamed(source.screens(), QGuiApplication::primaryScreen()->name()).displayId);
}

void tst_X11ScreenSource::followsUnplugAndReplug()
{
    if (!isX11())
        QSKIP("needs the X server");
    X11ScreenSource source;
    const quint32 idOfB = findNamed(source.screens(), "B").displayId;
    QSignalSpy changes(&source, &ScreenSource::screenParametersChanged);

    xrandr({"--delmonitor", "B"});
    QVERIFY(changes.wait(5000));
    QTRY_COMPARE(source.screens().size(), 1);
    QCOMPARE(source.screens().first().name, QStringLiteral("A"));
    // Leaves time for a second signal to show up: one unplug must be announced once.
    QTest::qWait(200);
    QCOMPARE(changes.count(), 1);

    // Back again, now as the primary monitor.
    changes.clear();
    // The star makes B primary. The geometry is 1920 pixels over 508 mm by 1080 pixels over 286 mm
    // at x 1920, y 0, which equals boundsOfB; "none" means no output.
    xrandr({"--setmonitor", "*B", "1920/508x1080/286+1920+0", "none"});
    QVERIFY(changes.wait(5000));
    QTRY_COMPARE(source.screens().size(), 2);
    const ScreenDescriptor b = findNamed(source.screens(), "B");
    QCOMPARE(b.displayId, idOfB);
    QCOMPARE(b.bounds, boundsOfB);
    QTRY_COMPARE(source.mainDisplayId(), idOfB);
}

void tst_X11ScreenSource::offscreenIdsComeFromNames()
{
    if (isX11())
        QSKIP("offscreen platform only");
    const QList<ScreenDescriptor> screens = X11ScreenSource().screens();
    // An empty list would let the loop below pass without checking anything.
    QVERIFY(!screens.isEmpty());
    for (const ScreenDescriptor& screen : screens) {
        QVERIFY(screen.bounds.isEmpty());
        QCOMPARE(screen.uuid, DisplayUuid::fromName(screen.screen->name()));
    }
}

QTEST_MAIN(tst_X11ScreenSource)
#include "tst_X11ScreenSource.moc"
