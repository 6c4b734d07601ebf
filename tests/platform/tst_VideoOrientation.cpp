// The display matrix read as a turn and a mirror, and the FFmpeg filters that the players and the
// colour export turn frames upright with: they must agree, for all eight orientations, with the
// turn FrameGrabber gives the thumbnails.
#include "platform/media/FfmpegFile.h"
#include "platform/media/VideoOrientation.h"

#include <QtTest>

extern "C" {
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/display.h>
}

// Registers the type with Qt's meta-type system, so that it can be a test table column and be read
// back with QFETCH.
Q_DECLARE_METATYPE(VideoOrientation)

namespace {

// A small picture with a different colour in each quadrant, and one odd pixel that tells a turn
// from its mirror image.
QImage marked()
{
    // The sides differ, so a quarter turn that fails to swap them shows in the size alone: 8x6
    // must become 6x8. Both are even, so the quadrants split exactly at x = 4 and y = 3.
    QImage image(8, 6, QImage::Format_RGB888);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const bool right = x >= image.width() / 2;
            const bool bottom = y >= image.height() / 2;
            image.setPixel(x, y, bottom ? (right ? 0xffff00 : 0x0000ff) : (right ? 0x00ff00 : 0xff0000));
        }
    }
    // The white pixel sits off both middle lines. A quarter clockwise takes (1, 0) to (5, 1) in
    // the 6x8 result, while a left-right mirror takes it to (6, 0).
    image.setPixel(1, 0, 0xffffff);
    return image;
}

// The picture through FFmpeg's filters; null when they fail.
QImage filtered(const QImage& image, const QByteArray& filters)
{
    // The graph owns the filter contexts made in it, so source and sink are borrowed pointers that
    // must not be used after graph is gone.
    FfmpegFile::FilterGraph graph(avfilter_graph_alloc());
    AVFilterContext* source = nullptr;
    AVFilterContext* sink = nullptr;
    // The buffer source has no input to learn the format from, so it is told here. The 8x6 picture
    // gives "video_size=8x6:pix_fmt=rgb24:time_base=1/30:pixel_aspect=1/1".
    const QByteArray arguments = QByteArrayLiteral("video_size=%1x%2:pix_fmt=rgb24:time_base=1/30:pixel_aspect=1/1")
                                     .replace("%1", QByteArray::number(image.width()))
                                     .replace("%2", QByteArray::number(image.height()));
    if (avfilter_graph_create_filter(&source, avfilter_get_by_name("buffer"), "in", arguments.constData(), nullptr, graph.get()) < 0
        || avfilter_graph_create_filter(&sink, avfilter_get_by_name("buffersink"), "out", nullptr, nullptr, graph.get()) < 0)
        return {};
    // The names are seen from outside the chain: outputs is the open end of the source, which
    // feeds the chain's first filter, and inputs is the open end of the sink. The labels are
    // copied with av_strdup() because avfilter_inout_free() frees them.
    AVFilterInOut* outputs = avfilter_inout_alloc();
    AVFilterInOut* inputs = avfilter_inout_alloc();
    outputs->name = av_strdup("in");
    outputs->filter_ctx = source;
    inputs->name = av_strdup("out");
    inputs->filter_ctx = sink;
    // An upright orientation has no filters, but the parser needs at least one. FFmpeg's "null"
    // filter passes frames through unchanged.
    const QByteArray chain = filters.isEmpty() ? QByteArrayLiteral("null") : filters;
    const int parsed = avfilter_graph_parse_ptr(graph.get(), chain.constData(), &inputs, &outputs, nullptr);
    // The parser leaves in both lists whatever it did not link, so they are freed before its
    // result is checked, on failure as well.
    avfilter_inout_free(&inputs);
    avfilter_inout_free(&outputs);
    if (parsed < 0 || avfilter_graph_config(graph.get(), nullptr) < 0)
        return {};

    FfmpegFile::Frame frame(av_frame_alloc());
    frame->width = image.width();
    frame->height = image.height();
    frame->format = AV_PIX_FMT_RGB24;
    // Width, height and format must be set before this call, which works out the buffer size from
    // them.
    if (av_frame_get_buffer(frame.get(), 0) < 0)
        return {};
    // Copied row by row, because FFmpeg and QImage pad their rows differently. A 6 pixel row holds
    // 18 bytes, yet QImage aligns it to 20.
    for (int y = 0; y < image.height(); ++y)
        std::memcpy(frame->data[0] + y * frame->linesize[0], image.constScanLine(y), size_t(image.width()) * 3);
    // The null frame marks the end of the stream, so no filter keeps waiting for more input.
    if (av_buffersrc_add_frame(source, frame.get()) < 0 || av_buffersrc_add_frame(source, nullptr) < 0)
        return {};
    FfmpegFile::Frame out(av_frame_alloc());
    // Nothing ties the sink to a format, so the one negotiated is checked: the copy below relies
    // on three bytes a pixel.
    if (av_buffersink_get_frame(sink, out.get()) < 0 || out->format != AV_PIX_FMT_RGB24)
        return {};
    QImage result(out->width, out->height, QImage::Format_RGB888);
    for (int y = 0; y < out->height; ++y)
        std::memcpy(result.scanLine(y), out->data[0] + y * out->linesize[0], size_t(out->width) * 3);
    return result;
}

} // namespace

class tst_VideoOrientation : public QObject
{
    Q_OBJECT

private slots:
    void readsTheDisplayMatrix_data()
    {
        // av_display_rotation_set() makes a clockwise turn (ffprobe then says "rotation of -90.00
        // degrees" for 90, as it does for a phone's portrait video).
        QTest::addColumn<double>("clockwise");
        QTest::addColumn<bool>("flipped"); // the matrix also mirrors
        QTest::addColumn<VideoOrientation>("expected");
        QTest::newRow("identity") << 0.0 << false << VideoOrientation{0, false};
        QTest::newRow("a quarter clockwise, as phones store portrait") << 90.0 << false << VideoOrientation{90, false};
        // Turns are expected as clockwise degrees from 0 up to 270, so -90 reads as 360 - 90 =
        // 270.
        QTest::newRow("a quarter counter-clockwise") << -90.0 << false << VideoOrientation{270, false};
        QTest::newRow("half") << 180.0 << false << VideoOrientation{180, false};
        // An angle slightly off must snap to the nearest quarter: 89.6 reads as 90.
        QTest::newRow("nearly a quarter") << 89.6 << false << VideoOrientation{90, false};
        QTest::newRow("mirrored") << 0.0 << true << VideoOrientation{0, true};
        QTest::newRow("mirrored, a quarter") << 90.0 << true << VideoOrientation{90, true};
        QTest::newRow("mirrored, half") << 180.0 << true << VideoOrientation{180, true};
    }
    void readsTheDisplayMatrix()
    {
        QFETCH(double, clockwise);
        QFETCH(bool, flipped);
        QFETCH(VideoOrientation, expected);
        int32_t matrix[9];
        av_display_rotation_set(matrix, clockwise);
        // The flip comes after the turn and mirrors the turned picture from left to right. The
        // order matters: mirroring first and then turning by 90 would give the matrix of a 270
        // turn followed by the mirror.
        if (flipped)
            av_display_matrix_flip(matrix, 1, 0);
        const VideoOrientation read = VideoOrientation::fromDisplayMatrix(matrix);
        QCOMPARE(read.clockwiseDegrees, expected.clockwiseDegrees);
        QCOMPARE(read.mirrored, expected.mirrored);
    }

    void filtersTurnAsTheImageDoes_data()
    {
        QTest::addColumn<VideoOrientation>("orientation");
        for (bool mirrored : {false, true}) {
            for (int degrees : {0, 90, 180, 270})
                QTest::addRow("%d%s", degrees, mirrored ? ", mirrored" : "") << VideoOrientation{degrees, mirrored};
        }
    }
    void filtersTurnAsTheImageDoes()
    {
        QFETCH(VideoOrientation, orientation);
        const QImage picture = marked();
        // QImage's comparison also looks at the pixel format, so this side is brought to the
        // format filtered() returns.
        const QImage expected = orientation.applied(picture).convertToFormat(QImage::Format_RGB888);
        QCOMPARE(expected.size(), orientation.swapsSides() ? picture.size().transposed() : picture.size());
        QCOMPARE(orientation.filters().isEmpty(), orientation.isUpright());
        const QImage turned = filtered(picture, orientation.filters());
        // Checked apart from the pixels, so that a chain FFmpeg rejects is reported with its text
        // and not as a picture that differs.
        QVERIFY2(!turned.isNull(), orientation.filters().constData());
        QCOMPARE(turned, expected);
    }
};

QTEST_GUILESS_MAIN(tst_VideoOrientation)
#include "tst_VideoOrientation.moc"
