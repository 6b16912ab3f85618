#pragma once
// The simulated service-request control: the request's properties, its executions by Refresh,
// the running acquisition and its one buffer. Events go out only through the event pump.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "component/EventPump.h"
#include "component/PostedEvents.h"
#include "component/VantrelEvents.h"
#include "component/VantrelSR.h"
#include "simulator/AcquisitionTiming.h"
#include "simulator/Installation.h"
#include "simulator/ReadTypes.h"
#include "simulator/RequestCheck.h"
#include "simulator/ResultTable.h"
#include "simulator/SignalGenerator.h"

namespace TrxSim {

class ServiceRequestControl final : public VnsrLib::VantrelSR {
  public:
    explicit ServiceRequestControl(Installation& installation);
    ~ServiceRequestControl() override;
    ServiceRequestControl(const ServiceRequestControl&) = delete;
    ServiceRequestControl& operator=(const ServiceRequestControl&) = delete;

    void SetProperty(VnsrLib::DispatchId id, const VnsrLib::Value& value) override;
    VnsrLib::Value GetProperty(VnsrLib::DispatchId id) override;
    void Refresh() override;
    VnsrLib::Value GainToCode(float& gain) override;
    VnsrLib::Value SecondsToTics(std::int16_t base, float seconds) override;
    // Argument 2 is the first sample of the buffer to convert; 6 and 7 are not used.
    VnsrLib::Value BufferToArray(std::int16_t& bufferIndex, std::int32_t firstSample,
                                 std::int32_t& count, VnsrLib::BufferArray destination,
                                 std::int32_t kind, float arg6, float arg7) override;
    void SetChannelListEntry(std::int16_t& index, std::int16_t& channel) override;
    void SetGainCodeListEntry(std::int16_t& index, std::int16_t gainCodeWord) override;
    void SetEventSink(VnsrLib::VantrelSREvents* sink) override { events_.SetSink(sink); }

  private:
    struct Acquisition {
        AcquisitionSetup setup;
        InstalledDevice* device = nullptr;
        std::int64_t firstConversionNs = 0;  // board time
        double timeBaseRatio = 1.0;          // of the clock that paces the scans
        BlockTiming timing;
        bool injectedFault = false;
        std::uint64_t endKey = 0;
    };

    // The one buffer of the last request, in counts, with each entry's volts per count. Once the
    // whole buffer has been read as counts and as volts (what a BufferReady does) its counts are
    // let go, so a shown block costs only the program's own arrays; a later read makes them
    // again from what made them (the same to the last count: the signals and the noise are
    // functions of board time and the block's noise key).
    struct Buffer {
        bool filled = false;
        std::size_t samples = 0;  // held or not
        std::vector<std::int32_t> counts;
        std::vector<double> voltsPerCount;
        BlockSetup setup;  // its entries and outputs are the two below
        std::vector<ScanEntry> entries;
        OutputTracks outputs;
        bool countsRead = false;
        bool voltsRead = false;
    };
    const std::int32_t* HeldCounts();
    void Read(std::int32_t kind, std::size_t first, std::size_t n);

    Installation& installation_;
    VnsrLib::RequestTable properties_{PropertyReadTypes()};
    std::string driverName_;
    bool driverOpen_ = false;
    std::optional<Acquisition> running_;
    Buffer buffer_;
    VnsrLib::PostedEvents events_;
    std::int64_t blocksFilled_ = 0;
    bool faultInjected_ = false;

    void WriteDriverName(const std::string& name);
    void ReleaseDriver();

    Outcome Execute(const RequestCopy& request);
    Outcome InitializeDevice(const RequestCopy& request);
    Outcome Start(const RequestCopy& request);
    Outcome StartAcquisition(const RequestCopy& request, InstalledDevice& device);
    Outcome Stop();
    Outcome ReadAnalogInput(const RequestCopy& request);
    Outcome WriteAnalogOutput(const RequestCopy& request, InstalledDevice& device);
    Outcome ReadDigitalInput(const RequestCopy& request, InstalledDevice& device);
    Outcome WriteDigitalOutput(const RequestCopy& request, InstalledDevice& device);

    void EndBlock();
    bool RunningOn(const InstalledDevice& device) const;
    void SettleOutputs(InstalledDevice& device);

    // A callback after a delay in board time.
    std::uint64_t PostAfter(std::int64_t boardDelayNs, std::function<void()> action);
};

}  // namespace TrxSim
