#pragma once
// What stands in around the acquisition window in its tests, whatever the board: a save dialog
// that answers as the test says, and a sink that counts the driver's events on their way.

#include <QString>
#include <cstdint>
#include <optional>

#include "component/VantrelEvents.h"
#include "gui/SaveFileDialog.h"

namespace FormTest {

// Answers the save dialog with `answer`, or leaves the file name as it was (a cancel).
class AnsweringDialog final : public Forms::SaveFileDialog {
  public:
    std::optional<QString> answer;
    int shown = 0;
    QString initDirShown;  // as they were when the dialog was shown
    QString defaultExtShown;
    QString titleShown;
    QString suggestedShown;
    void ShowSave() override {
        ++shown;
        initDirShown = InitDir;
        defaultExtShown = DefaultExt;
        titleShown = Title;
        suggestedShown = SuggestedName;
        if (answer) {
            FileName = *answer;
        }
    }
};

// Passes the driver's events on to the window and counts them.
class CountingSink final : public VnsrLib::VantrelSREvents {
  public:
    explicit CountingSink(VnsrLib::VantrelSREvents& target) : target_(target) {}
    void RequestStarted() override {
        ++started;
        target_.RequestStarted();
    }
    void RequestDone() override {
        ++done;
        target_.RequestDone();
    }
    void BufferReady(std::int16_t& index) override {
        ++buffers;
        target_.BufferReady(index);
    }
    void DataOverrun() override {
        ++overruns;
        target_.DataOverrun();
    }
    int started = 0;
    int done = 0;
    int buffers = 0;
    int overruns = 0;

  private:
    VnsrLib::VantrelSREvents& target_;
};

}  // namespace FormTest
