#pragma once
// The acquisition window on the simulated board and the deterministic pump, with a recording
// host and a save dialog that answers as the test says.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <memory>
#include <optional>

#include "component/DeterministicPump.h"
#include "forms/AIBufferForm.h"
#include "forms/SaveFileDialog.h"
#include "gui/PictureBox.h"
#include "library/DeviceSession.h"
#include "simulator/SimulatedDriver.h"
#include "tests/support/RecordingHost.h"

namespace FormTest {

// Answers the save dialog with `answer`, or leaves the file name as it was (a cancel).
class AnsweringDialog final : public Forms::SaveFileDialog {
  public:
    std::optional<QString> answer;
    int shown = 0;
    void ShowSave() override {
        ++shown;
        if (answer) {
            FileName = *answer;
        }
    }
};

struct FormFixture : testing::Test {
    VnsrLib::DeterministicPump pump;
    TestSupport::RecordingHost host{&pump};
    std::unique_ptr<TrxSim::SimulatedDriver> driver;
    VantrelLibrary::DeviceSession session;
    AnsweringDialog dialog;
    std::unique_ptr<Forms::AIBufferForm> form;

    // Builds the window on a board with `config` and runs its start-up.
    void Start(TrxSim::SimConfig config = {}) {
        driver = std::make_unique<TrxSim::SimulatedDriver>(pump, config);
        form = std::make_unique<Forms::AIBufferForm>(Forms::AIBufferFormContext{
            driver->ServiceRequest(), driver->DeviceDescriptor(), session, host, pump, dialog});
        form->Load();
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
};

}  // namespace FormTest
