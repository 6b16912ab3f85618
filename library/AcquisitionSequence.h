#pragma once
// The buffered acquisition as every caller runs it (the acquisition window, the test-plan
// runner, the command line): one request built by the same routines in the same order, then
// executed, then the filled buffer converted. Nobody keeps a second copy of the sequence.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "component/EventPump.h"
#include "component/VantrelEvents.h"
#include "component/VantrelLDD.h"
#include "component/VantrelSR.h"
#include "library/ChannelStatistics.h"
#include "library/DataArray.h"

namespace VantrelLibrary {

// What one buffered analog-input request asks for, in plain values.
struct AcquisitionRequest {
    std::int16_t DeviceNumber = 0;
    std::vector<std::int16_t> ChannelList;
    std::vector<std::int16_t> InputModeList;
    std::vector<float> GainList;
    float Frequency = 0.0f;           // samples per second per channel
    std::int32_t Samples = 0;         // per channel
    std::int16_t TransferChoice = 2;  // 2 DMA, 1 interrupt
    bool ZeroCorrection = false;
    bool ExternalTrigger = false;
    std::int16_t TriggerPolarity = 0;  // 0 rising edge, 1 falling
    bool ExternalClock = false;

    std::int16_t ChannelCount() const { return static_cast<std::int16_t>(ChannelList.size()); }
};

// Opens the driver and initialises `deviceNumber` for a caller that has no window to show a
// message in: nothing on success (`model` receives the board's model), else why it failed.
// With `requireAnalogInput`, a board without analog input fails too.
std::optional<std::string> OpenDeviceForRun(VnsrLib::VantrelSR& serviceRequest,
                                            VnsrLib::VantrelLDD& deviceDescriptor,
                                            std::int16_t deviceNumber, bool requireAnalogInput,
                                            std::string& model);

// Writes the zero-offset choice, the buffered input (SetupBufferedInput) and the trigger and
// clock switches, in that order. Executes nothing.
void BuildBufferedAcquisition(VnsrLib::VantrelSR& serviceRequest,
                              VnsrLib::VantrelLDD& deviceDescriptor, AcquisitionRequest& request);

// Executes the request as built (Refresh) and returns GetResult's code; `resultText` its text.
std::int16_t ExecuteRequest(VnsrLib::VantrelSR& serviceRequest, std::string& resultText);

// A single value on an output (analog or digital): SetupSingleValue, IoValue, Refresh. The
// caller reads the result (GetResult) where it cares.
void WriteSingleValue(VnsrLib::VantrelSR& serviceRequest, VnsrLib::VantrelLDD& deviceDescriptor,
                      std::int16_t deviceNumber, std::int16_t subsystem, std::int16_t channel,
                      float gain, double value);
// A digital input read: SetupSingleValue, Refresh, then GetVantrelDISingleValue.
std::int16_t ReadDigitalInput(VnsrLib::VantrelSR& serviceRequest,
                              VnsrLib::VantrelLDD& deviceDescriptor, std::int16_t deviceNumber,
                              std::int16_t channel, float gain);

// One block taken from start to end on the event pump, for callers without a window: it is the
// request's event sink while it runs.
class BlockAcquisition final : public VnsrLib::VantrelSREvents {
  public:
    enum class Ending {
        Filled,     // the block is in the arrays
        Refused,    // the start was refused: resultCode and resultText say why
        Overrun,    // the board lost data; the request was stopped
        NoBuffer,   // the request ended without a filled buffer
        TimedOut,   // nothing ended the request within the limit; it was stopped
        Cancelled,  // the caller's cancel check said so; the request was stopped
    };
    struct Result {
        Ending ending = Ending::NoBuffer;
        std::int16_t resultCode = 0;
        std::string resultText;
        std::int32_t ratePeriodTics = 0;  // the scan period the request held
    };

    BlockAcquisition(VnsrLib::VantrelSR& serviceRequest, VnsrLib::VantrelLDD& deviceDescriptor,
                     VnsrLib::EventPump& pump);
    ~BlockAcquisition() override;

    // Builds, executes and waits for the end of the request. `cancelled` is asked while it
    // waits. The wait ends after the block's own time plus `slack`.
    Result Run(AcquisitionRequest& request, VnsrLib::EventPump::Clock slack,
               const std::function<bool()>& cancelled = {});

    VoltsArray VoltsData;
    CountsArray CountsData;

    void RequestStarted() override;
    void RequestDone() override;
    void BufferReady(std::int16_t& bufferIndex) override;
    void DataOverrun() override;

  private:
    void StopAndWait();

    VnsrLib::VantrelSR& sr_;
    VnsrLib::VantrelLDD& ldd_;
    VnsrLib::EventPump& pump_;
    bool done_ = false;
    bool filled_ = false;
    bool overrun_ = false;
};

// "the start was refused", "data overrun" ...: what an ending means, for messages.
std::string EndingText(BlockAcquisition::Ending ending);

}  // namespace VantrelLibrary
