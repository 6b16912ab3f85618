#pragma once
// The service-request control on Comedi: the request's properties, its executions by Refresh,
// the running command and its one buffer. Events go out only through the event pump.
//
// The mapping, request to Comedi:
//   Req_DLL_name "TRX5520" (or "*.DLL", any case, an optional "$")   opens the backend
//   Operation 4 (initialise), DeviceNumber n     comedi_open("/dev/comedi<n>"), kept open
//   Operation 0, Subsystem 1, RequestStyle 0     comedi_command on the analog input that feeds
//                                                the read stream (see RequestCheck.h)
//   Operation 1 (stop)                           comedi_cancel; RequestDone follows
//   Subsystem 1 / 2, single value                comedi_data_read / comedi_data_write on the
//                                                first analog input / output subdevice
//   Subsystem 3 / 4, single value, port n        comedi_dio_bitfield2 on the n-th group of eight
//                                                channels of the DI and DIO / DO and DIO
//                                                subdevices (DIO lines set to output once, with
//                                                comedi_dio_config, before the first write)
//   Req_DLL_name ""                              comedi_cancel of a running command, comedi_close
//                                                of every device
// While a command runs, the device file is read without blocking on a short periodic poll of
// the pump: BufferReady once the counted block is in, then RequestDone; a read that fails with
// EPIPE (the buffer overflowed) gives DataOverrun, then RequestDone.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "comedi/Boards.h"
#include "comedi/ComediDriver.h"
#include "comedi/GainCodes.h"
#include "comedi/ReadTypes.h"
#include "comedi/RequestCheck.h"
#include "comedi/ResultTable.h"
#include "component/EventPump.h"
#include "component/PostedEvents.h"
#include "component/VantrelEvents.h"
#include "component/VantrelSR.h"

namespace ComediBackend {

// Whether writing `name` to Req_DLL_name opens this driver.
bool DriverNameOpens(const std::string& name);

class ServiceRequestControl final : public VnsrLib::VantrelSR {
  public:
    ServiceRequestControl(Boards& boards, VnsrLib::EventPump& pump);
    ~ServiceRequestControl() override;
    ServiceRequestControl(const ServiceRequestControl&) = delete;
    ServiceRequestControl& operator=(const ServiceRequestControl&) = delete;

    void SetProperty(VnsrLib::DispatchId id, const VnsrLib::Value& value) override;
    VnsrLib::Value GetProperty(VnsrLib::DispatchId id) override;
    void Refresh() override;
    VnsrLib::Value GainToCode(float& gain) override;
    VnsrLib::Value SecondsToTics(std::int16_t base, float seconds) override;
    // Argument 2 is the first sample to convert; 6 and 7 are not used.
    VnsrLib::Value BufferToArray(std::int16_t& bufferIndex, std::int32_t firstSample,
                                 std::int32_t& count, VnsrLib::BufferArray destination,
                                 std::int32_t kind, float arg6, float arg7) override;
    void SetChannelListEntry(std::int16_t& index, std::int16_t& channel) override;
    void SetGainCodeListEntry(std::int16_t& index, std::int16_t gainCodeWord) override;
    void SetEventSink(VnsrLib::VantrelSREvents* sink) override { events_.SetSink(sink); }

    bool DriverOpen() const { return driverOpen_; }
    const GainCodes& Gains() const { return gains_; }

  private:
    struct Running {
        OpenBoard* board = nullptr;
        AcquisitionPlan plan;
        std::vector<std::byte> raw;
        std::size_t bytesIn = 0;
        std::uint64_t pollKey = 0;
    };
    struct Buffer {
        bool filled = false;
        std::vector<std::int32_t> counts;
        std::vector<double> volts;
    };

    Boards& boards_;
    VnsrLib::RequestTable table_{PropertyReadTypes()};
    GainCodes gains_;
    std::string driverName_;
    bool driverOpen_ = false;
    std::optional<Running> running_;
    Buffer buffer_;
    VnsrLib::PostedEvents events_;

    void WriteDriverName(const std::string& name);
    void Release();

    Outcome Execute(const RequestCopy& request);
    Outcome InitializeDevice(const RequestCopy& request);
    Outcome Start(const RequestCopy& request);
    Outcome StartAcquisition(const RequestCopy& request, OpenBoard& board);
    Outcome Stop();
    Outcome ReadAnalogInput(const RequestCopy& request, OpenBoard& board);
    Outcome WriteAnalogOutput(const RequestCopy& request, OpenBoard& board);
    Outcome ReadDigitalInput(const RequestCopy& request, OpenBoard& board);
    Outcome WriteDigitalOutput(const RequestCopy& request, OpenBoard& board);

    void Poll();
    void FinishBlock();
    // Ends the running command on the board; `events` posts DataOverrun and/or RequestDone.
    void EndCommand();
};

}  // namespace ComediBackend
