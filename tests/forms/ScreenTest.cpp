// The windows on known screens (tests/forms/screens.json) at the build's scale factor: cut to
// a screen too small for them, tool windows placed beside or in front, every caption and
// number whole.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QRadioButton>
#include <QScreen>
#include <QTemporaryDir>
#include <climits>
#include <functional>
#include <map>

#include "forms/dacform.h"
#include "forms/dioform.h"
#include "gui/FormStyle.h"
#include "gui/NumberLabel.h"
#include "gui/PictureBox.h"
#include "gui/Twips.h"
#include "library/NumberText.h"
#include "tests/forms/FormFixture.h"
#include "tests/forms/ToolWindowFixture.h"

using namespace FormTest;
using VantrelGUIInterface::TwipsToPixels;

namespace {

QScreen* ScreenNamed(const char* name) {
    for (QScreen* s : QGuiApplication::screens()) {
        if (s->name() == QLatin1String(name)) {
            return s;
        }
    }
    return nullptr;
}

struct ScreenTest : FormFixture {
    // The acquisition window's start-up with the window over the middle of `screen`.
    void StartOn(const QScreen& screen) {
        driver = std::make_unique<TrxSim::SimulatedDriver>(pump, TrxSim::SimConfig{});
        form = std::make_unique<Forms::AIBufferForm>(Forms::AIBufferFormContext{
            driver->ServiceRequest(), driver->DeviceDescriptor(), session, host, pump, dialog});
        form->move(screen.geometry().center() - QPoint(form->width() / 2, form->height() / 2));
        form->Load();
    }
};

}  // namespace

TEST_F(ScreenTest, TheAcquisitionWindowIsCutToAScreenTooSmallForItAndStaysFixed) {
    const QScreen* small = ScreenNamed("Small");
    ASSERT_NE(small, nullptr);
    const QRect area = small->geometry();
    StartOn(*small);
    // Before it is shown its frame is not known: the window itself is cut to the screen.
    EXPECT_EQ(form->frameGeometry(), area);
    EXPECT_EQ(form->minimumSize(), form->maximumSize());

    // Shown, it has a frame; the frame is cut to the screen instead.
    form->show();
    QApplication::processEvents();
    ASSERT_NE(form->frameGeometry(), form->geometry());
    EXPECT_EQ(form->frameGeometry(), area);
    EXPECT_EQ(form->minimumSize(), form->maximumSize());
    EXPECT_EQ(form->size(), form->minimumSize());
}

TEST_F(ScreenTest, TheAcquisitionWindowFitsA1280By1024ScreenWholeAndCentred) {
    const QScreen* wide = ScreenNamed("Wide");
    ASSERT_NE(wide, nullptr);
    const QRect area = wide->geometry();
    StartOn(*wide);
    form->show();
    QApplication::processEvents();
    const QRect outer = form->frameGeometry();
    EXPECT_TRUE(area.contains(outer))
        << outer.x() << "," << outer.y() << " " << outer.width() << "x" << outer.height();
    EXPECT_EQ(form->size(), QSize(TwipsToPixels(9480), TwipsToPixels(7500)));
    EXPECT_LE(std::abs((outer.left() - area.left()) - (area.right() - outer.right())), 1);
    EXPECT_LE(std::abs((outer.top() - area.top()) - (area.bottom() - outer.bottom())), 1);
}

TEST_F(ScreenTest, ToolWindowsOpenWholeOnTheScreenInFrontAndBesideWhereThereIsRoom) {
    const QScreen* wide = ScreenNamed("Wide");
    ASSERT_NE(wide, nullptr);
    const QRect area = wide->availableGeometry();
    StartOn(*wide);
    form->show();
    QApplication::processEvents();
    const QRect mainOuter = form->frameGeometry();
    // Beside it there is room at scale 1 (below and above), none at scale 2.
    const bool room = area.height() - mainOuter.height() >= 2 * 240;

    using Open = std::function<QWidget*()>;
    const std::pair<const char*, std::pair<Open, Open>> orders[] = {
        {"D/A first",
         {[&] {
              form->Command1->click();
              return static_cast<QWidget*>(form->DacWindow());
          },
          [&] {
              form->Command2->click();
              return static_cast<QWidget*>(form->DioWindow());
          }}},
        {"DIO first",
         {[&] {
              form->Command2->click();
              return static_cast<QWidget*>(form->DioWindow());
          },
          [&] {
              form->Command1->click();
              return static_cast<QWidget*>(form->DacWindow());
          }}},
    };
    for (const auto& [order, opens] : orders) {
        SCOPED_TRACE(order);
        QWidget* first = opens.first();
        QApplication::processEvents();
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(QApplication::activeWindow(), first);
        QWidget* second = opens.second();
        QApplication::processEvents();
        ASSERT_NE(second, nullptr);
        EXPECT_EQ(QApplication::activeWindow(), second);

        for (const QWidget* tool : {first, second}) {
            SCOPED_TRACE(tool->objectName().toStdString());
            const QRect outer = tool->frameGeometry();
            EXPECT_TRUE(area.contains(outer));
            if (room) {
                EXPECT_FALSE(outer.intersects(mainOuter));
            } else {
                // Over the acquisition window's controls, as far from its scope as it goes.
                EXPECT_EQ(outer.right(), mainOuter.right());
            }
        }
        EXPECT_FALSE(first->frameGeometry().intersects(second->frameGeometry()));
        first->close();
        second->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// A window manager may frame the tool windows more thickly than the acquisition window, which
// has no buttons in its title: placed by the acquisition window's frame, a tool window flush
// with the bottom of the screen reached below it. Once its own frame is known it is moved
// inside the screen's free area.
TEST_F(ScreenTest, ToolWindowsFramedMoreThicklyStillOpenInsideTheScreen) {
    const QScreen* wide = ScreenNamed("Wide");
    ASSERT_NE(wide, nullptr);
    const QRect area = wide->availableGeometry();
    StartOn(*wide);
    // No frame on the acquisition window: the tool windows' frames are thicker than its.
    form->setWindowFlag(Qt::FramelessWindowHint);
    form->show();
    QApplication::processEvents();
    ASSERT_EQ(form->frameGeometry(), form->geometry());
    form->Command1->click();
    QApplication::processEvents();
    form->Command2->click();
    QApplication::processEvents();
    for (const QWidget* tool :
         {static_cast<QWidget*>(form->DacWindow()), static_cast<QWidget*>(form->DioWindow())}) {
        ASSERT_NE(tool, nullptr);
        SCOPED_TRACE(tool->objectName().toStdString());
        ASSERT_NE(tool->frameGeometry(), tool->geometry());
        const QRect outer = tool->frameGeometry();
        EXPECT_TRUE(area.contains(outer))
            << outer.x() << "," << outer.y() << " " << outer.width() << "x" << outer.height();
    }
    form->mnuSpectrum_Click();
    QApplication::processEvents();
    ASSERT_NE(form->SpectrumWindow(), nullptr);
    const QRect spectrum = form->SpectrumWindow()->frameGeometry();
    EXPECT_TRUE(area.contains(spectrum)) << spectrum.x() << "," << spectrum.y() << " "
                                         << spectrum.width() << "x" << spectrum.height();
}

// The Spectrum window can be resized: it opens whole on the screen at either scale, in front.
TEST_F(ScreenTest, TheSpectrumWindowOpensWholeOnTheScreenInFront) {
    const QScreen* wide = ScreenNamed("Wide");
    ASSERT_NE(wide, nullptr);
    const QRect area = wide->availableGeometry();
    StartOn(*wide);
    form->show();
    QApplication::processEvents();
    form->Command1->click();  // the D/A window first: the Spectrum window keeps clear of it
    QApplication::processEvents();
    form->mnuSpectrum_Click();
    QApplication::processEvents();
    QWidget* spectrum = form->SpectrumWindow();
    ASSERT_NE(spectrum, nullptr);
    EXPECT_EQ(QApplication::activeWindow(), spectrum);
    const QRect outer = spectrum->frameGeometry();
    EXPECT_TRUE(area.contains(outer))
        << outer.x() << "," << outer.y() << " " << outer.width() << "x" << outer.height();
    EXPECT_GE(spectrum->width(), spectrum->minimumSizeHint().width());
    EXPECT_GE(spectrum->height(), spectrum->minimumSizeHint().height());
    // Where the screen has room for both, side by side or one above the other.
    const QRect dac = form->DacWindow()->frameGeometry();
    if (outer.width() + dac.width() <= area.width() ||
        outer.height() + dac.height() <= area.height()) {
        EXPECT_FALSE(outer.intersects(dac));
    }
    // Where the screen has room beside the scope for its smallest size, it keeps clear of it:
    // 1280 x 1024 at scale 1 has; at scale 2 (640 x 512) the scope takes half the width.
    const QRect scope = form->ScopeArea();
    const QSize smallest = spectrum->minimumSizeHint() + (outer.size() - spectrum->size());
    if (area.right() - scope.right() >= smallest.width()) {
        EXPECT_FALSE(outer.intersects(scope))
            << outer.x() << "," << outer.y() << " " << outer.width() << "x" << outer.height();
    }
}

// The Run Test Plan window opens whole on the screen at either scale, in front.
TEST_F(ScreenTest, TheTestRunWindowOpensWholeOnTheScreenInFront) {
    const QScreen* wide = ScreenNamed("Wide");
    ASSERT_NE(wide, nullptr);
    QTemporaryDir dir;
    QFile plan(dir.filePath(QStringLiteral("p.toml")));
    ASSERT_TRUE(plan.open(QIODevice::WriteOnly));
    plan.write("name = \"p\"\n[[step]]\nname = \"w\"\nkind = \"wait\"\nseconds = 0\n");
    plan.close();
    StartOn(*wide);
    form->show();
    QApplication::processEvents();
    dialog.answer = plan.fileName();
    form->mnuRunTestPlan_Click();
    QApplication::processEvents();
    QWidget* run = form->TestRunWindow();
    ASSERT_NE(run, nullptr);
    EXPECT_EQ(QApplication::activeWindow(), run);
    const QRect outer = run->frameGeometry();
    EXPECT_TRUE(wide->availableGeometry().contains(outer))
        << outer.x() << "," << outer.y() << " " << outer.width() << "x" << outer.height();
    EXPECT_GE(run->width(), run->minimumSizeHint().width());
}

// The History window opens whole on the screen at either scale, in front, and can be made no
// smaller than its controls need.
TEST_F(ScreenTest, TheHistoryWindowOpensWholeOnTheScreenInFront) {
    for (const char* name : {"Wide", "Small"}) {
        const QScreen* screen = ScreenNamed(name);
        ASSERT_NE(screen, nullptr) << name;
        StartOn(*screen);
        form->show();
        QApplication::processEvents();
        form->mnuHistory_Click();
        QApplication::processEvents();
        QWidget* history = form->HistoryWindow();
        ASSERT_NE(history, nullptr);
        EXPECT_EQ(QApplication::activeWindow(), history) << name;
        const QRect outer = history->frameGeometry();
        EXPECT_TRUE(screen->availableGeometry().contains(outer))
            << name << ": " << outer.x() << "," << outer.y() << " " << outer.width() << "x"
            << outer.height();
        EXPECT_GE(history->width(), history->minimumSizeHint().width()) << name;
        EXPECT_GE(history->height(), history->minimumSizeHint().height()) << name;
        history->close();
        form.reset();
        driver.reset();
    }
}

TEST(DesignFont, LiberationSansStandsInWhereTheDesignedFontIsMissing) {
    const QStringList installed = QFontDatabase::families();
    if (installed.contains("MS Sans Serif") || installed.contains("Microsoft Sans Serif")) {
        GTEST_SKIP() << "the designed font is installed";
    }
    ASSERT_TRUE(installed.contains("Liberation Sans")) << "scripts/setup-debian.sh installs it";
    EXPECT_EQ(QFontInfo(Forms::DesignFont(Forms::DefaultPointSize)).family(), "Liberation Sans");
    EXPECT_EQ(QFontInfo(Forms::DesignFont(Forms::LargerPointSize, true)).family(),
              "Liberation Sans");
}

namespace {

// The windows with their initial texts; the tool windows on recording controls.
struct AllWindows : ScreenTest {
    TestSupport::RecordingControls rc;
    VantrelLibrary::DeviceSession toolSession;
    std::unique_ptr<Forms::dacform> dac;
    std::unique_ptr<Forms::dioform> dio;

    void SetUp() override {
        StartOn(*ScreenNamed("Wide"));
        toolSession.ServiceRequest = &rc.sr;
        toolSession.DeviceDescriptor = &rc.ldd;
        dac = std::make_unique<Forms::dacform>(toolSession, host);
        dac->Load();
        dio = std::make_unique<Forms::dioform>(toolSession, host);
        dio->Load();
    }
};

}  // namespace

// With the stand-in font every caption fits its designed place on one line ("DAC0 (0 to
// 65535)" went on to a second line with a wider one).
TEST_F(AllWindows, EveryCaptionFitsItsPlaceOnOneLine) {
    for (const QWidget* window :
         {static_cast<QWidget*>(form.get()), static_cast<QWidget*>(dac.get()),
          static_cast<QWidget*>(dio.get())}) {
        for (const QWidget* w : window->findChildren<QWidget*>()) {
            SCOPED_TRACE(window->objectName().toStdString() + "." + w->objectName().toStdString());
            if (const auto* l = qobject_cast<const QLabel*>(w)) {
                const QFontMetrics fm = l->fontMetrics();
                EXPECT_LE(fm.horizontalAdvance(l->text()), l->contentsRect().width());
                EXPECT_LE(fm.height(), l->contentsRect().height());
            } else if (qobject_cast<const QCheckBox*>(w) || qobject_cast<const QRadioButton*>(w)) {
                EXPECT_LE(w->sizeHint().width(), w->width());
            }
        }
    }
}

// A label that shows a number shows the longest texts the number functions give whole: it
// grows towards its free side, keeps its other edge, stays inside its window and reaches over
// no control it was clear of as designed (the bottom value over the scope's corner only, as
// the range box at the top does).
TEST_F(AllWindows, NumberLabelsShowTheLongestNumbersWhole) {
    using Forms::GrowTowards;
    const auto bottomValue = [this](const char* range) {
        Type(form->Text3, range);
        form->Text3_LostFocus();
        return form->Label5;
    };
    const auto sampleCount = [this](std::int32_t samples) {
        Forms::ShowNumber(form->Label13,
                          QString::fromStdString(VantrelLibrary::PlainNumberText(samples)));
        return form->Label13;
    };
    const auto dac0 = [this](const char* code) {
        dac->Text1->setText(code);
        dac->Command1_Click();
        return dac->Label3;
    };
    const auto dac1 = [this](const char* code) {
        dac->Text2->setText(code);
        dac->Command3_Click();
        return dac->Label4;
    };
    struct Case {
        const char* text;  // what the label shows
        std::function<QLabel*()> show;
        GrowTowards side;
        const QWidget* follower;  // the unit that moves along
        const QWidget* mayCover;
        bool fullSize;  // whether the number fits its room in the designed font size
    };
    const Case cases[] = {
        {"-1E+20", [&] { return bottomValue("1E+20"); }, GrowTowards::Right, nullptr,
         form->pictureCRT, true},
        {"-65535", [&] { return bottomValue("&HFFFF"); }, GrowTowards::Right, nullptr,
         form->pictureCRT, true},
        {"-1E-50", [&] { return bottomValue("1E-50"); }, GrowTowards::Right, nullptr,
         form->pictureCRT, true},
        {"-1.23456789012345E+300", [&] { return bottomValue("1.23456789012345E+300"); },
         GrowTowards::Right, nullptr, form->pictureCRT, true},
        {"16777216", [&] { return sampleCount(16777216); }, GrowTowards::Left, nullptr, nullptr,
         true},
        {"-2147483648", [&] { return sampleCount(INT32_MIN); }, GrowTowards::Left, nullptr, nullptr,
         true},
        {"9.99969", [&] { return dac0("65535"); }, GrowTowards::Right, dac->Label5, nullptr, true},
        {"305165.78125", [&] { return dac0("1E9"); }, GrowTowards::Right, dac->Label5, nullptr,
         true},
        {"-3.76760220374588E+296", [&] { return dac0("-1.23456789012345E+300"); },
         GrowTowards::Right, dac->Label5, nullptr, false},
        {"-3.76760220374588E+296", [&] { return dac1("-1.23456789012345E+300"); },
         GrowTowards::Right, dac->Label6, nullptr, false},
    };
    // Where each label and unit was designed, and what it was clear of.
    std::map<const QWidget*, QRect> designed;
    for (const QWidget* w :
         {form->Label5, form->Label13, dac->Label3, dac->Label4, dac->Label5, dac->Label6}) {
        designed[w] = w->geometry();
    }
    const double designedPoints = form->Label5->font().pointSizeF();

    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        QLabel* label = c.show();
        ASSERT_EQ(label->text().toStdString(), c.text);
        const QRect was = designed.at(label);
        const QRect now = label->geometry();
        EXPECT_LE(label->sizeHint().width(), now.width());
        EXPECT_LE(label->fontMetrics().height(), now.height());
        EXPECT_EQ(now.top(), was.top());
        EXPECT_EQ(now.height(), was.height());
        EXPECT_EQ(c.side == GrowTowards::Right ? now.left() : now.right(),
                  c.side == GrowTowards::Right ? was.left() : was.right());
        if (c.fullSize) {
            EXPECT_EQ(label->font().pointSizeF(), label == form->Label5 || label == form->Label13
                                                      ? designedPoints
                                                      : Forms::DefaultPointSize);
        }
        const QWidget* window = label->parentWidget();
        EXPECT_TRUE(window->rect().contains(now));
        if (c.follower != nullptr) {
            const QRect unit = c.follower->geometry();
            EXPECT_TRUE(window->rect().contains(unit));
            EXPECT_LE(c.follower->sizeHint().width(), unit.width());
            EXPECT_EQ(unit.left() - now.right(), designed.at(c.follower).left() - was.right());
        }
        for (const QWidget* other : window->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            if (other == label || other == c.follower || other == c.mayCover) {
                continue;
            }
            const QRect otherWas =
                designed.contains(other) ? designed.at(other) : other->geometry();
            if (!was.intersects(otherWas)) {
                EXPECT_FALSE(now.intersects(other->geometry()))
                    << other->objectName().toStdString();
            }
        }
    }

    // A short number puts each back where it was designed, in its designed font.
    bottomValue("10");
    sampleCount(5000);
    dac0("0");
    dac1("0");
    for (const auto& [w, rect] : designed) {
        SCOPED_TRACE(w->objectName().toStdString());
        EXPECT_EQ(w->geometry(), rect);
    }
    EXPECT_EQ(dac->Label3->font().pointSizeF(), Forms::DefaultPointSize);
}
