// The spectrum plot: a column shows its largest bin, the dB axis fits the spectrum, and the
// marks stand where their frequencies are.
#include <gtest/gtest.h>

#include <QImage>
#include <cmath>
#include <set>
#include <vector>

#include "gui/SpectrumPlot.h"

using namespace VantrelGUIInterface;

// Puts a single raised bin into a flat floor and looks for it in the column where its position
// falls. The sizes cover many bins to a column, one to one, and fewer bins than columns.
TEST(SpectrumPlot, AColumnShowsTheLargestOfItsBins) {
    struct Case {
        std::size_t bins;
        int columns;
    };
    for (const Case c : {Case{10001, 500}, Case{500, 500}, Case{64, 500}, Case{2, 3}}) {
        SCOPED_TRACE(std::to_string(c.bins) + " bins, " + std::to_string(c.columns) + " columns");
        std::vector<double> dbfs(c.bins, -140.0);
        // Integer division: 10001 bins put the spur at 3333, while 2 bins put it at 0, the very
        // first bin.
        const std::size_t spur = c.bins / 3;
        dbfs[spur] = -20.0;
        const std::vector<double> columns = SpectrumColumns(dbfs, c.columns);
        ASSERT_EQ(columns.size(), static_cast<std::size_t>(c.columns));
        // The first bin belongs to the first column and the last bin to the last column, hence the
        // - 1 on both sides. Bin 3333 of 10001 lies at 0.3333, and 0.3333 * 499 = 166.3 gives
        // column 166.
        const double where = static_cast<double>(spur) / static_cast<double>(c.bins - 1);
        const auto column = static_cast<std::size_t>(std::lround(where * (c.columns - 1)));
        EXPECT_EQ(columns[column], -20.0);
        // Elsewhere the floor; with fewer bins than columns, a gap repeats the column before.
        int raised = 0;
        for (double v : columns) {
            raised += v > -140.0 ? 1 : 0;
        }
        EXPECT_GE(raised, 1);
        // The limit on repeats follows from the columns per bin: 64 bins on 500 columns allow 500
        // / 64 + 1 = 8 raised columns, 10001 bins allow just one.
        EXPECT_LE(raised, std::max(1, c.columns / static_cast<int>(c.bins) + 1));
    }
    // Without bins the result is empty, whatever number of columns is asked for.
    EXPECT_TRUE(SpectrumColumns({}, 100).empty());
}

TEST(SpectrumPlot, TheAxisRunsFromFullScaleToTwentyDbBelowTheLowestColumn) {
    struct Case {
        std::vector<double> columns;
        double top;
        double bottom;
    };
    // The bottom is 20 dB below the lowest column, taken down to a multiple of 20: -121 gives -141
    // and so -160. It stops at -360, as the -900 row shows. The top stays at 0 for columns at or
    // below 0, and a 5 dB peak raises it to 20.
    const Case cases[] = {
        {{-3.0, -120.0}, 0.0, -140.0}, {{-6.0, -121.0}, 0.0, -160.0},
        {{5.0, -50.0}, 20.0, -80.0},   {{0.0, -10.0}, 0.0, -40.0},
        {{-1.0, -900.0}, 0.0, -360.0}, {{-200.0, -200.0}, 0.0, -220.0},
    };
    for (const Case& c : cases) {
        const DbAxis axis = SpectrumAxis(c.columns);
        EXPECT_EQ(axis.top, c.top);
        EXPECT_EQ(axis.bottom, c.bottom);
    }
}

TEST(SpectrumPlot, MarksStandAtTheirFrequencies) {
    SpectrumPlot plot;
    // The plot area depends on the widget's size, so this comes before any position is read.
    plot.resize(640, 320);
    // 2501 bins of 20 Hz end at 2500 * 20 = 50000 Hz, the band checked below.
    std::vector<double> dbfs(2501, -120.0);
    dbfs[50] = -6.0;     // 1 kHz with 20 Hz bins
    dbfs[1500] = -70.0;  // 30 kHz
    plot.SetSpectrum(dbfs, 20.0, {{1000.0, -6.0, "1"}, {30000.0, -70.0, "2"}});
    EXPECT_DOUBLE_EQ(plot.BandHz(), 50000.0);
    const QRect area = plot.PlotArea();
    EXPECT_DOUBLE_EQ(plot.XOfHz(0.0), area.left());
    // Positions are pixel indices, so the end of the band lies on the last column inside the area,
    // at left + width - 1.
    EXPECT_DOUBLE_EQ(plot.XOfHz(50000.0), area.left() + area.width() - 1);
    EXPECT_DOUBLE_EQ(plot.YOfDb(0.0), area.top());
    // The floor of -120 dB puts the bottom of the axis at -140, on the last row of the area.
    EXPECT_DOUBLE_EQ(plot.YOfDb(-140.0), area.top() + area.height() - 1);

    // grab() renders the widget without it being shown.
    const QImage image = plot.grab().toImage();
    // Searches the pixel column from the value's own height up to 10 pixels above it, where the
    // mark stands. The colour must match exactly, so a blended edge pixel does not count.
    auto markColourNear = [&](double hz, double db, QColor colour) {
        const int x = static_cast<int>(std::lround(plot.XOfHz(hz)));
        const int y = static_cast<int>(std::lround(plot.YOfDb(db)));
        for (int dy = -10; dy <= 0; ++dy) {
            if (image.pixelColor(x, y + dy) == colour) {
                return true;
            }
        }
        return false;
    };
    EXPECT_TRUE(markColourNear(1000.0, -6.0, QColor(200, 0, 0)));
    EXPECT_TRUE(markColourNear(30000.0, -70.0, QColor(0, 130, 0)));
    // A place without a mark must not show the mark colour; otherwise the two checks before it
    // would prove little.
    EXPECT_FALSE(markColourNear(20000.0, -120.0, QColor(0, 130, 0)));

    plot.Clear("no block");
    EXPECT_TRUE(plot.Marks().empty());
    EXPECT_EQ(plot.Message(), "no block");
}

// Axis labels, the unit and the marks' labels never overlap and stay inside the widget: also
// where the harmonics crowd next to the fundamental (1 kHz in a 500 kHz band) or fold onto it
// and onto each other (a tenth of the rate), at the smallest size and with a larger font.
TEST(SpectrumPlot, NoTextOverlapsAnother) {
    struct Spectrum {
        const char* what;
        double binHz;
        std::size_t bins;
        double fundamentalHz;
        // Each row's bins reach exactly half of this: 2500 * 20 Hz = 50000 Hz for a rate of
        // 100000.
        double rate;
    };
    const Spectrum spectra[] = {
        {"1 kHz at 1 MHz", 10.0, 50001, 1000.0, 1e6},
        {"10 kHz at 100 kHz", 20.0, 2501, 10000.0, 1e5},
        {"1 kHz at 100 kHz", 20.0, 2501, 1000.0, 1e5},
    };
    for (const Spectrum& s : spectra) {
        std::vector<double> dbfs(s.bins, -125.0);
        std::vector<SpectrumMark> marks;
        for (int order = 1; order <= 9; ++order) {
            // Folded into 0 .. rate / 2.
            double hz = std::fmod(order * s.fundamentalHz, s.rate);
            // For 10 kHz at a rate of 100 kHz, order 9 is at 90 kHz and folds to 10 kHz, right
            // onto the fundamental; order 5 at 50 kHz is exactly half the rate and stays.
            hz = hz > s.rate / 2 ? s.rate - hz : hz;
            const double db = order == 1 ? -6.0 : -110.0 - order;
            // Where orders fold onto one bin, the bin keeps the value written last, while each
            // order still gets a mark of its own.
            dbfs[static_cast<std::size_t>(std::lround(hz / s.binHz))] = db;
            marks.push_back({hz, db, QString::number(order)});
        }
        for (const QSize size : {QSize(240, 140), QSize(640, 320)}) {
            for (const int pixels : {11, 16}) {
                SCOPED_TRACE(std::string(s.what) + ", " + std::to_string(size.width()) + " x " +
                             std::to_string(size.height()) + ", " + std::to_string(pixels) +
                             " px font");
                SpectrumPlot plot;
                QFont font = plot.font();
                font.setPixelSize(pixels);
                plot.setFont(font);
                plot.resize(size);
                plot.SetSpectrum(dbfs, s.binHz, marks);
                const std::vector<PlotText> texts = plot.Texts();
                ASSERT_FALSE(texts.empty());
                bool unit = false;
                bool zeroHz = false;
                bool fundamental = false;
                for (std::size_t i = 0; i < texts.size(); ++i) {
                    const PlotText& t = texts[i];
                    EXPECT_TRUE(plot.rect().contains(t.box)) << t.text.toStdString();
                    // Looking only at earlier texts compares each pair once and never a text with
                    // itself.
                    for (std::size_t j = 0; j < i; ++j) {
                        EXPECT_FALSE(t.box.intersects(texts[j].box))
                            << "\"" << t.text.toStdString() << "\" meets \""
                            << texts[j].text.toStdString() << "\"";
                    }
                    unit = unit || t.text == "dBFS";
                    zeroHz = zeroHz || t.text == "0 kHz";
                    if (t.text == "1" && t.colour == QColor(200, 0, 0)) {
                        fundamental = true;
                        // Over its mark.
                        const double x = plot.XOfHz(s.fundamentalHz);
                        // The label need not be centred; its box just has to span the x position
                        // of its mark.
                        EXPECT_LE(t.box.left(), x);
                        EXPECT_GE(t.box.left() + t.box.width(), x);
                    }
                }
                EXPECT_TRUE(unit);
                EXPECT_TRUE(zeroHz);
                EXPECT_TRUE(fundamental);
                // No text meets a mark's triangle, and every harmonic is named by a label.
                const std::vector<QRect> triangles = plot.MarkBoxes();
                // Marks that share a label still have a triangle each.
                ASSERT_EQ(triangles.size(), marks.size());
                std::set<int> named;
                for (const PlotText& t : texts) {
                    for (const QRect& triangle : triangles) {
                        EXPECT_FALSE(t.box.intersects(triangle)) << t.text.toStdString();
                    }
                    if (t.colour == QColor(0, 130, 0)) {
                        for (const QString& part : t.text.split(',')) {
                            // Splits at the en dash that joins a range. "2,4–6" yields the part 2,
                            // whose front and back are the same so the loop runs once, and the
                            // part 4–6, which names 4, 5 and 6.
                            const QStringList range = part.split(QChar(0x2013));
                            for (int order = range.front().toInt(); order <= range.back().toInt();
                                 ++order) {
                                named.insert(order);
                            }
                        }
                    }
                }
                // The fundamental is missing here because its label has another colour.
                EXPECT_EQ(named, (std::set<int>{2, 3, 4, 5, 6, 7, 8, 9}));
            }
        }
    }
}

TEST(SpectrumPlot, CrowdedHarmonicsShareOneLabel) {
    struct Case {
        std::vector<int> orders;
        const char* label;
    };
    // Orders are sorted first, and a run of three or more becomes a range, while a run of two
    // stays a list: 2, 3, 5, 6 has two such pairs and no dash.
    const Case cases[] = {
        {{2, 3}, "2,3"},
        {{7, 8, 9}, "7\u20139"},
        {{9, 7, 8}, "7\u20139"},
        {{2, 4, 5, 6}, "2,4\u20136"},
        {{3}, "3"},
        {{2, 3, 5, 6}, "2,3,5,6"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(JoinedLabels(c.orders), QString::fromUtf8(c.label));
    }
}

// The pointer reads the bin its column shows: the largest of the bins that fall into it.
TEST(SpectrumPlot, ThePointerReadsTheBinItsColumnShows) {
    SpectrumPlot plot;
    plot.resize(640, 320);
    // At most 640 columns share 50001 bins, so a column holds dozens of them. Bin 10000 at 10 Hz a
    // bin is 100000 Hz, and it must be the one reported although its neighbours share the column.
    std::vector<double> dbfs(50001, -120.0);
    dbfs[10000] = -3.0;  // among the many bins of one column
    plot.SetSpectrum(dbfs, 10.0, {});
    const int x = static_cast<int>(std::lround(plot.XOfHz(100000.0)));
    EXPECT_EQ(plot.BinAtX(x), 10000);
    // One pixel outside the area on either side gives -1, not the nearest bin.
    EXPECT_EQ(plot.BinAtX(plot.PlotArea().left() - 1), -1);
    EXPECT_EQ(plot.BinAtX(plot.PlotArea().right() + 1), -1);
    // Fewer bins than columns: the nearest.
    plot.SetSpectrum(std::vector<double>(11, -50.0), 100.0, {});
    // All values are equal, so no peak decides: 300 Hz at 100 Hz a bin is bin 3.
    EXPECT_EQ(plot.BinAtX(static_cast<int>(std::lround(plot.XOfHz(300.0)))), 3);
    plot.Clear("none");
    // The same x gave a bin before; after Clear there is none left to report.
    EXPECT_EQ(plot.BinAtX(x), -1);
}
