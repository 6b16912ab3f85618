// Reading the scope as the operator does: the pointer readout's times, the labels and the
// trace after a rescale, and the scope's picture with its labels and caption.
#include <gmock/gmock.h>

#include <QApplication>
#include <QDateTime>
#include <QTest>
#include <QWindow>
#include <functional>

#include "gui/ScopePlot.h"
#include "tests/forms/FormFixture.h"

using namespace FormTest;
using ::testing::HasSubstr;

namespace {

struct ScopeReading : FormFixture {
    void Show() { ASSERT_TRUE(ShowActive(*form)); }

    // The block the scope shows drawn afresh by the scope's routines at +/-range over `sweep`
    // seconds, on a picture box like the scope.
    QImage DrawnAt(float sweep, float range) const {
        VantrelGUIInterface::PictureBox reference;
        reference.resize(form->pictureCRT->size());
        reference.SetForeColor(QColor(255, 0, 0));
        reference.SetBackColor(QColor(192, 255, 255));
        VantrelGUIInterface::SetupScopeScale(reference, sweep, 2.0f * range, 0, 0);
        const Forms::ShownBlock& shown = form->Shown();
        // Acquire moves the shown block out of the window's arrays, which it clears.
        const VantrelLibrary::VoltsArray& volts =
            shown.inWindowArrays ? form->VoltsData : shown.volts;
        VantrelGUIInterface::PlotTraces(reference, shown.channels, shown.samples, shown.frequency,
                                        {volts.Channels(), volts.Samples(), volts.Data().data()});
        return reference.Image().copy();
    }

    // The readout's line of the first channel.
    std::string FirstChannelLine(QPointF at) {
        const QStringList lines = form->ScopeReadoutText(at).split(QLatin1Char('\n'));
        return lines.size() > 1 ? lines[1].toStdString() : std::string();
    }
};

}  // namespace

// The scope draws sample j at a running single-precision sum of 1 / rate; the readout picks the
// sample drawn nearest the pointer and gives the time the board took it at, j / rate, as the
// CSV does, and says where it was drawn when that is a pixel or more away.
TEST_F(ScopeReading, TheReadoutGivesTheSamplesTrueTime) {
    Start();
    // The defaults, 5000 samples at 100000 per second: the middle of the scope is sample 2500,
    // drawn at 0.02500024 s, a thousandth of a pixel from 0.025 s.
    form->cmdAcquire_Click();
    pump.RunUntilIdle();
    const QSize size = form->pictureCRT->size();
    ASSERT_EQ(size.width() % 2, 1);  // the middle pixel's centre is the middle of the sweep
    EXPECT_THAT(FirstChannelLine(QPointF(size.width() / 2, 10)),
                ::testing::StartsWith("ch0: sample 2500 at 0.025 s: "));

    // 10,000,000 samples: the running sum has fallen 6.3 s behind by the last sample.
    Acquire("10000000", "100000");
    EXPECT_THAT(FirstChannelLine(QPointF(size.width() - 1, 10)),
                ::testing::StartsWith("ch0: sample 9999999 at 99.99999 s (drawn at 93.66508 s): "));
}

TEST_F(ScopeReading, OnTheExternalClockTheReadoutSaysTheTimeIsNotKnown) {
    Start();
    form->Check4->setCheckState(Qt::Checked);
    Acquire("100", "1000");
    // The middle of the 0.1 s sweep: sample 50, drawn at its running sum.
    const std::string line = FirstChannelLine(QPointF(form->pictureCRT->width() / 2, 10));
    EXPECT_THAT(line, ::testing::StartsWith(
                          "ch0: sample 50, time not known on the external clock (drawn at "));
    EXPECT_THAT(line, HasSubstr(" s): "));
}

// After every rescale the block shown is drawn again in the new scale, and the bottom label
// follows the range box, however the rescale came about.
TEST_F(ScopeReading, TheLabelsAndTheTraceStayInStepAtEveryRescale) {
    struct Case {
        const char* what;
        const char* typed;
        std::function<void(ScopeReading&)> rescale;
        const char* bottom;
        float range;
    };
    const Case cases[] = {
        {"Enter in the range box (Acquire)", "5",
         [](ScopeReading& t) { QTest::keyClick(t.form->windowHandle(), Qt::Key_Return); }, "-5",
         5.0f},
        {"Tab out of the range box", "2",
         [](ScopeReading& t) { QTest::keyClick(t.form->windowHandle(), Qt::Key_Tab); }, "-2", 2.0f},
        {"INT clicked with the box still being typed in", "&H10",
         [](ScopeReading& t) { t.form->Option2->click(); }, "-16", 16.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        form.reset();
        Start();
        Show();
        form->cmdAcquire_Click();
        pump.RunUntilIdle();
        ASSERT_EQ(form->pictureCRT->Image(), DrawnAt(0.05f, 10.0f));

        form->Text3->setFocus(Qt::TabFocusReason);
        form->Text3->selectAll();
        QTest::keyClicks(form->Text3, QString::fromLatin1(c.typed));
        c.rescale(*this);
        EXPECT_EQ(form->Label5->text().toStdString(), c.bottom);
        EXPECT_EQ(form->pictureCRT->Image(), DrawnAt(0.05f, c.range));
        // A block that arrives after the rescale is drawn in it too.
        pump.RunUntilIdle();
        form->cmdAcquire_Click();
        pump.RunUntilIdle();
        EXPECT_EQ(form->Label5->text().toStdString(), c.bottom);
        EXPECT_EQ(form->pictureCRT->Image(), DrawnAt(0.05f, c.range));
    }
}

// A new rate redraws the block with its own sample spacing in the new sweep.
TEST_F(ScopeReading, ANewRateRedrawsTheBlockInTheNewSweep) {
    Start();
    Acquire("100", "1000");
    const QImage before = form->pictureCRT->Image().copy();
    Type(form->Text1, "500");
    form->Text1_LostFocus();
    // 100 samples at the new rate span 0.2 s; the block's own 1 ms samples fill half of it.
    VantrelGUIInterface::PictureBox reference;
    reference.resize(form->pictureCRT->size());
    reference.SetForeColor(QColor(255, 0, 0));
    reference.SetBackColor(QColor(192, 255, 255));
    VantrelGUIInterface::SetupScopeScale(reference, 0.2f, 20.0f, 0, 0);
    VantrelGUIInterface::PlotTraces(reference, 1, 100, 1000.0f,
                                    {1, 100, form->VoltsData.Data().data()});
    EXPECT_NE(form->pictureCRT->Image(), before);
    EXPECT_EQ(form->pictureCRT->Image(), reference.Image());
}

// The picture is the scope as it is read: the plot, the range at its top and bottom, the zero
// line's label, the sample labels under it, and a caption with the time span, the rate, the
// entries and the date. Its labels are those of the scale the trace was drawn in.
TEST_F(ScopeReading, ThePictureHasTheScopesLabelsAndACaption) {
    Start();
    form->Command5_Click();
    AddEntry("0", "0", "-1");
    AddEntry("3", "0", "2");
    Acquire("5000", "100000");
    Forms::ComposedScopePicture picture = form->ScopePicture();
    EXPECT_EQ(picture.texts.top, "10");
    EXPECT_EQ(picture.texts.zero, "0");
    EXPECT_EQ(picture.texts.bottom, "-10");
    EXPECT_EQ(picture.texts.first, "0");
    EXPECT_EQ(picture.texts.last, "5000");
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                        form->Shown().description.blockEnded.time_since_epoch())
                        .count();
    EXPECT_EQ(picture.texts.caption.toStdString(),
              "0 to 0.05 s across; 5000 samples per channel at 100000 samples/s; ch0 \u00b110 V, "
              "ch3 0 to 5 V; " +
                  QDateTime::fromMSecsSinceEpoch(ms)
                      .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))
                      .toStdString());
    EXPECT_EQ(picture.image.copy(picture.plot),
              form->pictureCRT->Image().convertToFormat(QImage::Format_RGB32));

    // The texts are drawn: dark pixels left of the plot (the range labels), under it (the
    // sample labels) and in the caption's line.
    const auto darkIn = [&picture](const QRect& area) {
        int n = 0;
        for (int y = area.top(); y <= area.bottom(); ++y) {
            for (int x = area.left(); x <= area.right(); ++x) {
                n += qGray(picture.image.pixel(x, y)) < 96 ? 1 : 0;
            }
        }
        return n;
    };
    const QRect plot = picture.plot;
    EXPECT_GT(darkIn(QRect(0, plot.top() - 5, plot.left(), 15)), 0);         // "10"
    EXPECT_GT(darkIn(QRect(0, plot.center().y() - 7, plot.left(), 15)), 0);  // "0"
    EXPECT_GT(darkIn(QRect(0, plot.bottom() - 7, plot.left(), 15)), 0);      // "-10"
    const int under = plot.bottom() + 1;
    EXPECT_GT(darkIn(QRect(plot.right() - 20, under, 40, picture.caption.top() - under)),
              0);                             // "5000"
    EXPECT_GT(darkIn(picture.caption), 100);  // the caption
    EXPECT_LE(picture.caption.bottom(), picture.image.height() - 1);

    // A range typed but not taken yet is not what the trace was drawn in.
    Type(form->Text3, "2");
    picture = form->ScopePicture();
    EXPECT_EQ(picture.texts.top, "10");
    EXPECT_EQ(picture.texts.bottom, "-10");
    form->Text3_LostFocus();
    picture = form->ScopePicture();
    EXPECT_EQ(picture.texts.top, "2");
    EXPECT_EQ(picture.texts.bottom, "-2");
    EXPECT_EQ(picture.image.copy(picture.plot),
              form->pictureCRT->Image().convertToFormat(QImage::Format_RGB32));
}

TEST_F(ScopeReading, BeforeTheFirstBlockThePictureSaysSo) {
    Start();
    const Forms::ComposedScopePicture picture = form->ScopePicture();
    EXPECT_EQ(picture.texts.top, "10");
    EXPECT_EQ(picture.texts.last, "5000");
    EXPECT_EQ(picture.texts.caption, "0 to 0.05 s across; no block acquired yet");
}

TEST_F(ScopeReading, OnTheExternalClockTheCaptionNamesTheClockInsteadOfARate) {
    Start();
    form->Check4->setCheckState(Qt::Checked);
    Acquire("100", "1000");
    EXPECT_THAT(form->ScopePicture().texts.caption.toStdString(),
                HasSubstr("0 to 0.1 s across; 100 samples per channel on the external pacer clock; "
                          "ch0 \u00b110 V; "));
}
