#pragma once
// A fake Comedi board behind the backend's seam, for the fast tests. It is modelled on the
// kernel's comedi_test driver (Linux 6.1) as it behaves under comedilib 0.11, measured on Debian
// 12's kernel in a virtual machine (scripts/test-comedi-kernel.sh runs the same backend there):
//
// - board "comedi_test"; subdevice 0 analog input, 8 channels, 16 bits (maxdata 65535), ranges
//   -10 to +10 V and -5 to +5 V, ground reference only (flags 0x00119000), takes commands (it is
//   the read subdevice); subdevice 1 analog output, 8 channels, 16 bits, the same two ranges
//   (flags 0x00125000);
// - waveforms of amplitude 1 V and period 0.1 s (the driver's defaults) in the driver's integer
//   arithmetic: 0 V is code maxdata / 2 (32767, count -1), the amplitude is
//   maxdata x 1 V / the range's span in whole codes (3276 on +/-10 V, 6553 on +/-5 V); channel 0
//   a sawtooth from 32767 - 3276 up, channel 1 a square wave at 32767 - 3276 and 32767 + 3276
//   (-3277 and +3275 counts), the others flat. The waveform's time is the board's uptime in
//   whole microseconds, so its phase at the start of a command is arbitrary;
// - commands: start TRIG_NOW, scan begin TRIG_FOLLOW or TRIG_TIMER, convert TRIG_NOW or
//   TRIG_TIMER, scan end TRIG_COUNT, stop TRIG_COUNT or TRIG_NONE; step 3 raises a timer below
//   1 us (for the conversions only when scans follow each other), step 4 rounds timers to the
//   nearest microsecond and keeps the scan at least its conversions long; a channel list of more
//   than 16 entries fails comedi_command_test with EINVAL;
// - comedi_get_cmd_generic_timed as comedilib 0.11 builds it: scans follow each other
//   (TRIG_FOLLOW) and the conversions are timed at period / entries, so the board's rounding of
//   one conversion is multiplied by the entries;
// - samples are made on the kernel's timer tick (HZ 250: every 4 ms of uptime), each tick making
//   every sample converted before it: a scan's conversions come one conversion period after the
//   scan begins (all at once with convert TRIG_NOW), the first scan one scan period after the
//   start;
// - a single read of an analog input channel returns what was last written to the analog output
//   of the same number (32767 at first);
// - the read stream: 16-bit samples (32-bit on a subdevice flagged SDF_LSAMPL, which
//   comedi_test's is not) in the kernel's buffer of 2 MiB (at most 20 MiB; comedi_set_buffer_size
//   rounds up to pages of 4096 bytes, fails with EPERM above the maximum and EBUSY while a command
//   runs); when the data not yet read exceed it, the buffer fills, the command ends, and once the
//   data in the buffer are read, read() fails with EPIPE; after a counted command's last sample it
//   returns 0; a non-blocking read with nothing there fails with EAGAIN; the subdevice stays busy
//   (a new comedi_command fails with EBUSY) until comedi_cancel or that end of the stream is read;
// - a device file without a board (a legacy minor before comedi_config) fails comedi_open with
//   ENODEV;
// - failures return -1 and leave the reason in comedi_errno.
//
// Options go beyond comedi_test where a test needs a board that has more: external trigger and
// clock sources, digital subdevices, a buffer that cannot grow, one range for all entries of a
// list.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "comedi/ComediCalls.h"
#include "component/EventPump.h"

namespace ComediFake {

using ComediBackend::Command;
using ComediBackend::Range;

struct FakeSubdevice {
    int type = ComediBackend::SubdeviceType::Unused;
    unsigned flags = 0;
    unsigned channels = 0;
    unsigned maxdata = 0;
    std::vector<Range> ranges;
};

struct FakeBoardSetup {
    std::string name = "comedi_test";
    std::vector<FakeSubdevice> subdevices;
    int readSubdevice = 0;
    unsigned amplitudeMicrovolts = 1000000;
    unsigned periodMicroseconds = 100000;
    std::size_t bufferBytes = 2097152;
    std::size_t maxBufferBytes = 20971520;
    // The board's uptime when the test's clock starts: the waveforms' phase and where the
    // kernel's 4 ms ticks fall.
    std::int64_t uptimeNs = 1'234'567'000;
    // Beyond comedi_test:
    bool externalSources = false;            // TRIG_EXT for start and scan begin
    std::int64_t triggerAfterNs = 0;         // the external trigger's edge after the start
    std::int64_t externalClockPeriodNs = 0;  // one scan per edge of the external clock
    bool oneRangePerList = false;            // a list with mixed ranges fails step 5
    bool noScanTimer = false;                // only a convert timer: scan begin TRIG_FOLLOW
    bool failGenericTimed = false;           // comedi_get_cmd_generic_timed fails (EIO)
    bool risingEdgeOnly = false;             // step 3 clears CR_INVERT of the trigger
    bool noTriggeredClock = false;           // an external start with an external clock: step 2
    bool neverSettles = false;               // a broken driver: step 4 every time
    bool failInstructions = false;           // single reads, writes and DIO fail (EIO)
    bool noNonBlocking = false;              // fcntl fails on the device file (ENOTTY)
    std::int64_t unplugAfterNs = -1;         // reads fail with ENODEV from then on
    std::int64_t endsAfterScans = -1;        // a broken driver: the stream ends (read() gives 0)
                                             // after this many scans of a counted command
};

// The comedi_test layout above.
FakeBoardSetup ComediTestSetup();
// comedi_test with digital subdevices added: 2 a DI of 4 channels, 3 a DO of 16, 4 a DIO of 24.
FakeBoardSetup WithDigitalSubdevices(FakeBoardSetup setup);

// One board: its state lasts across opens of its device file, like hardware.
class FakeBoard {
  public:
    FakeBoard(const VnsrLib::EventPump& clock, FakeBoardSetup setup);

    const FakeBoardSetup& Setup() const { return setup_; }

    // What the backend did to it.
    int opens = 0;
    int closes = 0;
    int cancels = 0;
    bool nonBlocking = false;
    bool blockingReadWouldHang = false;
    std::vector<Command> tested;          // every comedi_command_test, as asked
    std::vector<Command> started;         // every comedi_command, as accepted
    std::vector<std::string> dioConfigs;  // "subdevice/channel=direction"
    bool wroteInputLine = false;          // a bitfield write reached a line set to input

    // The levels the outside world drives on digital input lines.
    void DriveInputs(unsigned subdevice, unsigned bits) { driven_[subdevice] = bits; }
    unsigned Latch(unsigned subdevice) const;
    unsigned AnalogOutputCode(unsigned channel) const { return aoCodes_.at(channel); }

    // The code comedi_test gives for a channel on a range at `us` microseconds of uptime.
    unsigned WaveformCode(unsigned channel, unsigned range, std::int64_t us) const;
    std::size_t BufferBytes() const { return bufferBytes_; }

    bool Running() const { return active_ && !ended_; }

    // The seam's calls, for one open handle.
    int SubdeviceType(unsigned s) const;
    int SrcMask(unsigned s, Command& cmd, int& error) const;
    int GenericTimed(unsigned s, Command& cmd, unsigned len, unsigned periodNs, int& error);
    int CommandTest(Command& cmd) const;
    int SetBufferSize(unsigned s, unsigned bytes, int& error);
    int StartCommand(Command& cmd, int& error);
    int Cancel(unsigned s, int& error);
    long Read(std::span<std::byte> into);
    int DataRead(unsigned s, unsigned channel, unsigned range, unsigned aref, unsigned& data,
                 int& error);
    int DataWrite(unsigned s, unsigned channel, unsigned range, unsigned aref, unsigned data,
                  int& error);
    int DioConfig(unsigned s, unsigned channel, unsigned direction, int& error);
    int DioBitfield2(unsigned s, unsigned writeMask, unsigned& bits, unsigned base, int& error);

  private:
    const VnsrLib::EventPump& clock_;
    FakeBoardSetup setup_;
    std::vector<unsigned> aoCodes_;
    std::map<unsigned, unsigned> latches_;  // digital output latches by subdevice
    std::map<unsigned, unsigned> outputs_;  // DIO lines set to output, as bits
    std::map<unsigned, unsigned> driven_;

    // The running (or ended, not yet released) command.
    bool active_ = false;
    bool ended_ = false;
    bool overflowed_ = false;
    Command command_;
    std::int64_t startNs_ = 0;
    std::int64_t firstConvertUs_ = 0;  // uptime of the first conversion
    std::size_t bufferBytes_ = 0;
    std::size_t bytesRead_ = 0;
    std::size_t overflowLimit_ = 0;  // what stays readable after an overflow

    bool ValidSubdevice(unsigned s) const { return s < setup_.subdevices.size(); }
    std::int64_t NowNs() const;
    std::size_t TotalBytes() const;
    unsigned SampleBytes() const;
    std::size_t ProducedBytes() const;
    std::int64_t ConvertPeriodUs() const;
    std::int64_t ScanPeriodUs() const;
    std::int64_t ConvertTimeUs(std::size_t sample) const;
    unsigned SampleCode(std::size_t index) const;
    void Settle();
};

// Opens device files: each path is a board, or fails with an errno.
class FakeDevices final : public ComediBackend::ComediDevices {
  public:
    explicit FakeDevices(const VnsrLib::EventPump& clock) : clock_(clock) {}

    // The board stays with whoever keeps it, also when the devices are gone.
    std::shared_ptr<FakeBoard> AddBoard(const std::string& path, FakeBoardSetup setup);
    void FailOpen(const std::string& path, int error) { failures_[path] = error; }
    // A device file that is there without a board: comedi_open fails with ENODEV.
    void AddUnattached(const std::string& path);
    FakeBoard* Board(const std::string& path);
    std::vector<std::string> openedPaths;

    std::unique_ptr<ComediBackend::ComediCalls> Open(const std::string& path, int& error,
                                                     std::string& errorText) override;

  private:
    const VnsrLib::EventPump& clock_;
    std::map<std::string, std::shared_ptr<FakeBoard>> boards_;
    std::map<std::string, int> failures_;
};

}  // namespace ComediFake
