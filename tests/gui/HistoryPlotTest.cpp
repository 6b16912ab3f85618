// The history plot: values over time inside its area, limits where their values lie, drawn in
// the limits' colour, and a message when there is nothing to draw.
#include <gtest/gtest.h>

#include <QImage>

#include "gui/HistoryPlot.h"

namespace {

using VantrelGUIInterface::HistoryPlot;
using VantrelGUIInterface::HistoryPoint;

int CountColour(const QImage& image, int y, const QColor& colour) {
    int n = 0;
    for (int x = 0; x < image.width(); ++x) {
        if (QColor(image.pixel(x, y)) == colour) {
            ++n;
        }
    }
    return n;
}

TEST(HistoryPlotTest, PlacesValuesAndLimitsInItsArea) {
    HistoryPlot plot;
    plot.resize(400, 200);
    const double day = 86400.0;
    plot.SetPoints({{0.0, 1.0, 0.0, 10.0, true},
                    {day, 12.0, 0.0, 10.0, false},
                    {2 * day, std::nullopt, 0.0, 10.0, false},
                    {3 * day, 5.0, 0.0, 10.0, true}},
                   QStringLiteral("V"));
    const QRectF area = plot.PlotArea();
    // Every value and limit lies inside the area, with room above and below.
    for (const double v : {0.0, 1.0, 5.0, 10.0, 12.0}) {
        EXPECT_GT(plot.YOf(v), area.top()) << v;
        EXPECT_LT(plot.YOf(v), area.bottom()) << v;
    }
    EXPECT_LT(plot.YOf(12.0), plot.YOf(10.0));
    EXPECT_LT(plot.XOf(0.0), plot.XOf(day));
    EXPECT_GT(plot.XOf(0.0), area.left());
    EXPECT_LT(plot.XOf(3 * day), area.right());

    // The limit lines are drawn on their rows, across the plot (dashed: a good part of it).
    const QImage image = plot.grab().toImage();
    for (const double limit : {0.0, 10.0}) {
        const int y = static_cast<int>(std::lround(plot.YOf(limit) - 0.5));
        int best = 0;
        for (int dy = -1; dy <= 1; ++dy) {
            best = std::max(best, CountColour(image, y + dy, HistoryPlot::LimitColour()));
        }
        EXPECT_GT(best, static_cast<int>(area.width() / 4)) << limit;
    }
}

TEST(HistoryPlotTest, AFlatSeriesAndASingleRunStillHaveARange) {
    HistoryPlot plot;
    plot.resize(300, 150);
    plot.SetPoints({{100.0, 3.0, std::nullopt, std::nullopt, true}}, {});
    EXPECT_LT(plot.Low(), 3.0);
    EXPECT_GT(plot.High(), 3.0);
    EXPECT_DOUBLE_EQ(plot.XOf(100.0), plot.PlotArea().center().x());
    plot.Clear(QStringLiteral("No runs shown."));
    EXPECT_TRUE(plot.Points().empty());
    EXPECT_EQ(plot.Message(), QStringLiteral("No runs shown."));
    plot.grab();  // paints without points
}

}  // namespace
