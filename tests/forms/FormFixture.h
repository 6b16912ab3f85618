#pragma once
// The acquisition window on the simulated board and the deterministic pump, with a recording
// host and a save dialog that answers as the test says (tests/forms/WindowDoubles.h).

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <chrono>
#include <memory>
#include <optional>

#include "component/DeterministicPump.h"
#include "forms/AIBufferForm.h"
#include "gui/PictureBox.h"
#include "library/DeviceSession.h"
#include "simulator/SimulatedDriver.h"
#include "tests/forms/WindowDoubles.h"
#include "tests/forms/WindowSteps.h"
#include "tests/support/RecordingControl.h"
#include "tests/support/RecordingHost.h"

namespace FormTest {

struct FormFixture : testing::Test {
    VnsrLib::DeterministicPump pump;
    TestSupport::RecordingHost host{&pump};
    std::unique_ptr<TrxSim::SimulatedDriver> driver;
    // A board that records every call instead (declared before the window, which uses it).
    std::unique_ptr<TestSupport::RecordingControls> recording;
    VantrelLibrary::DeviceSession session;
    AnsweringDialog dialog;
    std::unique_ptr<Forms::AIBufferForm> form;

    // Builds the window on a board with `config` and runs its start-up.
    void Start(TrxSim::SimConfig config = {}) {
        driver = std::make_unique<TrxSim::SimulatedDriver>(pump, config);
        form = std::make_unique<Forms::AIBufferForm>(Forms::AIBufferFormContext{
            driver->ServiceRequest(), driver->DeviceDescriptor(), session, host, pump, dialog});
        form->Load();
        events = std::make_unique<CountingSink>(*form);
        driver->ServiceRequest().SetEventSink(events.get());
    }

    std::unique_ptr<CountingSink> events;

    // Builds the window on the recording board, answering as a board with every subsystem.
    TestSupport::RecordingControls& StartRecording() {
        recording = std::make_unique<TestSupport::RecordingControls>();
        recording->ldd.Reads().Answer(VnsrLib::LddId::SubsystemMask,
                                      {VnsrLib::Value(std::int32_t{0x3F})});
        recording->sr.Results().Answer(VnsrLib::SrId::SecondsToTics,
                                       {VnsrLib::Value(std::int32_t{100})});
        form = std::make_unique<Forms::AIBufferForm>(
            Forms::AIBufferFormContext{recording->sr, recording->ldd, session, host, pump, dialog});
        form->Load();
        return *recording;
    }

    // The export's clock reads 0 first and two seconds on from then on: the progress shows at
    // once and lets events run.
    void ExportTakesTwoSeconds() {
        // One count for every copy the window takes of the clock.
        form->SetExportClock([asked = std::make_shared<int>(0)] {
            return std::chrono::nanoseconds((*asked)++ == 0 ? 0 : 2'000'000'000);
        });
    }

    // Types into a box and leaves it, as the operator does.
    static void Type(QLineEdit* box, const char* text) { box->setText(QString::fromUtf8(text)); }

    void AddEntry(const char* channel, const char* mode, const char* gain) {
        Type(form->Text12, channel);
        Type(form->Text14, mode);
        Type(form->Text13, gain);
        form->Command3_Click();
    }

    std::vector<std::string> ListItems(const QListWidget* list) const {
        std::vector<std::string> out;
        for (int i = 0; i < list->count(); ++i) {
            out.push_back(list->item(i)->text().toStdString());
        }
        return out;
    }

    std::string Status() const { return form->lblStatus->text().toStdString(); }

    // Acquire at the window's settings and let the block arrive.
    void Acquire() {
        form->cmdAcquire_Click();
        pump.RunUntilIdle();
    }

    // The same with `samples` at `frequency` typed first, as the operator does; the block is in.
    void Acquire(const char* samples, const char* frequency) {
        Type(form->Text2, samples);
        Type(form->Text1, frequency);
        form->Text1_LostFocus();
        form->cmdAcquire_Click();
        pump.RunUntilIdle();
        ASSERT_EQ(Status(), "Stopped");
    }
};

}  // namespace FormTest
