// The Spectrum window: opened from the context menus and Ctrl+F, one instance, following each
// block on the simulated board, closed with the acquisition window.
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QTemporaryDir>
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

struct SpectrumFormTest : FormFixture {
    QString Value(SpectrumForm::Figure f) const {
        return form->SpectrumWindow()->lblValue[static_cast<std::size_t>(f)]->text();
    }
    double Number(SpectrumForm::Figure f) const {
        bool ok = false;
        const double v = Value(f).toDouble(&ok);
        EXPECT_TRUE(ok) << Value(f).toStdString();
        return v;
    }
    // The Spectrum window of a block at the defaults: channel 0's 1 kHz sine of 5 V on +/-10 V,
    // 5000 samples at 100000 samples/s, so 2501 bins of 20 Hz.
    SpectrumForm* OpenOnTheDefaults() {
        Start();
        Acquire();
        form->mnuSpectrum_Click();
        return form->SpectrumWindow();
    }
    static QString Spaced(QString text) { return text.replace(QChar(0xa0), ' '); }
    // Right-clicks `w` and chooses "Spectrum…" from the menu that pops up.
    static void ChooseSpectrumFromMenuOf(QWidget* w) {
        EXPECT_TRUE(ChooseFromContextMenu(w, QStringLiteral("Spectrum\u2026")));
    }
};

}  // namespace

TEST_F(SpectrumFormTest, OpensOnceFromTheScopeTheListAndCtrlF) {
    Start();
    ASSERT_TRUE(ShowActive(*form));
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
    // Numbers are kept with their units by non-breaking spaces.
    EXPECT_TRUE(w->lblBand->text().replace(QChar(0xa0), ' ').contains("2001 bins of 25 Hz"))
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

TEST_F(SpectrumFormTest, CautionsSayWhatTheFiguresRead) {
    SpectrumForm* w = OpenOnTheDefaults();
    ASSERT_NE(w, nullptr);
    // A clean sine: its harmonics and its worst spur are the noise.
    const QString clean = w->lblCautions->text();
    EXPECT_TRUE(clean.contains("THD reads the noise")) << clean.toStdString();
    EXPECT_TRUE(clean.contains("SFDR reads the noise")) << clean.toStdString();
    EXPECT_FALSE(clean.contains("leaks")) << clean.toStdString();
    ASSERT_NE(w->Shown(), nullptr);
    EXPECT_EQ(w->Shown()->figures.cautions.size(), 2u);

    // 1 kHz at 30,000 samples/s (30,030.03 on the board) is 166.5 bins of 5000: the rectangular
    // window leaks it over the band.
    Type(form->Text1, "30000");
    form->Text1_LostFocus();
    w->cboWindow->setCurrentIndex(2);
    Acquire();
    const QString leaking = w->lblCautions->text();
    EXPECT_TRUE(leaking.contains("leaks out of its 3 bins")) << leaking.toStdString();
    EXPECT_LT(Number(SpectrumForm::Snr), 20.0);

    // No figures, no cautions.
    Type(form->Text2, "10");
    Acquire();
    EXPECT_TRUE(w->lblCautions->text().isEmpty());
}

TEST_F(SpectrumFormTest, TheBinUnderThePointerIsReadOut) {
    SpectrumForm* w = OpenOnTheDefaults();
    ASSERT_NE(w, nullptr);
    VantrelGUIInterface::SpectrumPlot* plot = w->plotSpectrum;
    EXPECT_TRUE(w->lblReadout->text().isEmpty());
    const int y = plot->height() / 2;
    QTest::mouseMove(plot, QPoint(static_cast<int>(std::lround(plot->XOfHz(1000.0))), y));
    EXPECT_EQ(Spaced(w->lblReadout->text()), "1000.000 Hz: -6.02 dBFS (bin 50)");
    // At the band's end the column shows the largest of its last few bins.
    QTest::mouseMove(plot, QPoint(static_cast<int>(std::lround(plot->XOfHz(50000.0))), y));
    const QString end = Spaced(w->lblReadout->text());
    const double binsPerColumn = 2500.0 / (plot->PlotArea().width() - 1);
    EXPECT_GE(end.section(' ', 0, 0).toDouble(), 50000.0 - 20.0 * (binsPerColumn + 1.0))
        << end.toStdString();
    // Over the axis' labels, outside the plot: nothing.
    QTest::mouseMove(plot, QPoint(2, y));
    EXPECT_TRUE(w->lblReadout->text().isEmpty());
    // A new block is read where the pointer stands.
    QTest::mouseMove(plot, QPoint(static_cast<int>(std::lround(plot->XOfHz(1000.0))), y));
    Acquire();
    EXPECT_EQ(Spaced(w->lblReadout->text()), "1000.000 Hz: -6.02 dBFS (bin 50)");
}

TEST_F(SpectrumFormTest, TheContextMenuOpensFromTheMouseAndTheKeyboard) {
    SpectrumForm* w = OpenOnTheDefaults();
    ASSERT_NE(w, nullptr);
    struct Entry {
        const char* name;
        const char* text;
        QKeySequence shortcut;
    };
    const Entry entries[] = {
        {"saveSpectrumPicture", "Save Spectrum Picture\u2026", QKeySequence(Qt::CTRL | Qt::Key_S)},
        {"copySpectrumPicture", "Copy Spectrum Picture",
         QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C)},
        {"copyFigures", "Copy Figures", QKeySequence(Qt::CTRL | Qt::Key_C)},
        {"exportSpectrumCsv", "Export Spectrum as CSV\u2026", QKeySequence(Qt::CTRL | Qt::Key_E)},
    };
    auto expectMenu = [&](const char* how) {
        SCOPED_TRACE(how);
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(menu, nullptr);
        const QList<QAction*> actions = menu->actions();
        ASSERT_EQ(actions.size(), 4);
        for (int i = 0; i < 4; ++i) {
            const Entry& e = entries[i];
            EXPECT_EQ(actions[i]->objectName(), e.name);
            EXPECT_EQ(actions[i]->text(), QString::fromUtf8(e.text));
            EXPECT_EQ(actions[i]->shortcut(), e.shortcut);
            EXPECT_TRUE(actions[i]->isShortcutVisibleInContextMenu());
            EXPECT_TRUE(actions[i]->isEnabled());
        }
        menu->close();
    };
    // The mouse, on the plot and on a figure.
    for (QWidget* where : {static_cast<QWidget*>(w->plotSpectrum),
                           static_cast<QWidget*>(w->lblValue[SpectrumForm::Snr])}) {
        QContextMenuEvent click(QContextMenuEvent::Mouse, QPoint(5, 5),
                                where->mapToGlobal(QPoint(5, 5)));
        QApplication::sendEvent(where, &click);
        expectMenu("right click");
    }
    // The keyboard, with the focus on a box of the window.
    auto activate = [&] {
        // A closed popup leaves no focus window on the offscreen platform.
        w->windowHandle()->requestActivate();
        ASSERT_TRUE(QTest::qWaitForWindowActive(w->windowHandle()));
        w->cboWindow->setFocus();
    };
    activate();
    QTest::keyClick(w->windowHandle(), Qt::Key_F10, Qt::ShiftModifier);
    expectMenu("Shift+F10");
    activate();
    QTest::keyClick(w->windowHandle(), Qt::Key_Menu);
    expectMenu("Menu key");
    activate();
    // A window system's own keyboard menu event, on a label of the window.
    QWidget* label = w->lblName[SpectrumForm::Snr];
    QContextMenuEvent key(QContextMenuEvent::Keyboard, QPoint(0, 0), label->mapToGlobal(QPoint()));
    QApplication::sendEvent(label, &key);
    expectMenu("a context menu event from the keyboard");
}

TEST_F(SpectrumFormTest, CopyFiguresGivesTabSeparatedLinesASpreadsheetTakes) {
    SpectrumForm* w = OpenOnTheDefaults();
    ASSERT_NE(w, nullptr);
    w->MenuAction("copyFigures")->trigger();
    const QString text = QGuiApplication::clipboard()->text();
    ASSERT_TRUE(text.endsWith('\n'));
    const QStringList lines = text.chopped(1).split('\n');
    ASSERT_GE(lines.size(), 1 + 4 + SpectrumForm::FigureCount);
    EXPECT_EQ(lines[0], "Figure\tValue\tUnit");
    for (const QString& line : lines) {
        EXPECT_EQ(line.count('\t'), 2) << line.toStdString();
    }
    EXPECT_TRUE(lines.contains(QStringLiteral("Entry\t1: channel 0, \u00b110 V\t")));
    EXPECT_TRUE(lines.contains(QStringLiteral("Samples\t5000\t")));
    EXPECT_TRUE(lines.contains(QStringLiteral("Rate\t100000\tsamples/s")));
    EXPECT_TRUE(lines.contains(QStringLiteral("Fundamental\t1000.000\tHz")));
    EXPECT_TRUE(lines.contains(QStringLiteral("Amplitude\t-6.02\tdBFS")));
    EXPECT_TRUE(lines.contains(QStringLiteral("Amplitude\t3.53553\tV rms")));
    EXPECT_TRUE(lines.contains("SNR\t" + Value(SpectrumForm::Snr) + "\tdB"));
    EXPECT_TRUE(lines.contains("ENOB\t" + Value(SpectrumForm::Enob) + "\tbits"));
    int cautions = 0;
    for (const QString& line : lines) {
        cautions += line.startsWith("Caution\t") ? 1 : 0;
    }
    EXPECT_EQ(cautions, 2);
}

TEST_F(SpectrumFormTest, ExportSpectrumAsCsvWritesEveryBinThroughTheSaveDialog) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    SpectrumForm* w = OpenOnTheDefaults();
    ASSERT_NE(w, nullptr);
    const QString path = dir.filePath("spectrum.csv");
    dialog.answer = path;
    w->MenuAction("exportSpectrumCsv")->trigger();
    EXPECT_EQ(dialog.titleShown, "Export Spectrum as CSV");
    EXPECT_EQ(dialog.defaultExtShown, "csv");
    EXPECT_TRUE(dialog.suggestedShown.startsWith("spectrum_"))
        << dialog.suggestedShown.toStdString();
    EXPECT_TRUE(dialog.suggestedShown.endsWith("_ch0.csv")) << dialog.suggestedShown.toStdString();
    EXPECT_TRUE(host.messages.empty());
    EXPECT_NE(Status().find("spectrum.csv"), std::string::npos) << Status();

    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 1 + 2501);
    EXPECT_EQ(lines[0], "frequency_Hz,level_dBFS");
    for (int k = 0; k < 2501; ++k) {
        const QStringList fields = lines[k + 1].split(',');
        ASSERT_EQ(fields.size(), 2) << lines[k + 1].toStdString();
        EXPECT_DOUBLE_EQ(fields[0].toDouble(), 20.0 * k);
    }
    // The sine's bin: 5 V on +/-10 V.
    EXPECT_NEAR(lines[1 + 50].split(',')[1].toDouble(), 20.0 * std::log10(0.5), 0.001);

    // Cancelled: nothing written, nothing said.
    QFile::remove(path);
    dialog.answer.reset();
    w->mnuExportSpectrumCsv_Click();
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_TRUE(host.messages.empty());

    // A folder that is not there: the reason, and no file.
    dialog.answer = dir.filePath("missing/spectrum.csv");
    w->mnuExportSpectrumCsv_Click();
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_NE(host.messages[0].text.find("could not be exported"), std::string::npos)
        << host.messages[0].text;
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).size(), 0);
}

TEST_F(SpectrumFormTest, TheSpectrumPictureIsThePlotWithACaption) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    SpectrumForm* w = OpenOnTheDefaults();
    ASSERT_NE(w, nullptr);
    const QString path = dir.filePath("spectrum.png");
    dialog.answer = path;
    w->MenuAction("saveSpectrumPicture")->trigger();
    EXPECT_EQ(dialog.titleShown, "Save Spectrum Picture");
    EXPECT_TRUE(dialog.suggestedShown.endsWith("_ch0.png")) << dialog.suggestedShown.toStdString();
    EXPECT_TRUE(host.messages.empty());
    QImage saved(path);
    ASSERT_FALSE(saved.isNull());
    const qreal dpr = w->plotSpectrum->devicePixelRatioF();
    EXPECT_EQ(saved.width(), static_cast<int>(std::lround(w->plotSpectrum->width() * dpr)));
    // Under the plot, a caption of at least three lines: block, figures, cautions.
    EXPECT_GE(saved.height(),
              static_cast<int>(
                  std::lround((w->plotSpectrum->height() + 3 * w->fontMetrics().height()) * dpr)));

    w->MenuAction("copySpectrumPicture")->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->image().size(), saved.size());
}

// The worst spur's unit grows to "Hz (3rd harmonic)" on channel 2's triangle and is "Hz" on
// channel 5's DC level, which has no figures: the plot keeps its width; and the bin-count line
// stays one line at the window's smallest width.
TEST_F(SpectrumFormTest, ThePlotKeepsItsWidthAndTheBandLineItsLine) {
    Start();
    Type(form->Text2, "4000");
    AddEntry("2", "0", "-1");
    AddEntry("5", "0", "-1");
    Acquire();
    form->mnuSpectrum_Click();
    SpectrumForm* w = form->SpectrumWindow();
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(w->cboEntry->count(), 3);
    for (const QSize size : {w->size(), w->minimumSizeHint()}) {
        SCOPED_TRACE(std::to_string(size.width()) + " wide");
        w->resize(size);
        std::vector<int> widths;
        for (int entry : {2, 1, 0}) {
            w->cboEntry->setCurrentIndex(entry);
            QApplication::processEvents();
            widths.push_back(w->plotSpectrum->width());
            EXPECT_LT(w->lblBand->height(), 2 * w->lblBand->fontMetrics().lineSpacing());
            if (entry == 2) {
                EXPECT_EQ(w->lblUnit[SpectrumForm::WorstSpurHz]->text(), "Hz");
            } else if (entry == 1) {
                EXPECT_EQ(w->lblUnit[SpectrumForm::WorstSpurHz]->text(), "Hz (3rd harmonic)");
            }
        }
        EXPECT_EQ(widths[1], widths[0]);
        EXPECT_EQ(widths[2], widths[0]);
    }
}
