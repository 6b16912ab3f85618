// The Spectrum window: opened from the context menus and Ctrl+F, one instance, following each
// block on the simulated board, closed with the acquisition window.
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QTest>
#include <cmath>
#include <functional>

#include "analysis/RealFft.h"
#include "forms/SpectrumForm.h"
#include "gui/SpectrumPlot.h"
#include "tests/forms/FormFixture.h"

using namespace FormTest;
using Forms::SpectrumForm;
using TestSupport::ProgramEnded;

namespace {

void RunDeferredDeletes() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

struct SpectrumFormTest : FormFixture {
    void Acquire() {
        form->cmdAcquire_Click();
        pump.RunUntilIdle();
    }
    QString Value(SpectrumForm::Figure f) const {
        return form->SpectrumWindow()->lblValue[static_cast<std::size_t>(f)]->text();
    }
    double Number(SpectrumForm::Figure f) const {
        bool ok = false;
        const double v = Value(f).toDouble(&ok);
        EXPECT_TRUE(ok) << Value(f).toStdString();
        return v;
    }
    // Right-clicks `w` and chooses "Spectrum…" from the menu that pops up.
    void ChooseSpectrumFromMenuOf(QWidget* w) {
        QContextMenuEvent click(QContextMenuEvent::Mouse, QPoint(5, 5),
                                w->mapToGlobal(QPoint(5, 5)));
        QApplication::sendEvent(w, &click);
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(menu, nullptr);
        QAction* spectrum = nullptr;
        for (QAction* a : menu->actions()) {
            if (a->text() == QStringLiteral("Spectrum\u2026")) {
                spectrum = a;
            }
        }
        ASSERT_NE(spectrum, nullptr);
        spectrum->trigger();
        menu->close();
    }
};

}  // namespace

TEST_F(SpectrumFormTest, OpensOnceFromTheScopeTheListAndCtrlF) {
    Start();
    form->show();
    QApplication::setActiveWindow(form.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    using Open = std::function<void()>;
    const std::pair<const char*, Open> opens[] = {
        {"scope's menu", [&] { ChooseSpectrumFromMenuOf(form->pictureCRT); }},
        {"list's menu", [&] { ChooseSpectrumFromMenuOf(form->List2->viewport()); }},
        {"Ctrl+F",
         [&] {
             // A closed popup or window leaves no focus window on the offscreen platform.
             form->windowHandle()->requestActivate();
             ASSERT_TRUE(QTest::qWaitForWindowActive(form->windowHandle()));
             QTest::keyClick(form->windowHandle(), Qt::Key_F, Qt::ControlModifier);
         }},
    };
    for (const auto& [how, open] : opens) {
        SCOPED_TRACE(how);
        EXPECT_EQ(form->SpectrumWindow(), nullptr);
        open();
        SpectrumForm* first = form->SpectrumWindow();
        ASSERT_NE(first, nullptr);
        EXPECT_TRUE(first->isVisible());
        EXPECT_EQ(first->parentWidget(), nullptr);
        EXPECT_EQ(first->windowTitle(), "Spectrum");
        EXPECT_EQ(first->cboWindow->currentText(), "Blackman-Harris (4-term)");
        first->cboWindow->setCurrentIndex(2);

        // Asked again: the same window, as it was.
        form->mnuSpectrum_Click();
        EXPECT_EQ(form->SpectrumWindow(), first);
        EXPECT_EQ(first->cboWindow->currentIndex(), 2);

        const QPointer<SpectrumForm> old(first);
        first->cmdClose->click();
        EXPECT_FALSE(old->isVisible());
        RunDeferredDeletes();
        EXPECT_TRUE(old.isNull());
    }
    EXPECT_EQ(form->MenuAction(QStringLiteral("spectrum"))->shortcut(),
              QKeySequence(Qt::CTRL | Qt::Key_F));
}

TEST_F(SpectrumFormTest, BeforeAnyBlockItSaysSoAndShowsNoFigures) {
    Start();
    form->mnuSpectrum_Click();
    SpectrumForm* w = form->SpectrumWindow();
    ASSERT_NE(w, nullptr);
    for (QLabel* v : w->lblValue) {
        EXPECT_EQ(v->text(), QString::fromUtf8("\u2014"));
    }
    EXPECT_TRUE(w->lblWhy->text().contains("no block")) << w->lblWhy->text().toStdString();
    EXPECT_FALSE(w->plotSpectrum->Message().isEmpty());
    EXPECT_EQ(w->lblToneBins->text(), "9 bins per tone and at DC");
}

// Channel 0's 1 kHz sine at the defaults; then channel 2's 250 Hz triangle, whose odd
// harmonics have 1/9, 1/25, 1/49 and 1/81 of its amplitude.
TEST_F(SpectrumFormTest, FollowsEachBlockAndTheChosenEntry) {
    Start();
    Type(form->Text2, "4000");  // 25 Hz bins: both tones coherent at 100000 samples/s
    Acquire();
    form->mnuSpectrum_Click();  // opened after the block: shows it at once
    SpectrumForm* w = form->SpectrumWindow();
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(w->cboEntry->count(), 1);
    EXPECT_EQ(w->cboEntry->itemText(0), "1: channel 0, \u00b110 V");
    EXPECT_NEAR(Number(SpectrumForm::FundamentalHz), 1000.0, 0.01);
    EXPECT_NEAR(Number(SpectrumForm::FundamentalDbfs), -6.02, 0.01);
    EXPECT_NEAR(Number(SpectrumForm::FundamentalVrms), 5.0 / std::sqrt(2.0), 1e-3);
    EXPECT_GT(Number(SpectrumForm::Snr), 80.0);
    EXPECT_EQ(w->plotSpectrum->Marks().size(), 9u);
    EXPECT_NEAR(w->plotSpectrum->BandHz(), 50000.0, 1e-6);
    EXPECT_TRUE(w->lblBand->text().contains("2001 bins of 25 Hz"))
        << w->lblBand->text().toStdString();

    AddEntry("2", "0", "-1");
    const SignalAnalysis::SpectrumResult* before = w->Shown();
    Acquire();
    ASSERT_EQ(w->cboEntry->count(), 2);
    EXPECT_EQ(w->cboEntry->currentIndex(), 0);  // the choice stays
    EXPECT_NEAR(Number(SpectrumForm::FundamentalHz), 1000.0, 0.01);
    EXPECT_EQ(w->Shown(), before);  // the one analyzer's result, refreshed
    w->cboEntry->setCurrentIndex(1);
    EXPECT_NEAR(Number(SpectrumForm::FundamentalHz), 250.0, 0.01);
    const double thd = 10.0 * std::log10(std::pow(9.0, -2) + std::pow(25.0, -2) +
                                         std::pow(49.0, -2) + std::pow(81.0, -2));
    EXPECT_NEAR(Number(SpectrumForm::Thd), thd, 0.2);
    EXPECT_NEAR(Number(SpectrumForm::Sfdr), 20.0 * std::log10(9.0), 0.2);
    EXPECT_NEAR(Number(SpectrumForm::WorstSpurHz), 750.0, 0.01);
    EXPECT_EQ(w->lblUnit[SpectrumForm::WorstSpurHz]->text(), "Hz (3rd harmonic)");

    // Another window function gives the same figures of a coherent tone.
    w->cboWindow->setCurrentIndex(2);
    EXPECT_EQ(w->lblToneBins->text(), "3 bins per tone and at DC");
    EXPECT_NEAR(Number(SpectrumForm::Thd), thd, 0.2);

    // A new block follows, with the choices kept.
    Acquire();
    EXPECT_EQ(w->cboEntry->currentIndex(), 1);
    EXPECT_EQ(w->cboWindow->currentIndex(), 2);
    EXPECT_NEAR(Number(SpectrumForm::FundamentalHz), 250.0, 0.01);
}

TEST_F(SpectrumFormTest, AShortBlockOrAListChangedSinceGivesNoFiguresAndWhy) {
    Start();
    form->mnuSpectrum_Click();
    SpectrumForm* w = form->SpectrumWindow();
    Type(form->Text2, "10");
    Acquire();
    EXPECT_EQ(Value(SpectrumForm::Snr), QString::fromUtf8("\u2014"));
    EXPECT_TRUE(w->lblWhy->text().contains("block too short: 10 samples"))
        << w->lblWhy->text().toStdString();

    // Channel 5 is DC at -3 V: no tone.
    Type(form->Text2, "5000");
    form->Command5_Click();  // Clear
    AddEntry("5", "0", "-1");
    Acquire();
    EXPECT_EQ(Value(SpectrumForm::Snr), QString::fromUtf8("\u2014"));
    EXPECT_TRUE(w->lblWhy->text().contains("no tone")) << w->lblWhy->text().toStdString();
    EXPECT_TRUE(w->plotSpectrum->Marks().empty());

    // An edit of the list leaves the block the scope shows, and the Spectrum shows it too.
    AddEntry("0", "0", "-1");
    w->cboWindow_Click();
    EXPECT_EQ(w->cboEntry->count(), 1);
    EXPECT_TRUE(w->lblWhy->text().contains("no tone")) << w->lblWhy->text().toStdString();
}

TEST_F(SpectrumFormTest, ClosesWithTheAcquisitionWindow) {
    Start();
    form->mnuSpectrum_Click();
    QPointer<SpectrumForm> w(form->SpectrumWindow());
    ASSERT_TRUE(w);
    EXPECT_THROW(form->cmdExit_Click(), ProgramEnded);
    ASSERT_TRUE(w);
    EXPECT_FALSE(w->isVisible());

    form.reset();
    driver.reset();
    Start();
    form->mnuSpectrum_Click();
    w = form->SpectrumWindow();
    form.reset();
    EXPECT_TRUE(w.isNull());
}

TEST(SpectrumRanges, AFullScaleSineIsHalfTheRangesSpan) {
    struct Case {
        float gain;
        double peak;
    };
    const Case cases[] = {
        {-1.0f, 10.0}, {-2.0f, 5.0},  {-4.0f, 2.5}, {-8.0f, 1.25}, {1.0f, 5.0}, {2.0f, 2.5},
        {4.0f, 1.25},  {8.0f, 0.625}, {0.0f, 0.0},  {0.5f, 0.0},   {3.0f, 0.0}, {-16.0f, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.gain);
        EXPECT_DOUBLE_EQ(Forms::FullScalePeak(c.gain), c.peak);
    }
}
