// main() for the tests of windows on known screens: the offscreen platform with a 1280 x 1024
// screen and a 600 x 480 one beside it (tests/forms/screens.json), at the scale factor the
// build gives.
#include <gtest/gtest.h>

#include <QApplication>
#include <QByteArray>
#include <QSettings>
#include <QTemporaryDir>

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", QByteArray("offscreen:configfile=") + NULBASE_TEST_SCREENS);
    qputenv("QT_SCALE_FACTOR", NULBASE_TEST_SCALE_FACTOR);
    QApplication app(argc, argv);
    // What the program keeps between starts goes to a folder of this run's own.
    QTemporaryDir settings;
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settings.path());
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
