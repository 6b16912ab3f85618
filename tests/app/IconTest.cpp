// The committed hicolor pictures: each is the size its folder names, on a transparent ground.
#include <gtest/gtest.h>

#include <QImage>

namespace {

class IconTest : public ::testing::TestWithParam<int> {};

TEST_P(IconTest, IsTheSizeItsFolderNamesWithTransparentCorners) {
    const int size = GetParam();
    const QString path =
        QStringLiteral(NULBASE_ICONS "/hicolor/%1x%1/apps/io.github.nulbase.Nulbase.png").arg(size);
    const QImage image(path);
    ASSERT_FALSE(image.isNull()) << path.toStdString();
    EXPECT_EQ(image.size(), QSize(size, size));
    EXPECT_TRUE(image.hasAlphaChannel());
    EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0);
    EXPECT_EQ(qAlpha(image.pixel(size - 1, 0)), 0);
    // Something is drawn: the board covers the middle.
    EXPECT_EQ(qAlpha(image.pixel(size / 2, size / 2)), 255);
}

INSTANTIATE_TEST_SUITE_P(Hicolor, IconTest, ::testing::Values(16, 32, 48, 64, 128, 256));

}  // namespace
