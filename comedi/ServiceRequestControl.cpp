/*
 * Carries out a host's requests on a Comedi board: Refresh copies the request table, runs the copy
 * through Execute and stores the outcome in the table. Writing the driver name is the exception,
 * as it opens or releases the driver at once. Start leads either to a single-value handler, which
 * finishes within the call, or to StartAcquisition, which starts a command and returns. Poll then
 * gathers raw bytes until FinishBlock converts them into buffer_, while a failed read or Stop ends
 * the command early through EndCommand. running_ marks a command in progress and is cleared before
 * the closing events are posted.
 */
#include "comedi/ServiceRequestControl.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <ostream>
#include <span>
#include <variant>

namespace ComediBackend {

using VnsrLib::DispatchId;
using VnsrLib::Value;
namespace SrId = VnsrLib::SrId;
namespace Sub = VnsrLib::SubsystemCode;

namespace {
std::string Int(std::int64_t v) {
    return std::to_string(v);
}

// The one buffer a request fills is buffer 0.
constexpr std::int16_t kBufferIndex = 0;
// Bytes taken from the device file per read.
constexpr std::size_t kReadChunk = 65536;

// The sizes are compared first because std::equal with three iterators would read past the end of
// a shorter b. The casts matter because toupper is undefined for a negative char.
bool SameIgnoringCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::toupper(static_cast<unsigned char>(x)) ==
                      std::toupper(static_cast<unsigned char>(y));
           });
}

// Strings are quoted so that a message tells the text "5" from the number 5.
std::string ValueText(const Value& v) {
    return v.IsString() ? "\"" + v.AsString() + "\"" : NumberText(v.AsDouble());
}

// Sample i of the raw stream, in the host's byte order; with 2-byte samples, i = 3 reads bytes 6
// and 7. A width other than 4 is read as 2. memcpy avoids reading through a misaligned or wrongly
// typed pointer.
unsigned CodeAt(const std::vector<std::byte>& raw, std::size_t i, unsigned sampleBytes) {
    if (sampleBytes == 4) {
        std::uint32_t v = 0;
        std::memcpy(&v, raw.data() + i * 4, 4);
        return v;
    }
    std::uint16_t v = 0;
    std::memcpy(&v, raw.data() + i * 2, 2);
    return v;
}

// Fetches the error itself, so call it directly after the failing call, before another Comedi call
// can replace that error.
Outcome CallFailed(OpenBoard& board, const char* call) {
    ComediCalls& calls = board.Calls();
    return MakeOutcome(Result::CallFailed,
                       {call, Int(board.Number()), board.Label(), calls.ErrorText(calls.Errno())});
}

// Grows the kernel's buffer of the stream to what the plan wants, within the buffer's maximum;
// a larger buffer is left as it is.
std::optional<Outcome> SizeBuffer(OpenBoard& board, const AcquisitionPlan& plan,
                                  std::ostream& diagnostics) {
    ComediCalls& calls = board.Calls();
    const int size = calls.BufferSize(plan.subdevice);
    if (size < 0) {
        return CallFailed(board, "comedi_get_buffer_size");
    }
    const std::int64_t want = WantedBufferBytes(plan);
    if (size >= want) {
        return std::nullopt;
    }
    const int most = calls.MaxBufferSize(plan.subdevice);
    if (most < 0) {
        return CallFailed(board, "comedi_get_max_buffer_size");
    }
    // With 200000 bytes wanted and a maximum of 65536, bytes becomes 65536: the shortfall is
    // reported, but the acquisition still goes ahead.
    const std::int64_t bytes = std::min<std::int64_t>(want, most);
    if (bytes < want) {
        diagnostics << "nulbase: " << board.Path() << ": the kernel buffer holds at most " << most
                    << " bytes of the " << want << " wanted: an event loop held up may lose data\n";
    }
    // A buffer already at its maximum but smaller than wanted gets here with bytes equal to size,
    // and the call is skipped.
    if (bytes > size && calls.SetBufferSize(plan.subdevice, static_cast<unsigned>(bytes)) < 0) {
        return CallFailed(board, "comedi_set_buffer_size");
    }
    return std::nullopt;
}

// Three ports give "ports 0 to 2", the numbers a request may use.
std::string PortsText(const std::vector<DigitalPort>& ports) {
    if (ports.empty()) {
        return "none";
    }
    return ports.size() == 1 ? "port 0"
                             : "ports 0 to " + Int(static_cast<std::int64_t>(ports.size()) - 1);
}
}  // namespace

// One trailing "$" is dropped before comparing. "*.DLL" is compared as literal text, not as a
// pattern, so a name such as "other.dll" does not match through it.
bool DriverNameOpens(const std::string& name) {
    std::string base = name;
    if (!base.empty() && base.back() == '$') {
        base.pop_back();
    }
    return SameIgnoringCase(base, DriverName) || SameIgnoringCase(base, "*.DLL");
}

// boards is kept by reference and used again by the destructor, so it must outlive the control.
ServiceRequestControl::ServiceRequestControl(Boards& boards, VnsrLib::EventPump& pump)
    : boards_(boards), events_(pump) {}

// A pending Poll callback captures this, so the events have to be withdrawn before the members are
// destroyed.
ServiceRequestControl::~ServiceRequestControl() {
    Release();
}

// --- Properties -------------------------------------------------------------------------------

void ServiceRequestControl::SetProperty(DispatchId id, const Value& value) {
    // The name is not stored in the table: writing it acts at once, without waiting for Refresh.
    if (id == SrId::Req_DLL_name) {
        WriteDriverName(value.AsString());
        return;
    }
    table_.Write(id, value);
}

Value ServiceRequestControl::GetProperty(DispatchId id) {
    // Gives back the name as the host wrote it, with its case and any "$", while the driver is
    // open.
    if (id == SrId::Req_DLL_name) {
        return driverOpen_ ? driverName_ : std::string();
    }
    return table_.Read(id);
}

void ServiceRequestControl::SetChannelListEntry(std::int16_t& index, std::int16_t& channel) {
    table_.SetListChannel(index, channel);
}

void ServiceRequestControl::SetGainCodeListEntry(std::int16_t& index, std::int16_t gainCodeWord) {
    table_.SetListGainCodeWord(index, gainCodeWord);
}

// A name that does not match, or a machine without devices, ends in Release: a running command is
// cancelled and the boards are closed.
void ServiceRequestControl::WriteDriverName(const std::string& name) {
    if (DriverNameOpens(name) && boards_.HasDevices()) {
        // Naming the open driver again keeps it open, and a running command with it.
        driverName_ = name;
        driverOpen_ = true;
        return;
    }
    Release();
}

void ServiceRequestControl::Release() {
    // Releasing takes the boards away from the request: no event may follow.
    events_.WithdrawAll();
    // The cancel goes through the board pointer obtained from boards_, so it has to come before
    // CloseAll. Unlike Stop, this posts no RequestDone.
    if (running_) {
        running_->board->Calls().Cancel(running_->plan.subdevice);
        running_.reset();
    }
    // Clears the filled flag too, so BufferToArray fails until another block completes.
    buffer_ = Buffer{};
    boards_.CloseAll();
    driverName_.clear();
    driverOpen_ = false;
}

// --- Methods ----------------------------------------------------------------------------------

Value ServiceRequestControl::GainToCode(float& gain) {
    return gains_.CodeOf(gain);
}

Value ServiceRequestControl::SecondsToTics(std::int16_t base, float seconds) {
    // The qualified name selects the free function; unqualified, the call would find this member
    // and recurse without end.
    return ComediBackend::SecondsToTics(base, seconds);
}

// Copies count samples, starting at firstSample, out of the last completed block. Both forms were
// computed by FinishBlock, so nothing is converted here. A refused call returns 0 and leaves the
// destination untouched.
Value ServiceRequestControl::BufferToArray(std::int16_t& bufferIndex, std::int32_t firstSample,
                                           std::int32_t& count, VnsrLib::BufferArray destination,
                                           std::int32_t kind, float /*arg6*/, float /*arg7*/) {
    constexpr std::int32_t failed = 0;
    if (!buffer_.filled || bufferIndex != kBufferIndex || firstSample < 0 || count < 0) {
        return failed;
    }
    const auto first = static_cast<std::size_t>(firstSample);
    const auto n = static_cast<std::size_t>(count);
    // In a block of 1000 samples, first 990 with count 10 passes and count 11 is refused. Both
    // values are known to be non-negative by now, so the sum cannot wrap.
    if (first + n > buffer_.counts.size()) {
        return failed;
    }
    const auto from = static_cast<std::ptrdiff_t>(first);
    if (kind == VnsrLib::ConversionKind::Counts) {
        // get_if gives null when the host passed an array of another element type: counts need
        // 32-bit integers, volts need doubles.
        auto* out = std::get_if<std::span<std::int32_t>>(&destination);
        if (out == nullptr || out->size() < n) {
            return failed;
        }
        std::copy_n(buffer_.counts.begin() + from, n, out->begin());
        return VnsrLib::BufferToArraySuccess;
    }
    if (kind == VnsrLib::ConversionKind::Volts) {
        auto* out = std::get_if<std::span<double>>(&destination);
        if (out == nullptr || out->size() < n) {
            return failed;
        }
        std::copy_n(buffer_.volts.begin() + from, n, out->begin());
        return VnsrLib::BufferToArraySuccess;
    }
    return failed;
}

// --- Executions -------------------------------------------------------------------------------

void ServiceRequestControl::Refresh() {
    // The handlers work on a copy but may write to the table meanwhile, such as a value read or
    // the actual period. The result goes in last, for success and refusal alike.
    const Outcome outcome = Execute(table_.Copy());
    table_.SetResult(outcome.code, outcome.text);
}

Outcome ServiceRequestControl::Execute(const RequestCopy& request) {
    switch (request.operation) {
        case VnsrLib::OperationCode::Start:
            return Start(request);
        case VnsrLib::OperationCode::Stop:
            return Stop();
        case VnsrLib::OperationCode::InitDevice:
            return InitializeDevice(request);
        case VnsrLib::OperationCode::ResultCheck:
            // The host has seen the failure; the board has nothing left to report.
            return MakeOutcome(Result::Ok);
        default:
            return MakeOutcome(Result::UnknownOperation, {Int(request.operation)});
    }
}

Outcome ServiceRequestControl::InitializeDevice(const RequestCopy& request) {
    if (!driverOpen_) {
        return MakeOutcome(Result::DriverNotOpen);
    }
    Outcome failure;
    if (boards_.Open(request.deviceNumber, failure) == nullptr) {
        return failure;
    }
    // A device-level initialisation leaves a running command alone.
    return MakeOutcome(Result::Ok);
}

// The order of the checks decides which refusal the host sees: a device that cannot be opened is
// reported ahead of a bad subsystem, mode or style.
Outcome ServiceRequestControl::Start(const RequestCopy& request) {
    if (!driverOpen_) {
        return MakeOutcome(Result::DriverNotOpen);
    }
    Outcome failure;
    OpenBoard* board = boards_.Open(request.deviceNumber, failure);
    if (board == nullptr) {
        return failure;
    }
    const std::int32_t sub = request.subsystem;
    if (sub == Sub::Device || sub == Sub::CounterTimer) {
        return MakeOutcome(Result::SubsystemTakesNoTransfer, {Int(sub), SubsystemName(sub)});
    }
    if (sub < Sub::AnalogInput || sub > Sub::DigitalOutput) {
        return MakeOutcome(Result::UnknownSubsystem, {Int(sub)});
    }
    // Bit number sub of the mask stands for the subsystem, so 3 tests the value 8; the range check
    // above keeps the shift small. The analog handlers dereference the subdevice they look up, so
    // this test must come before them.
    if ((board->SubsystemMask() & (1 << sub)) == 0) {
        return MakeOutcome(Result::NoSuchSubsystemOnDevice,
                           {Int(board->Number()), board->Label(), SubsystemName(sub)});
    }
    if (request.mode < VnsrLib::ModeCode::Polled || request.mode > VnsrLib::ModeCode::Interrupt) {
        return MakeOutcome(Result::UnknownTransferMode, {Int(request.mode)});
    }
    if (request.requestStyle == VnsrLib::RequestStyleCode::Buffered) {
        if (sub != Sub::AnalogInput) {
            return MakeOutcome(Result::SingleValuesOnly, {SubsystemName(sub)});
        }
        return StartAcquisition(request, *board);
    }
    if (request.requestStyle != VnsrLib::RequestStyleCode::SingleValue) {
        return MakeOutcome(Result::UnknownRequestStyle, {Int(request.requestStyle)});
    }
    switch (sub) {
        case Sub::AnalogInput:
            return ReadAnalogInput(request, *board);
        case Sub::AnalogOutput:
            return WriteAnalogOutput(request, *board);
        case Sub::DigitalInput:
            return ReadDigitalInput(request, *board);
        // The range check above leaves DigitalOutput as the remaining case.
        default:
            return WriteDigitalOutput(request, *board);
    }
}

// Whatever can refuse the request comes before buffer_ and running_ are changed, so a refused
// start leaves the previous block readable.
Outcome ServiceRequestControl::StartAcquisition(const RequestCopy& request, OpenBoard& board) {
    // running_ is cleared before RequestDone is posted, so events_ is asked as well whether an
    // earlier request is still finishing.
    if (running_ || events_.Finishing()) {
        return MakeOutcome(Result::Busy);
    }
    AcquisitionPlan plan;
    if (auto refused = PlanAcquisition(request, board, gains_, plan)) {
        return *refused;
    }
    // Must come before the command starts: Comedi does not resize the buffer of a busy subdevice.
    if (auto refused = SizeBuffer(board, plan, boards_.Diagnostics())) {
        return *refused;
    }
    ComediCalls& calls = board.Calls();
    if (calls.StartCommand(plan.command) < 0) {
        return MakeOutcome(Result::CallFailed, {"comedi_command", Int(board.Number()),
                                                board.Label(), calls.ErrorText(calls.Errno())});
    }
    // The new request takes the one buffer.
    buffer_ = Buffer{};
    Running run;
    run.board = &board;
    // 1000 scans of 4 entries at 2 bytes make 8000 bytes. This size is also the end condition of
    // Poll, which reads until bytesIn reaches it.
    run.raw.assign(static_cast<std::size_t>(plan.scans) * plan.entries.size() * plan.sampleBytes,
                   std::byte{0});
    // A period of 1000000 ns gives 1000 scans/s. These texts are built before plan is moved into
    // run below.
    const std::string pacing =
        plan.externalClock ? "paced by the external clock"
                           : "a scan every " + Int(plan.periodNs) + " ns (" +
                                 NumberText(1e9 / static_cast<double>(plan.periodNs)) + " scans/s)";
    const Outcome ok =
        MakeOutcome(Result::Started,
                    {board.Label(), ChannelsText(static_cast<std::int64_t>(plan.entries.size())),
                     pacing, Int(plan.scans)});
    // With an external clock, the RatePeriod the host wrote is left as it is.
    if (!plan.externalClock) {
        // The period the board runs at, for whoever reads the request back.
        table_.Write(VnsrLib::SrId::RatePeriod,
                     VnsrLib::Value(static_cast<std::int32_t>(NanosecondsToTics(plan.periodNs))));
    }
    run.plan = std::move(plan);
    running_ = std::move(run);

    // Posted before the first poll is scheduled, and so ahead of the events that end the request.
    events_.PostEvent([](VnsrLib::VantrelSREvents& sink) { sink.RequestStarted(); });
    // running_ must be set by now, since it holds the key with which EndCommand withdraws the
    // poll.
    running_->pollKey = events_.PostAfter(PollInterval, [this] { Poll(); });
    return ok;
}

// Reads what the board has ready, then either schedules itself again, finishes the full block, or
// ends the command on a failure. bytesIn carries the progress from one poll to the next.
void ServiceRequestControl::Poll() {
    if (!running_) {
        return;
    }
    Running& run = *running_;
    ComediCalls& calls = run.board->Calls();
    while (run.bytesIn < run.raw.size()) {
        // A block of 100000 bytes is asked for as 65536 and then 34464 if the reads are filled;
        // the limit keeps a read from running past the end of raw.
        const std::size_t want = std::min(kReadChunk, run.raw.size() - run.bytesIn);
        const long n =
            calls.Read(run.board->Fd(), std::span<std::byte>(run.raw).subspan(run.bytesIn, want));
        if (n > 0) {
            run.bytesIn += static_cast<std::size_t>(n);
            continue;
        }
        // Nothing is ready yet, or a signal interrupted the read: neither is a failure, so the
        // command stays and is polled again later.
        if (n == -EAGAIN || n == -EINTR) {
            running_->pollKey = events_.PostAfter(PollInterval, [this] { Poll(); });
            return;
        }
        // EndCommand destroys the object run refers to, so what the messages need is copied first.
        // calls stays valid because it belongs to the board.
        const std::string path = run.board->Path();
        const std::size_t got = run.bytesIn / run.plan.sampleBytes;
        const std::size_t total = run.raw.size() / run.plan.sampleBytes;
        EndCommand();
        if (n == -EPIPE) {
            // The board's buffer overflowed: the block lost data and the command has ended.
            boards_.Diagnostics() << "nulbase: " << path << ": data lost after " << got << " of "
                                  << total << " samples: the buffer overflowed\n";
            events_.PostEvent([](VnsrLib::VantrelSREvents& sink) { sink.DataOverrun(); });
        } else {
            // An end of file (n of 0) before the block is full also comes here, without an error
            // text. The host gets RequestDone but no DataOverrun.
            boards_.Diagnostics() << "nulbase: " << path << ": the command ended after " << got
                                  << " of " << total << " samples"
                                  << (n < 0 ? ": " + calls.ErrorText(static_cast<int>(-n)) : "")
                                  << '\n';
        }
        // buffer_ was emptied at the start and stays unfilled, so BufferToArray fails after a
        // block that was cut short.
        events_.PostRequestDone();
        return;
    }
    FinishBlock();
}

// Called from Poll once raw is full. That poll has already fired and was not scheduled again, so
// there is none to withdraw, unlike in EndCommand.
void ServiceRequestControl::FinishBlock() {
    Running run = std::move(*running_);
    running_.reset();
    // The count is reached; cancelling frees the subdevice for the next command.
    run.board->Calls().Cancel(run.plan.subdevice);

    const std::size_t n = run.plan.entries.size();
    const std::size_t total = run.raw.size() / run.plan.sampleBytes;
    buffer_.counts.resize(total);
    buffer_.volts.resize(total);
    for (std::size_t i = 0; i < total; ++i) {
        // Samples lie scan by scan in channel-list order: with 3 entries, sample 7 belongs to
        // entry 1 of scan 2, both counted from 0. Each entry supplies its own conversion.
        const ScanEntry& e = run.plan.entries[i % n];
        const unsigned code = CodeAt(run.raw, i, run.plan.sampleBytes);
        buffer_.counts[i] = CountsOf(code, e);
        buffer_.volts[i] = VoltsOf(code, e);
    }
    // Set once both arrays are complete and before BufferReady is posted, so a sink can fetch the
    // data from inside that event.
    buffer_.filled = true;
    if (run.plan.notify) {
        events_.PostEvent([](VnsrLib::VantrelSREvents& sink) {
            // BufferReady takes the index by reference, so it gets a local variable rather than
            // the constant.
            std::int16_t index = kBufferIndex;
            sink.BufferReady(index);
        });
    }
    events_.PostRequestDone();
}

// Posts no event itself; Poll and Stop do so afterwards. The poll is withdrawn and the command
// cancelled while running_ still holds the key and the board.
void ServiceRequestControl::EndCommand() {
    if (!running_) {
        return;
    }
    events_.Withdraw(running_->pollKey);
    running_->board->Calls().Cancel(running_->plan.subdevice);
    running_.reset();
}

Outcome ServiceRequestControl::Stop() {
    // Stopping with nothing running succeeds but posts no RequestDone.
    if (!running_) {
        return MakeOutcome(Result::Ok);
    }
    // The partial block is discarded: no buffer is filled.
    EndCommand();
    events_.PostRequestDone();
    return MakeOutcome(Result::Ok);
}

Outcome ServiceRequestControl::ReadAnalogInput(const RequestCopy& request, OpenBoard& board) {
    if (running_) {
        return MakeOutcome(Result::Busy);  // the converter belongs to the command
    }
    const SubdeviceInfo* ai = board.AnalogInput();
    ScanEntry entry;
    if (auto refused = CheckInputEntry(board, *ai, request.startChannel, request.startGainCode,
                                       gains_, "", entry)) {
        return *refused;
    }
    if (request.zeroCorrection == VnsrLib::ZeroCorrectionCode::On) {
        return MakeOutcome(Result::ZeroCorrectionNotAvailable);
    }
    ComediCalls& calls = board.Calls();
    unsigned code = 0;
    if (calls.DataRead(ai->index, entry.channel, entry.range, entry.aref, code) < 0) {
        return MakeOutcome(Result::CallFailed, {"comedi_data_read", Int(board.Number()),
                                                board.Label(), calls.ErrorText(calls.Errno())});
    }
    // The host reads the sample back from the request's I/O value, as counts rather than the
    // board's raw code.
    table_.SetIoValue(CountsOf(code, entry));
    return MakeOutcome(Result::Ok);
}

// There is no test of running_ here: a command occupies the analog input, not the output.
Outcome ServiceRequestControl::WriteAnalogOutput(const RequestCopy& request, OpenBoard& board) {
    const SubdeviceInfo* ao = board.FirstOfType(SubdeviceType::AnalogOutput);
    ScanEntry entry;
    if (auto refused = CheckOutputChannel(board, *ao, request.startChannel, request.startGainCode,
                                          gains_, entry)) {
        return *refused;
    }
    // A value that is not a number becomes NaN and is refused by the range test below.
    const double written = request.ioValue.IsNumber() ? request.ioValue.AsDouble() : std::nan("");
    // 2.5 becomes 2 and 3.5 becomes 4. With a maxdata of 4095, 4095.4 is written as 4095, while
    // 4095.5 becomes 4096 and is refused.
    const double code = std::nearbyint(written);  // halves to even
    // Written as a negated "in range" because comparisons with NaN are false: testing for below or
    // above would let NaN through to the cast, where it is undefined.
    if (!(code >= 0.0 && code <= static_cast<double>(entry.maxdata))) {
        return MakeOutcome(Result::OutputCodeOutOfRange,
                           {ValueText(request.ioValue), Int(entry.maxdata), Int(board.Number()),
                            board.Label(), Int(entry.channel)});
    }
    ComediCalls& calls = board.Calls();
    if (calls.DataWrite(ao->index, entry.channel, entry.range, entry.aref,
                        static_cast<unsigned>(code)) < 0) {
        return MakeOutcome(Result::CallFailed, {"comedi_data_write", Int(board.Number()),
                                                board.Label(), calls.ErrorText(calls.Errno())});
    }
    return MakeOutcome(Result::Ok);
}

Outcome ServiceRequestControl::ReadDigitalInput(const RequestCopy& request, OpenBoard& board) {
    const std::vector<DigitalPort>& ports = board.InputPorts();
    const std::int32_t port = request.startChannel;
    if (port < 0 || static_cast<std::size_t>(port) >= ports.size()) {
        return MakeOutcome(Result::PortNotAvailable, {"input", Int(port), Int(board.Number()),
                                                      board.Label(), PortsText(ports)});
    }
    const DigitalPort& p = ports[static_cast<std::size_t>(port)];
    ComediCalls& calls = board.Calls();
    unsigned bits = 0;
    // A write mask of 0 changes no line. The base channel makes bit 0 of the result the port's
    // first line.
    if (calls.DioBitfield2(p.subdevice, 0, bits, p.baseChannel) < 0) {
        return MakeOutcome(Result::CallFailed, {"comedi_dio_bitfield2", Int(board.Number()),
                                                board.Label(), calls.ErrorText(calls.Errno())});
    }
    // Drops the bits of channels beyond the port: for a width of 4 the mask is 15, and 0xA7 reads
    // as 7.
    table_.SetIoValue(static_cast<std::int32_t>(bits & ((1u << p.width) - 1u)));
    return MakeOutcome(Result::Ok);
}

Outcome ServiceRequestControl::WriteDigitalOutput(const RequestCopy& request, OpenBoard& board) {
    const std::vector<DigitalPort>& ports = board.OutputPorts();
    const std::int32_t port = request.startChannel;
    if (port < 0 || static_cast<std::size_t>(port) >= ports.size()) {
        return MakeOutcome(Result::PortNotAvailable, {"output", Int(port), Int(board.Number()),
                                                      board.Label(), PortsText(ports)});
    }
    const DigitalPort& p = ports[static_cast<std::size_t>(port)];
    // A width of 8 gives 255, which serves both as the largest value and, below, as the write
    // mask.
    const std::int64_t highest = (std::int64_t{1} << p.width) - 1;
    const std::optional<std::int32_t> value = request.ioValue.ToInt32();
    // The last comparison refuses fractions: 3.5 does not equal the integer it converts to. The
    // test for an empty value comes first, so the later ones can dereference it.
    if (!value || *value < 0 || *value > highest || request.ioValue.AsDouble() != *value) {
        return MakeOutcome(Result::PortValueOutOfRange,
                           {ValueText(request.ioValue), Int(port), Int(p.width), Int(highest)});
    }
    ComediCalls& calls = board.Calls();
    auto failed = [&](const char* call) {
        return MakeOutcome(Result::CallFailed, {call, Int(board.Number()), board.Label(),
                                                calls.ErrorText(calls.Errno())});
    };
    if (p.configurable) {
        // A port of width 8 at base channel 8 covers channels 8 to 15. Lines already marked as
        // outputs are skipped, so later writes go straight to the bitfield.
        for (unsigned c = p.baseChannel; c < p.baseChannel + p.width; ++c) {
            if (!board.IsOutputLine(p.subdevice, c)) {
                if (calls.DioConfig(p.subdevice, c, DioOutput) < 0) {
                    return failed("comedi_dio_config");
                }
                // Marked only after the call succeeded, so a line that failed is configured again
                // on the next write.
                board.MarkOutputLine(p.subdevice, c);
            }
        }
    }
    // A variable of its own, because comedi_dio_bitfield2 writes the lines' state back into it.
    unsigned bits = static_cast<unsigned>(*value);
    if (calls.DioBitfield2(p.subdevice, static_cast<unsigned>(highest), bits, p.baseChannel) < 0) {
        return failed("comedi_dio_bitfield2");
    }
    return MakeOutcome(Result::Ok);
}

}  // namespace ComediBackend
