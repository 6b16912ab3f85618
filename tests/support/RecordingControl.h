#pragma once
// Test doubles of the two driver controls: every call is logged as one line of text and reads
// are answered from a script. Builder and device-access tests compare the log with the exact
// wire sequence.
//
// Log lines: "<control> <kind> <id> <args>", for example
//   "SR set 126 i16 0"            property write
//   "SR get 3"                    property read
//   "SR call -550"                Refresh
//   "SR call 149 sng -1"          GainToCode
//   "SR call 151 i16 253 sng 0.001"
//   "SR call 160 i16 0 i32 0 i32 6 arr i32[6] i32 3 sng 0 sng 0"
//   "SR index 163 i16 0 i16 5"    indexed write (index, value)
//   "LDD set 3 i16 0"

#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "component/VantrelEvents.h"
#include "component/VantrelLDD.h"
#include "component/VantrelSR.h"

namespace TestSupport {

class CallLog {
  public:
    void Add(std::string line) { lines_.push_back(std::move(line)); }
    const std::vector<std::string>& Lines() const { return lines_; }
    void Clear() { lines_.clear(); }

  private:
    std::vector<std::string> lines_;
};

// Answers for reads: a queue per id (used first to last; the last answer repeats), or the
// last value written to the property, or a default of i16 0.
class ReadScript {
  public:
    void Answer(VnsrLib::DispatchId id, std::vector<VnsrLib::Value> values);
    VnsrLib::Value Next(VnsrLib::DispatchId id,
                        const std::map<VnsrLib::DispatchId, VnsrLib::Value>& written);

  private:
    std::map<VnsrLib::DispatchId, std::deque<VnsrLib::Value>> answers_;
};

class RecordingSR final : public VnsrLib::VantrelSR {
  public:
    explicit RecordingSR(CallLog& log) : log_(log) {}

    ReadScript& Reads() { return reads_; }
    // Results of the methods, scripted like reads (by method id).
    ReadScript& Results() { return results_; }
    // Runs inside Refresh (after it is logged), to let a test act as the board.
    std::function<void()> onRefresh;
    // Fills BufferToArray's destination: called with (kind, destination).
    std::function<void(std::int32_t, VnsrLib::BufferArray)> onBufferToArray;

    void SetProperty(VnsrLib::DispatchId id, const VnsrLib::Value& value) override;
    VnsrLib::Value GetProperty(VnsrLib::DispatchId id) override;
    void Refresh() override;
    VnsrLib::Value GainToCode(float& gain) override;
    VnsrLib::Value SecondsToTics(std::int16_t base, float seconds) override;
    VnsrLib::Value BufferToArray(std::int16_t& bufferIndex, std::int32_t arg2, std::int32_t& count,
                                 VnsrLib::BufferArray destination, std::int32_t kind, float arg6,
                                 float arg7) override;
    void SetChannelListEntry(std::int16_t& index, std::int16_t& channel) override;
    void SetGainCodeListEntry(std::int16_t& index, std::int16_t gainCodeWord) override;
    void SetEventSink(VnsrLib::VantrelSREvents* sink) override { sink_ = sink; }

    VnsrLib::VantrelSREvents* Sink() const { return sink_; }
    // The last value written to a property (i16 0 if never written).
    VnsrLib::Value Written(VnsrLib::DispatchId id) const;

  private:
    CallLog& log_;
    ReadScript reads_;
    ReadScript results_;
    std::map<VnsrLib::DispatchId, VnsrLib::Value> written_;
    VnsrLib::VantrelSREvents* sink_ = nullptr;
};

class RecordingLDD final : public VnsrLib::VantrelLDD {
  public:
    explicit RecordingLDD(CallLog& log) : log_(log) {}
    ReadScript& Reads() { return reads_; }

    void SetProperty(VnsrLib::DispatchId id, const VnsrLib::Value& value) override;
    VnsrLib::Value GetProperty(VnsrLib::DispatchId id) override;

  private:
    CallLog& log_;
    ReadScript reads_;
    std::map<VnsrLib::DispatchId, VnsrLib::Value> written_;
};

// Both controls on one log, the usual fixture.
struct RecordingControls {
    CallLog log;
    RecordingSR sr{log};
    RecordingLDD ldd{log};
};

}  // namespace TestSupport
