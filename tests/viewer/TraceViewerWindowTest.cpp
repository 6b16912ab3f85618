// The trace viewer window on the offscreen platform: keys, wheel, drags and a rectangle on the
// real plot, hiding and showing entries, the cursors' readouts, the picture saved and copied,
// and files opened, walked block by block, refused, and cancelled with their progress.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QProgressDialog>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QWheelEvent>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <numbers>

#include "export/BlockRecorder.h"
#include "gui/PixelLine.h"
#include "gui/PixelMap.h"
#include "gui/TraceEnvelope.h"
#include "tests/export/ExportFixture.h"
#include "viewer/Palette.h"
#include "viewer/TracePlot.h"
#include "viewer/TraceViewerWindow.h"

using namespace TraceViewer;
using ExportTest::TempFolder;

namespace {

// Two entries at 10 kHz: a 100 Hz sine of 5 V and a constant 2 V, 1000 samples (0.0999 s).
ViewerBlock TwoEntries() {
    // The gain codes -1 and -2 come out as the +/-10 V and +/-5 V ranges that the tests expect.
    // The first entry's range gives the whole volts view of -10 to 10, and the second entry's four
    // values give the label "ch4 differential +/-5 V", so a change here breaks both.
    const std::vector<DataExport::ListEntry> entries{{0, 0, -1.0f, 0}, {4, 2, -2.0f, 1}};
    std::vector<double> volts(2000);
    for (std::size_t s = 0; s < 1000; ++s) {
        // Samples are interleaved by scan: sample s of entry c sits at 2 * s + c. At 10 kHz a 100
        // Hz period takes 100 samples, so the block holds ten whole periods and sample 25 is a
        // peak, which the cursor test relies on.
        volts[2 * s] =
            5.0 * std::sin(2.0 * std::numbers::pi * 100.0 * static_cast<double>(s) / 1e4);
        volts[2 * s + 1] = 2.0;
    }
    return BlockFromInterleaved(entries, volts.data(), 1000, 10000.0);
}

struct WindowTest : ::testing::Test {
    std::vector<QString> messages;
    // Becomes null by itself when the window is destroyed, so TearDown's delete does nothing after
    // a test in which the window has already deleted itself.
    QPointer<TraceViewerWindow> w;
    // Counts the calls of the block source. Tests compare it with an earlier reading, since
    // loading the window asks for a block too.
    int blocksAsked = 0;

    // Without an acquisition the source stays an empty function, and the window shows no follow
    // box. The lambdas capture the fixture, which outlives the window because TearDown deletes the
    // window first. A failed ASSERT in here leaves Make but not the calling test.
    void Make(bool withAcquisition) {
        TraceViewerWindow::BlockSource source;
        if (withAcquisition) {
            source = [this](ViewerBlock& into) {
                ++blocksAsked;
                into = TwoEntries();
                return true;
            };
        }
        w = new TraceViewerWindow(source);
        w->SetMessageSink([this](const QString& m) { messages.push_back(m); });
        w->resize(900, 640);
        w->Load();
        w->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    }
    void TearDown() override { delete w.data(); }

    TracePlot& Plot() { return *w->plotTraces; }
    // The inverse of the plot's time axis, rounded to a whole pixel. With the view 0 to 0.0999 s
    // on an area 800 pixels wide, 0.03 s lies at 240.24 and gives left + 240. Tests using it must
    // allow for that rounding in their tolerances.
    QPoint AtTime(double t) {
        const QRect a = Plot().PlotArea();
        const Span v = Plot().TimeView();
        return QPoint(a.left() + static_cast<int>(std::lround((t - v.low) / v.Width() * a.width())),
                      a.center().y());
    }
    // Delivered synchronously, so the plot has handled the event when this returns. As in Qt's own
    // events, button is the one that changed, none for a move, and buttons are those still held
    // afterwards, so a release passes the left button and an empty set.
    void Send(QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons buttons,
              Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QMouseEvent e(type, QPointF(at), Plot().mapToGlobal(QPointF(at)), button, buttons,
                      modifiers);
        QApplication::sendEvent(&Plot(), &e);
    }
    // The stop halfway makes two moves of one drag. It shows up a pan that adds the distance from
    // the press at each move: a drag of 100 pixels would then shift the view by 50 + 100 = 150.
    void DragOnPlot(QPoint from, QPoint to, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        Send(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton, modifiers);
        Send(QEvent::MouseMove, (from + to) / 2, Qt::NoButton, Qt::LeftButton, modifiers);
        Send(QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton, modifiers);
        Send(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton, modifiers);
    }
    // Counts fully opaque pixels of exactly this colour. It renders first, so a change made just
    // before is in the picture without waiting for a paint event.
    int PixelsOf(std::uint32_t rgb) {
        Plot().RenderTraces();
        const QImage& img = Plot().TracesImage();
        int n = 0;
        for (int y = 0; y < img.height(); ++y) {
            for (int x = 0; x < img.width(); ++x) {
                n += (img.pixel(x, y) & 0xFFFFFFu) == rgb && qAlpha(img.pixel(x, y)) == 255;
            }
        }
        return n;
    }
};

// The views are reached by chains of floating-point steps, so they are compared within a
// tolerance, which is tiny beside the 1e-4 s between samples.
void ExpectSpan(Span got, double low, double high) {
    EXPECT_NEAR(got.low, low, 1e-12);
    EXPECT_NEAR(got.high, high, 1e-12);
}

TEST_F(WindowTest, ShowsTheAcquisitionsBlockWholeAndFollowsIt) {
    Make(true);
    ASSERT_NE(w->Shown(), nullptr);
    EXPECT_TRUE(w->Following());
    // The whole block: sample 0 to sample 999 at 10 kHz; the +/-10 V range of entry 0.
    ExpectSpan(Plot().TimeView(), 0.0, 999.0 / 10000.0);
    ExpectSpan(Plot().VoltsView(), -10.0, 10.0);
    EXPECT_EQ(w->tblEntries->rowCount(), 2);
    EXPECT_EQ(w->tblEntries->item(1, TraceViewerWindow::EntryColumn)->text(),
              "ch4 differential +/-5 V");
    // The average of the constant entry, as the library computes it.
    EXPECT_EQ(w->tblEntries->item(1, TraceViewerWindow::AverageColumn)->text(), "2.00000 V");
    // A constant 2 V reads 0 here, so this column tells the swing of the entry and not its largest
    // value.
    EXPECT_EQ(w->tblEntries->item(1, TraceViewerWindow::PeakColumn)->text(), "0.00000 V");

    Plot().ZoomTime(4.0);
    const Span zoomed = Plot().TimeView();
    // Taken after loading, which has already asked for a block, so the next checks count what
    // BlockReady alone asks for.
    const int asked = blocksAsked;
    w->BlockReady();
    EXPECT_EQ(blocksAsked, asked + 1);
    // A block like the last keeps the view the operator chose.
    EXPECT_EQ(Plot().TimeView(), zoomed);
    // Not following: a block changes nothing, and is not even copied.
    w->chkFollow->click();
    EXPECT_FALSE(w->Following());
    w->BlockReady();
    EXPECT_EQ(blocksAsked, asked + 1);
}

TEST_F(WindowTest, KeysZoomAndPanAndHomeShowsTheWhole) {
    Make(true);
    Plot().setFocus();
    const double whole = 999.0 / 10000.0;
    QTest::keyClick(&Plot(), Qt::Key_Plus);
    ExpectSpan(Plot().TimeView(), whole / 4.0, whole * 3.0 / 4.0);
    QTest::keyClick(&Plot(), Qt::Key_Right);
    // A pan step is a tenth of the view, not of the block: the view is half the block wide here,
    // so the step is whole / 20.
    ExpectSpan(Plot().TimeView(), whole / 4.0 + whole / 20.0, whole * 3.0 / 4.0 + whole / 20.0);
    QTest::keyClick(&Plot(), Qt::Key_Left);
    QTest::keyClick(&Plot(), Qt::Key_Left);
    ExpectSpan(Plot().TimeView(), whole / 4.0 - whole / 20.0, whole * 3.0 / 4.0 - whole / 20.0);
    // Two steps left after one right leave the view at 0.20 to 0.70 of the block. Doubled about
    // its middle, 0.45, it would run from -0.05 to 0.95. The expected 0 to 1 shows that zooming
    // out moves the view back inside the block.
    QTest::keyClick(&Plot(), Qt::Key_Minus);
    ExpectSpan(Plot().TimeView(), 0.0, whole);
    // With Ctrl the volts: halved about the middle, then panned up by a tenth.
    QTest::keyClick(&Plot(), Qt::Key_Plus, Qt::ControlModifier);
    ExpectSpan(Plot().VoltsView(), -5.0, 5.0);
    QTest::keyClick(&Plot(), Qt::Key_Up);
    ExpectSpan(Plot().VoltsView(), -4.0, 6.0);
    QTest::keyClick(&Plot(), Qt::Key_Home);
    ExpectSpan(Plot().TimeView(), 0.0, whole);
    ExpectSpan(Plot().VoltsView(), -10.0, 10.0);
}

TEST_F(WindowTest, TheWheelZoomsAboutThePointerAndADragPans) {
    Make(true);
    // Chosen off the middle of the view, 0.04995 s, so that a zoom about the middle would fail: it
    // would bring about 0.034 s under the pointer, many pixels away from 0.03 s.
    const QPoint at = AtTime(0.03);
    const double under = 0.03;
    // An angle delta of 120 is one notch of a common wheel. One notch forward divides the width by
    // 1.25.
    QWheelEvent wheel(QPointF(at), Plot().mapToGlobal(QPointF(at)), QPoint(), QPoint(0, 120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&Plot(), &wheel);
    const Span t = Plot().TimeView();
    EXPECT_NEAR(t.Width(), 999.0 / 10000.0 / 1.25, 1e-12);
    // The time under the pointer stays under it.
    const QRect a = Plot().PlotArea();
    // One pixel's worth of time is allowed, because AtTime rounded the pointer to a whole pixel.
    EXPECT_NEAR(t.low + (at.x() - a.left()) * t.Width() / a.width(), under, t.Width() / a.width());
    // Ctrl and the wheel: the volts, the time as it was.
    QWheelEvent ctrl(QPointF(at), Plot().mapToGlobal(QPointF(at)), QPoint(), QPoint(0, -120),
                     Qt::NoButton, Qt::ControlModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&Plot(), &ctrl);
    EXPECT_EQ(Plot().TimeView(), t);
    // One notch back widens 20 V by 1.25 to 25 V. Unlike the time, the volts may be zoomed out
    // beyond the whole view.
    EXPECT_NEAR(Plot().VoltsView().Width(), 25.0, 1e-9);

    // A sideways swipe and Shift with the wheel pan by a tenth of the view, the width kept.
    const Span swiped = Plot().TimeView();
    QWheelEvent side(QPointF(at), Plot().mapToGlobal(QPointF(at)), QPoint(), QPoint(-120, 0),
                     Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&Plot(), &side);
    EXPECT_NEAR(Plot().TimeView().low, swiped.low + swiped.Width() / 10.0, 1e-12);
    // This goes back by the same tenth that the swipe went forward, so the view must return to
    // where it was. The view of about 0.006 to 0.086 s had room for the step of 0.008 s before the
    // block's end at 0.0999 s.
    QWheelEvent shift(QPointF(at), Plot().mapToGlobal(QPointF(at)), QPoint(), QPoint(0, 120),
                      Qt::NoButton, Qt::ShiftModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&Plot(), &shift);
    EXPECT_NEAR(Plot().TimeView().low, swiped.low, 1e-12);
    EXPECT_NEAR(Plot().TimeView().Width(), swiped.Width(), 1e-12);

    // Dragged 100 pixels to the left: the view moves right by 100 pixels' worth of time.
    const Span before = Plot().TimeView();
    const double perPixel = before.Width() / a.width();
    // About 0.014 s of the block is left to the right of the view, which is 0.08 s wide. The 100
    // pixels fit into that if the plot area is at least some 572 pixels wide, so a smaller window
    // could bring the drag up against the block's end.
    DragOnPlot(a.center(), a.center() - QPoint(100, 0));
    EXPECT_NEAR(Plot().TimeView().low, before.low + 100 * perPixel, 1e-12);
    EXPECT_NEAR(Plot().TimeView().Width(), before.Width(), 1e-12);
}

TEST_F(WindowTest, AShiftRectangleBecomesTheView) {
    Make(true);
    const QRect a = Plot().PlotArea();
    const Span t = Plot().TimeView();
    const Span v = Plot().VoltsView();
    const QPoint from(a.left() + a.width() / 4, a.top() + a.height() / 4);
    // The rectangle includes its last pixel, so its right edge is to.x() + 1. On an area 800
    // pixels wide it covers the offsets 200 to 399, and the time view becomes exactly the second
    // quarter, 200/800 to 400/800.
    const QPoint to(a.left() + a.width() / 2 - 1, a.top() + a.height() / 2 - 1);
    DragOnPlot(from, to, Qt::ShiftModifier);
    EXPECT_NEAR(Plot().TimeView().low, t.low + (from.x() - a.left()) * t.Width() / a.width(),
                1e-12);
    EXPECT_NEAR(Plot().TimeView().high, t.low + (to.x() + 1 - a.left()) * t.Width() / a.width(),
                1e-12);
    // Pixels count downwards and volts upwards, so the top of the rectangle sets the high end. A
    // quarter of the way down from 10 V in a view of 20 V is 5 V.
    EXPECT_NEAR(Plot().VoltsView().high, v.high - (from.y() - a.top()) * v.Width() / a.height(),
                1e-9);
    w->cmdWhole->click();
    EXPECT_EQ(Plot().TimeView(), t);
}

TEST_F(WindowTest, AnEntryTickedOffIsNotDrawnAndNotInTheLegend) {
    Make(true);
    // Styles go by the place in the entry list, not by channel number: this is the entry on
    // channel 4.
    const std::uint32_t second = StyleOf(1).rgb;
    EXPECT_GT(PixelsOf(second), 100);
    w->tblEntries->item(1, TraceViewerWindow::EntryColumn)->setCheckState(Qt::Unchecked);
    EXPECT_FALSE(Plot().EntryShown(1));
    EXPECT_EQ(PixelsOf(second), 0);
    // The other entry must still be drawn, or an empty picture would pass the check above.
    EXPECT_GT(PixelsOf(StyleOf(0).rgb), 100);
    w->tblEntries->item(1, TraceViewerWindow::EntryColumn)->setCheckState(Qt::Checked);
    EXPECT_GT(PixelsOf(second), 100);
}

// The picture as every sample in view draws it, entry after entry, with the scope's envelope
// and its one-pixel lines straight into the picture.
QImage EverySample(const TracePlot& plot, const ViewerBlock& b) {
    const QImage& shown = plot.TracesImage();
    QImage img(shown.size(), QImage::Format_ARGB32_Premultiplied);
    img.fill(0u);
    const Span t = plot.TimeView();
    const Span v = plot.VoltsView();
    const auto last = static_cast<std::int64_t>(b.samples) - 1;
    // One sample more than the view needs is taken on the left, so that the line entering at the
    // edge is drawn. At 62500 Hz, a view from 0.1001 s in a block that starts at 0 gives 6256.25,
    // so the first sample is 6255.
    const std::int64_t first = std::clamp<std::int64_t>(
        static_cast<std::int64_t>(std::floor((t.low - b.StartTime()) * b.rate)) - 1, 0, last);
    // The same on the right, and one past the last sample taken. A view up to 0.2001 s gives
    // 12506.25, rounded up to 12507; one more is 12508, and the end is 12509. The clamp comes
    // before the last + 1, so the end can't pass the number of samples.
    const std::int64_t end =
        std::clamp<std::int64_t>(
            static_cast<std::int64_t>(std::ceil((t.high - b.StartTime()) * b.rate)) + 1, 0, last) +
        1;
    // Times are counted from the left edge of the view, hence the origin 0. The top is the high
    // volts and the height is negative, since volts grow upwards while pixel rows grow downwards.
    const VantrelGUIInterface::PixelMap map(
        {0.0f, static_cast<float>(v.high), static_cast<float>(t.Width()),
         static_cast<float>(-v.Width())},
        img.width(), img.height());
    std::vector<float> times;
    for (std::int64_t i = first; i < end; ++i) {
        // The view's start is subtracted in double and the result narrowed afterwards, so a short
        // view late in a long block keeps its float precision.
        times.push_back(static_cast<float>(b.SampleTime(i) - t.low));
    }
    // List order matters: where traces cross, the later entry overwrites the earlier one.
    for (std::size_t c = 0; c < b.entries.size(); ++c) {
        if (!plot.EntryShown(c)) {
            continue;
        }
        std::vector<double> values;
        for (std::int64_t i = first; i < end; ++i) {
            values.push_back(b.volts(static_cast<std::int32_t>(c), static_cast<std::int32_t>(i)));
        }
        const TraceStyle style = StyleOf(c);
        const auto target = VantrelGUIInterface::PixelTarget::Of(img, 0xFF000000u | style.rgb);
        // The style's width is in logical pixels and the image in device pixels. A width of 1.5 at
        // a ratio of 1 rounds to 2, and a thin style still gets one pixel.
        const int thick =
            std::max(1, static_cast<int>(std::lround(style.width * shown.devicePixelRatio())));
        const VantrelGUIInterface::TraceBlock trace{
            1, times,
            VantrelGUIInterface::VoltsView{1, static_cast<std::int32_t>(values.size()),
                                           values.data()},
            true};
        VantrelGUIInterface::TraceEnvelope(trace, map, [&](QPoint from, QPoint to) {
            for (int dx = 0; dx < thick; ++dx) {
                if (from.x() == to.x()) {
                    // An upright line is thickened downwards by lengthening it, which lights the
                    // same pixels as shifted copies would. With a thickness of 2, a line from row
                    // 10 to 14 becomes rows 10 to 15 in two columns.
                    VantrelGUIInterface::DrawPixelLine(
                        target, QPoint(from.x() + dx, std::min(from.y(), to.y())),
                        QPoint(from.x() + dx, std::max(from.y(), to.y()) + thick - 1));
                    continue;
                }
                for (int dy = 0; dy < thick; ++dy) {
                    VantrelGUIInterface::DrawPixelLine(target, from + QPoint(dx, dy),
                                                       to + QPoint(dx, dy));
                }
            }
        });
    }
    return img;
}

// Nine entries crossing each other (the last two drawn two pixels wide), a few samples not a
// number, over three of the index's pieces: the first picture and those after zooms and pans,
// made before the index is and with it, light the pixels every sample lights, in the colour of
// the last entry to light each.
TEST(TracePicture, IsWhatEverySampleDrawsFirstAndAfterZoomsAndPans) {
    constexpr std::int32_t kEntries = 9;
    constexpr std::int32_t kSamples = 70000;
    std::vector<DataExport::ListEntry> entries;
    for (std::int16_t c = 0; c < kEntries; ++c) {
        entries.push_back({c, 0, -1.0f, 0});
    }
    std::vector<double> volts;
    for (std::int32_t s = 0; s < kSamples; ++s) {
        for (std::int32_t c = 0; c < kEntries; ++c) {
            const double t = s / 62500.0;
            // The gaps fall on different samples in each entry: entry 0 lacks samples 0, 4999,
            // 9998 and so on, so its trace even starts with one, while entry 7 first lacks sample
            // 4998. The small fast sine varies from sample to sample, so a pixel column, with over
            // 100 samples in the whole view, has a real spread to draw.
            volts.push_back((s * 7 + c) % 4999 == 0
                                ? std::nan("")
                                : (1.0 + c) * std::sin(2.0 * std::numbers::pi * (3.0 + c) * t) +
                                      0.3 * std::sin(s * 0.37 * (c + 1)));
        }
    }
    // Declared before the plot, which is given its address, so that it is destroyed after the
    // plot.
    const ViewerBlock b = BlockFromInterleaved(entries, volts.data(), kSamples, 62500.0);
    TracePlot plot;
    plot.resize(640, 360);
    plot.SetBlock(&b, false);
    // Draws the plot's current view both ways and compares pixel by pixel. The sizes are checked
    // first, as the loops read both images by the same coordinates. Differences are counted and
    // reported once, under the name of the step, instead of one failure per pixel.
    const auto expectSame = [&](const char* after) {
        SCOPED_TRACE(after);
        plot.RenderTraces();
        const QImage want = EverySample(plot, b);
        ASSERT_EQ(plot.TracesImage().size(), want.size());
        int differ = 0;
        for (int y = 0; y < want.height(); ++y) {
            for (int x = 0; x < want.width(); ++x) {
                differ += plot.TracesImage().pixel(x, y) != want.pixel(x, y);
            }
        }
        EXPECT_EQ(differ, 0);
    };
    expectSame("the first picture");
    // A copy of its own, because the plot goes on rendering; the last check compares against it.
    const QImage first = plot.TracesImage().copy();
    // No events have been processed yet, so the index can't have been made in between, and the
    // first pictures test the way without it.
    EXPECT_FALSE(plot.Index().Built());
    plot.ZoomTime(1.25);
    expectSame("a notch of the wheel");
    // Shown again, the block's index is made between events after its first picture.
    plot.SetBlock(&b, true);
    expectSame("the block shown again");
    EXPECT_FALSE(plot.Index().Built());
    // The index is made in steps of the event loop. The limit of ten rounds lets an index that
    // isn't finished fail the check below instead of hanging the test.
    for (int i = 0; i < 10 && !plot.Index().Built(); ++i) {
        QCoreApplication::processEvents();
    }
    EXPECT_TRUE(plot.Index().Built());
    plot.ZoomTime(1.25);
    expectSame("another notch, the index made");
    plot.ZoomTime(6.0);
    plot.PanTime(0.3);
    expectSame("zoomed and panned");
    plot.ZoomVolts(3.0);
    // Hiding an entry in the middle of the order must bring back the pixels of earlier entries
    // that it covered.
    plot.SetEntryShown(4, false);
    expectSame("volts zoomed, an entry off");
    plot.SetEntryShown(4, true);
    plot.ShowWhole();
    expectSame("the whole again");
    // Drawn with the index, the whole view must equal the picture drawn without it, bit for bit.
    EXPECT_EQ(plot.TracesImage(), first);
}

TEST_F(WindowTest, CursorsReadTheSamplesTheyStandOn) {
    Make(true);
    EXPECT_TRUE(w->lblCursors->text().startsWith("Cursors off"));
    w->chkCursors->click();
    ASSERT_TRUE(Plot().CursorsShown());
    // Sample 25 is a quarter period of 100 Hz after sample 0: the sine's peak, 5 V.
    Plot().SetCursors({0.0, 0.0025, -1.0, 4.0});
    // The readouts follow from the four positions: 0.0025 s at 10 kHz is sample 25, 1 / 0.0025 s
    // is 400 Hz, and 4 - (-1) is 5 V.
    const QString text = w->lblCursors->text();
    EXPECT_TRUE(text.contains("T2 2.50000000 ms (sample 25)")) << text.toStdString();
    EXPECT_TRUE(text.contains("\u0394t 2.50000 ms")) << text.toStdString();
    EXPECT_TRUE(text.contains("1/\u0394t 400.000 Hz")) << text.toStdString();
    EXPECT_TRUE(text.contains("\u0394V 5.00000 V")) << text.toStdString();
    // The table reads the samples at the two times, not the volts cursors: the sine is 0 V at
    // sample 0 and 5 V at sample 25.
    EXPECT_EQ(w->tblEntries->item(0, TraceViewerWindow::T1Column)->text(), "0.00000 V");
    EXPECT_EQ(w->tblEntries->item(0, TraceViewerWindow::T2Column)->text(), "5.00000 V");
    EXPECT_EQ(w->tblEntries->item(1, TraceViewerWindow::T2Column)->text(), "2.00000 V");

    // T2 picked up by its line and dragged to sample 500.
    DragOnPlot(AtTime(0.0025), AtTime(0.05));
    // The drop lands on a whole pixel, so T2 may be off by up to a pixel's worth of time.
    EXPECT_NEAR(Plot().Cursors().t2, 0.05, Plot().TimeView().Width() / Plot().PlotArea().width());
    EXPECT_TRUE(w->lblCursors->text().contains("(sample 500)"))
        << w->lblCursors->text().toStdString();
    EXPECT_EQ(Plot().TimeView().low, 0.0);  // the view stayed
}

TEST_F(WindowTest, SavesAndCopiesThePictureAsShown) {
    Make(true);
    TempFolder dir;
    const QString path = QString::fromStdString(dir / "view.png");
    w->SetFileChooser([&](bool save) {
        EXPECT_TRUE(save);
        return path;
    });
    // Taken before the click, because the note that saving writes makes the plot smaller.
    const QImage shown = Plot().Picture();
    w->cmdSavePicture->click();
    QImage saved(path);
    ASSERT_FALSE(saved.isNull()) << messages.size();
    EXPECT_EQ(saved.size(), shown.size());
    // Both are brought to one format without alpha, as the file may be read back in another format
    // than the plot's own.
    EXPECT_EQ(saved.convertToFormat(QImage::Format_RGB32),
              shown.convertToFormat(QImage::Format_RGB32));
    EXPECT_TRUE(messages.empty());
    EXPECT_TRUE(w->lblNotes->text().contains("Picture saved to"))
        << w->lblNotes->text().toStdString();

    // The note beside it took a line from the plot: copied as it is now.
    const QImage now = Plot().Picture();
    w->cmdCopyPicture->click();
    const QImage copied = QGuiApplication::clipboard()->image();
    if (!copied.isNull()) {  // the offscreen platform may keep no clipboard
        EXPECT_EQ(copied.convertToFormat(QImage::Format_RGB32),
                  now.convertToFormat(QImage::Format_RGB32));
    }
    // Nothing chosen, nothing written.
    w->SetFileChooser([](bool) { return QString(); });
    w->cmdSavePicture->click();
    EXPECT_TRUE(messages.empty());
}

// Adds a recorded CSV of block numbers 0 to 3 at 50 samples each, with number 1 marked lost. Block
// k holds k volts in the first entry and -k in the second, so an average tells which block is
// shown. The folder must be declared before the path, which is built from it.
struct FileWindowTest : WindowTest {
    TempFolder dir;
    std::string csv = dir / "run.csv";
    void SetUp() override {
        auto d = ExportTest::Description({0, 1}, 1000, 50);
        DataExport::BlockRecorder r;
        ASSERT_TRUE(r.Start(csv, d, std::chrono::system_clock::time_point{}));
        for (int k = 0; k < 4; ++k) {
            if (k == 1) {
                // The lost block still takes up its number and its 50 samples, so the next one is
                // block 2 and starts at sample 100.
                ASSERT_TRUE(r.MarkLost(50, "data overrun"));
                continue;
            }
            ExportTest::Block b(2, 50);
            for (std::int32_t s = 0; s < 50; ++s) {
                b.V(0, s) = k;
                b.V(1, s) = -k;
            }
            ASSERT_TRUE(r.Append(d, b.View()));
        }
        ASSERT_TRUE(r.Stop("done"));
    }
};

TEST_F(FileWindowTest, WalksARecordingBlockByBlock) {
    Make(false);
    // With no acquisition there is nothing to follow.
    EXPECT_FALSE(w->chkFollow->isVisible());
    w->SetFileChooser([&](bool save) {
        EXPECT_FALSE(save);
        return QString::fromStdString(csv);
    });
    w->cmdOpen->click();
    ASSERT_NE(w->File(), nullptr);
    ASSERT_NE(w->Shown(), nullptr);
    EXPECT_EQ(w->Shown()->number, 0);
    EXPECT_FALSE(w->cmdPrevious->isEnabled());
    // The place counts the blocks the file holds, 3, while the numbers run to 3 because the lost
    // one keeps its number.
    EXPECT_TRUE(w->lblSource->text().contains("block 0 (1 of 3 in the file)"))
        << w->lblSource->text().toStdString();
    EXPECT_TRUE(w->lblNotes->text().contains("lost 1 block")) << w->lblNotes->text().toStdString();

    w->cmdNext->click();
    EXPECT_EQ(w->Shown()->number, 2);
    // After the lost block 1: samples 100 to 149 at 10 kHz.
    ExpectSpan(Plot().TimeView(), 100.0 / 10000.0, 149.0 / 10000.0);
    EXPECT_EQ(w->tblEntries->item(0, TraceViewerWindow::AverageColumn)->text(), "2.00000 V");

    w->txtBlock->setText("3");
    w->cmdGo->click();
    EXPECT_EQ(w->Shown()->number, 3);
    EXPECT_FALSE(w->cmdNext->isEnabled());
    // Page Up goes to the window itself and steps back like the Previous button.
    QTest::keyClick(w, Qt::Key_PageUp);
    EXPECT_EQ(w->Shown()->number, 2);

    // Covers a lost number, one past the end, a word, a negative number, and one too large for 64
    // bits, which is refused like text instead of wrapping round to some block.
    const struct {
        const char* typed;
        const char* said;
    } refusals[] = {
        {"1", "Block 1 was lost during the recording: data overrun."},
        {"9", "The file holds no block 9; its blocks are 0 to 3."},
        {"two", "Block: type a block number, a whole number from 0."},
        {"-1", "Block: type a block number, a whole number from 0."},
        {"99999999999999999999", "Block: type a block number, a whole number from 0."},
    };
    for (const auto& r : refusals) {
        // Emptied on each round, so that the size check shows exactly one message per refusal. The
        // block shown must stay 2 throughout.
        messages.clear();
        w->txtBlock->setText(QString::fromLatin1(r.typed));
        w->cmdGo->click();
        ASSERT_EQ(messages.size(), 1u) << r.typed;
        EXPECT_EQ(messages[0], QString::fromLatin1(r.said));
        EXPECT_EQ(w->Shown()->number, 2);
    }
}

TEST_F(FileWindowTest, AFileThatIsNotSuchACsvIsRefusedAndTheViewStays) {
    Make(false);
    ASSERT_TRUE(w->OpenFile(QString::fromStdString(csv)));
    const std::string other = dir / "notes.csv";
    ExportTest::WriteAll(other, "Dear operator,\n");
    EXPECT_FALSE(w->OpenFile(QString::fromStdString(other)));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_TRUE(messages[0].contains("is not a CSV written by Export or Record to CSV"))
        << messages[0].toStdString();
    // The file opened before stays open along with its block; a refusal must not close it.
    EXPECT_EQ(w->File()->Index().csvPath, csv);
    EXPECT_EQ(w->Shown()->number, 0);
}

TEST_F(FileWindowTest, ALongReadShowsItsProgressAfterASecondAndCanBeCancelled) {
    Make(false);
    // Every look at the clock is 2 s later: the first read of the file passes a second.
    auto t = std::make_shared<std::chrono::nanoseconds>(0);
    // The lambda advances the shared time and returns a copy of it: 2 s, 4 s, 6 s and so on. The
    // shared pointer keeps the time alive as long as the window holds the clock.
    w->SetClock([t] { return *t += std::chrono::seconds(2); });
    int shown = 0;
    // The handler runs inside OpenFile, while the read is going on, so the cancel takes effect
    // before OpenFile returns.
    QObject::connect(w, &TraceViewerWindow::ProgressShown, w, [&](QProgressDialog* d) {
        ++shown;
        EXPECT_EQ(d->labelText(),
                  QStringLiteral("Reading %1\u2026").arg(QString::fromStdString(csv)));
        d->cancel();
    });
    EXPECT_FALSE(w->OpenFile(QString::fromStdString(csv)));
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(w->File(), nullptr);
    EXPECT_TRUE(messages.empty());  // a cancel is no refusal
    EXPECT_TRUE(w->lblNotes->text().contains("cancelled")) << w->lblNotes->text().toStdString();
    // The window must be usable again after a cancelled read.
    EXPECT_TRUE(w->isEnabled());
}

TEST_F(FileWindowTest, ClosedDuringARead) {
    Make(false);
    auto t = std::make_shared<std::chrono::nanoseconds>(0);
    w->SetClock([t] { return *t += std::chrono::seconds(2); });
    QObject::connect(w, &TraceViewerWindow::ProgressShown, w,
                     [&](QProgressDialog*) { w->close(); });
    // The read ends first, cancelled; the window goes after it.
    EXPECT_FALSE(w->OpenFile(QString::fromStdString(csv)));
    // The window was closed from inside its own OpenFile, so deleting it there would destroy an
    // object whose method is still running. It must outlive the call.
    ASSERT_FALSE(w.isNull());
    QCoreApplication::processEvents();
    // Outside a running event loop, processEvents leaves deferred deletes waiting, so they are
    // sent explicitly.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(w.isNull());
}

TEST_F(FileWindowTest, AReadWithinASecondShowsNoProgress) {
    Make(false);
    auto t = std::make_shared<std::chrono::nanoseconds>(0);
    // Three looks at the clock after the first come to 900 ms; a fourth would reach 1200 ms and
    // pass the second. The small file must be read within that many looks.
    w->SetClock([t] { return *t += std::chrono::milliseconds(300); });
    int shown = 0;
    QObject::connect(w, &TraceViewerWindow::ProgressShown, w, [&](QProgressDialog*) { ++shown; });
    EXPECT_TRUE(w->OpenFile(QString::fromStdString(csv)));
    EXPECT_EQ(shown, 0);
}

}  // namespace
