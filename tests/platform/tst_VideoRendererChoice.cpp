/*
 * Checks how a renderer for video is picked, software or OpenGL, and how a GPU device is detected.
 * The decision itself is tested as a function of its three inputs, from a table, and the device
 * search runs on a temporary folder filled from another table. The two remaining tests ask for the
 * choice in the running process, so they depend on the platform it was started on. The last one
 * skips itself unless it runs on X11 without a GPU device.
 */
#include "platform/media/VideoRendererChoice.h"

#include <QtTest>

class tst_VideoRendererChoice : public QObject
{
    Q_OBJECT
private slots:
    void choose_data();
    void choose();
    void offscreenUsesTheSoftwareItem();
    void gpuDevice_data();
    void gpuDevice();
    void noRasterizerLoadedWithoutAGpuDevice();
};

void tst_VideoRendererChoice::choose_data()
{
    QTest::addColumn<QString>("backend");
    QTest::addColumn<int>("api");
    QTest::addColumn<QByteArray>("glRenderer");
    QTest::addColumn<int>("expected");
    // The enums travel through the table as int, which needs no meta-type registration, and
    // choose() casts the API back.
    const int gl = QSGRendererInterface::OpenGL;
    const int software = int(VideoRenderer::Software);
    const int opengl = int(VideoRenderer::OpenGL);
    // A hardware driver's name can mention LLVM too, so that word alone must not count as a
    // software rasterizer. Compare the llvmpipe row, which has the same "LLVM 15.0.6".
    QTest::newRow("GPU") << QString() << gl << QByteArray("AMD Radeon RX 6600 (navi23, LLVM 15.0.6, DRM 3.49)") << opengl;
    QTest::newRow("GPU, Intel") << QString() << gl << QByteArray("Mesa Intel(R) UHD Graphics 620 (KBL GT2)") << opengl;
    QTest::newRow("llvmpipe") << QString() << gl << QByteArray("llvmpipe (LLVM 15.0.6, 256 bits)") << software;
    QTest::newRow("softpipe") << QString() << gl << QByteArray("softpipe") << software;
    QTest::newRow("swrast") << QString() << gl << QByteArray("Software Rasterizer") << software;
    // An empty renderer name stands for a missing GL context and must fall back to software.
    QTest::newRow("no GL context") << QString() << gl << QByteArray() << software;
    // This row and the next two pair a GPU's name with another backend or API, so only that other
    // input can be what leads to software.
    QTest::newRow("software backend") << QStringLiteral("software") << gl << QByteArray("AMD Radeon") << software;
    QTest::newRow("software API") << QString() << int(QSGRendererInterface::Software) << QByteArray("AMD Radeon") << software;
    QTest::newRow("Vulkan") << QString() << int(QSGRendererInterface::Vulkan) << QByteArray("AMD Radeon") << software;
}

void tst_VideoRendererChoice::choose()
{
    QFETCH(QString, backend);
    QFETCH(int, api);
    QFETCH(QByteArray, glRenderer);
    QFETCH(int, expected);
    QCOMPARE(int(VideoRendererChoice::choose(backend, QSGRendererInterface::GraphicsApi(api), glRenderer)), expected);
}

void tst_VideoRendererChoice::offscreenUsesTheSoftwareItem()
{
    QCOMPARE(VideoRendererChoice::current(), VideoRenderer::Software);
}

void tst_VideoRendererChoice::gpuDevice_data()
{
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<bool>("expected");
    QTest::newRow("nothing") << QStringList() << false;
    // A trailing slash makes the entry a folder; without one it is a file.
    QTest::newRow("empty dri folder") << QStringList{QStringLiteral("dri/")} << false;
    QTest::newRow("dri links only") << QStringList{QStringLiteral("dri/by-path/")} << false;
    QTest::newRow("render node") << QStringList{QStringLiteral("dri/renderD128")} << true;
    QTest::newRow("card node") << QStringList{QStringLiteral("dri/card0")} << true;
    QTest::newRow("NVIDIA control node") << QStringList{QStringLiteral("nvidiactl")} << true;
}

void tst_VideoRendererChoice::gpuDevice()
{
    QFETCH(QStringList, files);
    QFETCH(bool, expected);
    // Takes the place of /dev. The nodes made in it are ordinary empty files, so a row expecting
    // true can only pass if detection goes by name and not by device type.
    QTemporaryDir dev;
    QVERIFY(dev.isValid());
    for (const QString& file : files) {
        // QFileInfo::path() drops what follows the last slash, so "dri/card0" and "dri/" both
        // create the dri folder, and "nvidiactl" needs only the temporary folder itself.
        QVERIFY(QDir(dev.path()).mkpath(QFileInfo(dev.filePath(file)).path()));
        if (!file.endsWith(QLatin1Char('/'))) {
            QFile node(dev.filePath(file));
            QVERIFY(node.open(QIODevice::WriteOnly));
        }
    }
    QCOMPARE(VideoRendererChoice::hasGpuDevice(dev.path()), expected);
}

// Asking a software rasterizer its name would leave it, and its shader compiler, resident for good.
void tst_VideoRendererChoice::noRasterizerLoadedWithoutAGpuDevice()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        QSKIP("needs an X server");
    if (VideoRendererChoice::hasGpuDevice())
        QSKIP("this machine has a GPU device");
    QCOMPARE(VideoRendererChoice::current(), VideoRenderer::Software);
    // Read after current(), since the file lists what is mapped at that moment. It covers the
    // whole process, so a rasterizer loaded by an earlier test would fail this one as well.
    QFile maps(QStringLiteral("/proc/self/maps"));
    QVERIFY(maps.open(QIODevice::ReadOnly));
    const QByteArray mapped = maps.readAll();
    QVERIFY2(!mapped.contains("swrast_dri") && !mapped.contains("libLLVM"), "a software rasterizer was loaded");
}

QTEST_MAIN(tst_VideoRendererChoice)
#include "tst_VideoRendererChoice.moc"
