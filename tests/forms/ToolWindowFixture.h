#pragma once
// The tool windows on the recording controls: the session they share, the single-value request
// they write, and the checks of a window's layout table and frame.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QWidget>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "gui/FormStyle.h"
#include "gui/Twips.h"
#include "library/DeviceSession.h"
#include "tests/forms/WindowSteps.h"
#include "tests/library/WireLines.h"
#include "tests/support/RecordingControl.h"
#include "tests/support/RecordingHost.h"

namespace ToolTest {

// The session as the acquisition window fills it, on the recording controls.
struct RecordingSession : testing::Test {
    TestSupport::RecordingControls rc;
    TestSupport::RecordingHost host;
    VantrelLibrary::DeviceSession session;

    RecordingSession() {
        session.ServiceRequest = &rc.sr;
        session.DeviceDescriptor = &rc.ldd;
        session.DriverName = "TRX5520";
        session.DeviceNumber = 0;
    }

    // The log lines that write property `id`, in order.
    std::vector<std::string> WritesOf(VnsrLib::DispatchId id) const {
        const std::string prefix = "SR set " + std::to_string(id) + ' ';
        std::vector<std::string> out;
        for (const std::string& line : rc.log.Lines()) {
            if (line.starts_with(prefix)) {
                out.push_back(line);
            }
        }
        return out;
    }

    // A window of this kind, made and shown as the acquisition window does, is hidden by its
    // Close button and gone once the deferred deletes run.
    template <typename Window>
    void ExpectCloseButtonUnloads(QPushButton* Window::*close) {
        auto* w = new Window(session, host);
        QPointer<Window> alive(w);
        w->Load();
        w->show();
        (w->*close)->click();
        EXPECT_FALSE(w->isVisible());
        FormTest::RunDeferredDeletes();
        EXPECT_TRUE(alive.isNull());
    }
};

// One loaded window of the kind under test on the recording session.
template <typename Window>
struct ToolWindowTest : RecordingSession {
    Window form{session, host};
    ToolWindowTest() { form.Load(); }
};

// The whole single-value request an Execute writes for `channel` of `subsystem`, the gain looked
// up where the output has a range, then the value, the Refresh and the result read back.
inline std::vector<std::string> SingleValueRequest(std::int16_t subsystem, int channel,
                                                   std::optional<float> gain, double value) {
    using namespace WireLines;
    namespace SrId = VnsrLib::SrId;
    std::vector<std::string> lines = {
        SrSet(SrId::DeviceNumber, I16(0)),
        SrSet(SrId::Subsystem, I16(subsystem)),
        SrSet(SrId::Mode, I16(VnsrLib::ModeCode::Polled)),
        SrSet(SrId::Operation, I16(VnsrLib::OperationCode::Start)),
        SrSet(SrId::TimingEventKind, I16(0)),
        SrSet(SrId::StartEventKind, I16(0)),
        SrSet(SrId::StopEventKind, I16(0)),
        SrSet(SrId::ChannelListKind, I16(0)),
        SrSet(SrId::ChannelCount, I16(1)),
        SrSet(SrId::StartChannel, I16(channel)),
        SrSet(SrId::StopChannel, I16(channel)),
    };
    if (gain) {
        lines.push_back(SrGainToCode(*gain));
    }
    for (const std::string& line : {
             SrSet(SrId::StartGainCode, I16(0)),
             SrSet(SrId::BufferSamples, Sng(0.0f)),
             SrSet(SrId::BufferCount, I16(0)),
             SrSet(SrId::BufferNotify, I16(0)),
             SrSet(SrId::RequestStyle, I16(VnsrLib::RequestStyleCode::SingleValue)),
             SrSet(SrId::IoValue, Dbl(value)),
             SrRefresh(),
             SrGet(SrId::ResultCode),
             SrGet(SrId::ResultText),
         }) {
        lines.push_back(line);
    }
    return lines;
}

enum class Font { Default, Title };
enum class Back { Plain, Info };

// One row of a window's layout table; geometry in twips.
struct ControlRow {
    const QWidget* member;
    const char* name;
    const char* kind;
    const char* text;
    int left, top, width, height;
    Font font;
    Back back;
};

inline QString TextOf(const QWidget* w) {
    if (auto* l = qobject_cast<const QLabel*>(w)) {
        return l->text();
    }
    if (auto* e = qobject_cast<const QLineEdit*>(w)) {
        return e->text();
    }
    if (auto* c = qobject_cast<const QComboBox*>(w)) {
        return c->currentText();
    }
    if (auto* b = qobject_cast<const QPushButton*>(w)) {
        return b->text();
    }
    return {};
}

// The palette part that paints the face of a control of this kind.
inline QPalette::ColorRole FaceRole(const QWidget* w) {
    if (qobject_cast<const QPushButton*>(w) != nullptr) {
        return QPalette::Button;
    }
    if (auto* c = qobject_cast<const QComboBox*>(w)) {
        return c->isEditable() ? QPalette::Base : QPalette::Button;
    }
    return QPalette::Window;
}

inline void ExpectLayout(const QWidget& window, std::span<const ControlRow> rows) {
    using VantrelGUIInterface::TwipsToPixels;
    // Every control of the window is in the table, and nothing else.
    EXPECT_EQ(window.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly).size(),
              static_cast<qsizetype>(rows.size()));
    const QColor info = Forms::InfoBackground();
    for (const ControlRow& r : rows) {
        SCOPED_TRACE(r.name);
        const auto* found = window.findChild<QWidget*>(QString::fromLatin1(r.name));
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(found, r.member);
        EXPECT_EQ(found->parentWidget(), &window);
        EXPECT_STREQ(found->metaObject()->className(), r.kind);
        EXPECT_EQ(TextOf(found).toStdString(), r.text);
        EXPECT_EQ(found->geometry(), QRect(TwipsToPixels(r.left), TwipsToPixels(r.top),
                                           TwipsToPixels(r.width), TwipsToPixels(r.height)));
        EXPECT_EQ(found->font().families().value(0), "MS Sans Serif");
        EXPECT_DOUBLE_EQ(found->font().pointSizeF(),
                         r.font == Font::Title ? 9.6 : Forms::DefaultPointSize);
        const bool infoFace = found->palette().color(FaceRole(found)) == info;
        EXPECT_EQ(infoFace, r.back == Back::Info);
        if (r.back == Back::Info) {
            EXPECT_TRUE(found->autoFillBackground());
        }
        // A caption is never cut off, at the side or at the bottom of its place.
        if (auto* l = qobject_cast<const QLabel*>(found)) {
            const int needed =
                l->wordWrap() ? l->heightForWidth(l->width()) : l->fontMetrics().height();
            const int across = l->wordWrap() ? 0 : l->fontMetrics().horizontalAdvance(l->text());
            EXPECT_LE(needed, l->height());
            EXPECT_LE(across, l->width());
        }
    }
}

// A tool window's frame: its title and client size in twips, a window of its own without an
// owner, deleted when it closes.
inline void ExpectToolWindowFrame(const QWidget& w, const char* title, int widthTwips,
                                  int heightTwips) {
    using VantrelGUIInterface::TwipsToPixels;
    EXPECT_EQ(w.windowTitle().toStdString(), title);
    EXPECT_EQ(w.size(), QSize(TwipsToPixels(widthTwips), TwipsToPixels(heightTwips)));
    EXPECT_TRUE(w.isWindow());
    EXPECT_EQ(w.parentWidget(), nullptr);
    EXPECT_TRUE(w.testAttribute(Qt::WA_DeleteOnClose));
}

inline QStringList EntriesOf(const QComboBox* box) {
    QStringList out;
    for (int i = 0; i < box->count(); ++i) {
        out << box->itemText(i);
    }
    return out;
}

}  // namespace ToolTest
