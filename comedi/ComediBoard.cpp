/*
 * Runs one counted analog-input block at a time on a Comedi board and reports its progress to a
 * BlockFeed. StartBlock turns the request into a plan, sizes the kernel buffer, starts the command
 * and schedules Poll. Poll collects raw bytes in running_ and reschedules itself until the block
 * is complete, the stream ends or a read fails. FinishBlock then converts the samples to counts
 * and volts and hands them over. An empty running_ means no block is active, and a late Poll
 * relies on that to do nothing.
 */
#include "comedi/ComediBoard.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ostream>
#include <span>

#include "comedi/ScanTiming.h"
#include "component/DriverName.h"

namespace ComediBackend {

namespace {
// Bytes taken from the device file per read.
constexpr std::size_t kReadChunk = 65536;

// The index counts samples, not bytes: sample 3 of a two-byte stream starts at byte 6. Widths
// other than 4 are read as two bytes. Copying with memcpy avoids reading the byte buffer through a
// wider type.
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
    // With 200000 bytes wanted, a maximum of 65536 and a present size of 65536, this gives 65536:
    // the shortfall is reported and the resize below is skipped, as nothing would grow. The block
    // still starts with the smaller buffer.
    const std::int64_t bytes = std::min<std::int64_t>(want, most);
    if (bytes < want) {
        diagnostics << "nulbase: " << board.Path() << ": the kernel buffer holds at most " << most
                    << " bytes of the " << want << " wanted: an event loop held up may lose data\n";
    }
    if (bytes > size && calls.SetBufferSize(plan.subdevice, static_cast<unsigned>(bytes)) < 0) {
        return CallFailed(board, "comedi_set_buffer_size");
    }
    return std::nullopt;
}
}  // namespace

// --- Devices ----------------------------------------------------------------------------------

bool ComediBoard::DriverOpens(const std::string& name) {
    // A recognised name is not enough; without a Comedi library behind the boards the driver does
    // not open.
    return VnsrLib::DriverNameOpens(name) && boards_.HasDevices();
}

std::optional<Outcome> ComediBoard::OpenDevice(std::int32_t number, VnsrLib::DeviceFacts& facts) {
    Outcome failure;
    const OpenBoard* board = boards_.Open(number, failure);
    if (board == nullptr) {
        return failure;
    }
    facts = {board->Label(), board->SubsystemMask()};
    return std::nullopt;
}

std::optional<VnsrLib::DeviceDescription> ComediBoard::Describe(std::int32_t number) {
    // Looks up without opening, so a device that has not been opened yet has no description.
    const OpenBoard* board = boards_.Find(number);
    if (board == nullptr) {
        return std::nullopt;
    }
    VnsrLib::DeviceDescription d{board->Name(), board->SubsystemMask()};
    d.dmaResource.fill(VnsrLib::LddId::NoResource);
    d.interruptResource.fill(VnsrLib::LddId::NoResource);
    // Comedi chooses DMA or interrupts itself; what the program may rely on is whether the
    // analog input runs commands at all.
    if (const SubdeviceInfo* ai = board->AcquisitionSubdevice()) {
        const auto sub = static_cast<std::size_t>(VnsrLib::SubsystemCode::AnalogInput);
        d.dmaResource[sub] = static_cast<std::int32_t>(ai->index);
        d.interruptResource[sub] = static_cast<std::int32_t>(ai->index);
    }
    return d;
}

// --- The block --------------------------------------------------------------------------------

Outcome ComediBoard::StartBlock(const RequestCopy& request, VnsrLib::BlockFeed& feed) {
    // The device must already be open, as nothing here opens it.
    OpenBoard& board = *boards_.Find(request.deviceNumber);
    AcquisitionPlan plan;
    if (auto refused = PlanAcquisition(request, board, gains_, plan)) {
        return *refused;
    }
    // The buffer is sized before the command starts. running_ is not touched until the command has
    // been accepted, so a refused start records no block.
    if (auto refused = SizeBuffer(board, plan, boards_.Diagnostics())) {
        return *refused;
    }
    if (board.Calls().StartCommand(plan.command) < 0) {
        return CallFailed(board, "comedi_command");
    }
    Running run;
    run.board = &board;
    run.feed = &feed;
    // Sized once for the whole block: 1000 scans of 4 channels at 2 bytes make 8000 bytes. Poll
    // takes this size as the end of the block, so it must not change while the command runs. The
    // cast comes first so that the product is computed as size_t.
    run.raw.assign(static_cast<std::size_t>(plan.scans) * plan.entries.size() * plan.sampleBytes,
                   std::byte{0});
    // An externally clocked plan skips the division by the period. Otherwise a period of 100000 ns
    // reads as 10000 scans/s.
    const std::string pacing =
        plan.externalClock ? "paced by the external clock"
                           : "a scan every " + Int(plan.periodNs) + " ns (" +
                                 NumberText(1e9 / static_cast<double>(plan.periodNs)) + " scans/s)";
    const Outcome ok =
        MakeOutcome(Result::Started,
                    {board.Label(), ChannelsText(static_cast<std::int64_t>(plan.entries.size())),
                     pacing, Int(plan.scans)});
    if (!plan.externalClock) {
        // The period the board runs at, for whoever reads the request back.
        feed.WriteBack(VnsrLib::SrId::RatePeriod,
                       VnsrLib::Value(static_cast<std::int32_t>(NanosecondsToTics(plan.periodNs))));
    }
    // The plan is moved from here, so the message and the written-back period have to be produced
    // above.
    run.plan = std::move(plan);
    // Stored before the feed is told and the first step is scheduled, because Poll returns at once
    // when running_ is empty.
    running_ = std::move(run);

    // The new request takes the one buffer.
    feed.Started();
    feed.StepAfter(PollInterval, [this] { Poll(); });
    return ok;
}

void ComediBoard::Poll() {
    // A step scheduled before the block was cancelled can still arrive; it ends here without
    // scheduling another.
    if (!running_) {
        return;
    }
    Running& run = *running_;
    ComediCalls& calls = run.board->Calls();
    while (run.bytesIn < run.raw.size()) {
        // Never asks for more than the block still lacks. With 100000 bytes missing, full reads
        // take 65536 and then 34464.
        const std::size_t want = std::min(kReadChunk, run.raw.size() - run.bytesIn);
        const long n =
            calls.Read(run.board->Fd(), std::span<std::byte>(run.raw).subspan(run.bytesIn, want));
        if (n > 0) {
            run.bytesIn += static_cast<std::size_t>(n);
            continue;
        }
        // No data yet, or an interrupted call: neither is a failure. bytesIn keeps its value, so
        // the next step continues where this one stopped.
        if (n == -EAGAIN || n == -EINTR) {
            run.feed->StepAfter(PollInterval, [this] { Poll(); });
            return;
        }
        // CancelBlock destroys the object `run` refers to, so what the messages and the feed need
        // is copied out first. `calls` belongs to the board, which outlives the block, and can
        // still be used below.
        const std::string path = run.board->Path();
        const std::size_t got = run.bytesIn / run.plan.sampleBytes;
        const std::size_t total = run.raw.size() / run.plan.sampleBytes;
        VnsrLib::BlockFeed& feed = *run.feed;
        CancelBlock();
        if (n == -EPIPE) {
            // The board's buffer overflowed: the block lost data and the command has ended.
            boards_.Diagnostics() << "nulbase: " << path << ": data lost after " << got << " of "
                                  << total << " samples: the buffer overflowed\n";
            feed.Overran();
            return;
        }
        // Reached for an end of stream (n is 0) as well as for other read errors; the system's
        // text is added only when there is an error number.
        boards_.Diagnostics() << "nulbase: " << path << ": the command ended after " << got
                              << " of " << total << " samples"
                              << (n < 0 ? ": " + calls.ErrorText(static_cast<int>(-n)) : "")
                              << '\n';
        feed.Ended();
        return;
    }
    FinishBlock();
}

void ComediBoard::FinishBlock() {
    // The block is moved out and running_ cleared before the feed hears of it, so state set up by
    // a new StartBlock during Filled would not be wiped here.
    Running run = std::move(*running_);
    running_.reset();
    // The count is reached; cancelling frees the subdevice for the next command.
    run.board->Calls().Cancel(run.plan.subdevice);

    const std::size_t n = run.plan.entries.size();
    const std::size_t total = run.raw.size() / run.plan.sampleBytes;
    VnsrLib::BlockData data;
    data.counts.resize(total);
    data.volts.resize(total);
    for (std::size_t i = 0; i < total; ++i) {
        // Samples arrive scan by scan with the channels interleaved. With 3 entries, sample 7
        // belongs to entry 1 of the third scan and is converted with that entry's settings.
        const ScanEntry& e = run.plan.entries[i % n];
        const unsigned code = CodeAt(run.raw, i, run.plan.sampleBytes);
        data.counts[i] = CountsOf(code, e);
        data.volts[i] = VoltsOf(code, e);
    }
    run.feed->Filled(std::move(data), run.plan.notify);
}

// Does nothing when no block runs, so it may be called repeatedly. The feed is not notified; Poll
// does that itself after calling this.
void ComediBoard::CancelBlock() {
    if (!running_) {
        return;
    }
    running_->board->Calls().Cancel(running_->plan.subdevice);
    running_.reset();
}

}  // namespace ComediBackend
