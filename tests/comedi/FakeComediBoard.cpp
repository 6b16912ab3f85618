/*
 * Emulates comedi boards in memory, timed by the EventPump's clock, so commands, single
 * conversions and digital lines run without a driver. FakeDevices maps a path to a FakeBoard, and
 * its Open hands out a FakeCalls that passes calls on to that board and keeps the error number.
 * Samples are never stored: StartCommand notes when the command began, and Read works out from the
 * clock how many bytes exist by now and computes each code from its index. Data therefore appears
 * only as the clock moves on. The board stays busy until Read reports the end or a failure of the
 * stream, or Cancel is called.
 */
#include "tests/comedi/FakeComediBoard.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

namespace ComediFake {

namespace T = ComediBackend::Trig;
namespace ST = ComediBackend::SubdeviceType;
namespace SF = ComediBackend::SubdeviceFlag;
using ComediBackend::ArefOf;
using ComediBackend::ChannelOf;
using ComediBackend::RangeOf;

namespace {
constexpr unsigned kReadable = 0x00010000;  // SDF_READABLE
constexpr unsigned kWritable = 0x00020000;  // SDF_WRITABLE
constexpr unsigned kCmd = 0x00001000;       // SDF_CMD
constexpr unsigned kCmdWrite = 0x00004000;  // SDF_CMD_WRITE
constexpr unsigned kNsPerUs = 1000;
// The kernel's timer tick: HZ 250.
constexpr std::int64_t kJiffyNs = 4'000'000;
constexpr std::size_t kPageBytes = 4096;
// The longest channel list comedi_test's analog input takes: twice its channels.
constexpr unsigned kListLength = 16;
// FileDescriptor hands this number out, and Read and MakeNonBlocking answer any other with EBADF,
// so a caller that mixes up descriptors is noticed.
constexpr int kFakeFd = 7;

// v & (v - 1) clears the lowest set bit, so nothing is left when there was just one: 0x10 passes,
// 0x12 leaves 0x10 and fails. Zero is refused separately, as it would pass the bit test.
bool OneBit(unsigned v) {
    return v != 0 && (v & (v - 1)) == 0;
}

// DIV_ROUND_CLOSEST to whole microseconds, of at most rounddown(UINT_MAX, 1000).
unsigned RoundToMicroseconds(unsigned ns) {
    // The limit comes before the half microsecond is added, and in 64 bits, so the largest input
    // gives 4,294,967,000 instead of wrapping to a tiny period. 33,333 becomes 33,000 and 33,500
    // becomes 34,000.
    const std::uint64_t limited = std::min<std::uint64_t>(ns, 0xFFFFFFFFu / kNsPerUs * kNsPerUs);
    return static_cast<unsigned>((limited + kNsPerUs / 2) / kNsPerUs * kNsPerUs);
}
}  // namespace

// A subdevice's number is its position in the vector, so analog input is 0 and analog output is 1.
// Likewise the order of the ranges gives their index: range 0 is +/-10 V and range 1 is +/-5 V.
FakeBoardSetup ComediTestSetup() {
    FakeBoardSetup setup;
    setup.subdevices.push_back(FakeSubdevice{ST::AnalogInput,
                                             kCmd | SF::CmdRead | kReadable | SF::Ground,
                                             8,
                                             0xFFFF,
                                             {Range{-10.0, 10.0}, Range{-5.0, 5.0}}});
    setup.subdevices.push_back(FakeSubdevice{ST::AnalogOutput,
                                             kCmd | kCmdWrite | kWritable | SF::Ground,
                                             8,
                                             0xFFFF,
                                             {Range{-10.0, 10.0}, Range{-5.0, 5.0}}});
    return setup;
}

FakeBoardSetup WithDigitalSubdevices(FakeBoardSetup setup) {
    // Digital lines have the one "range" 0 to 1 with no unit.
    const std::vector<Range> digital{Range{0.0, 1.0, 2}};
    setup.subdevices.push_back(FakeSubdevice{ST::DigitalInput, kReadable, 4, 1, digital});
    setup.subdevices.push_back(FakeSubdevice{ST::DigitalOutput, kWritable, 16, 1, digital});
    setup.subdevices.push_back(FakeSubdevice{ST::DigitalIO, kReadable | kWritable, 24, 1, digital});
    return setup;
}

// The clock is held by reference and has to outlive the board. bufferBytes_ is taken from setup_,
// because the parameter has been moved from by then, and this needs setup_ to be declared before
// it in the class.
FakeBoard::FakeBoard(const VnsrLib::EventPump& clock, FakeBoardSetup setup)
    : clock_(clock), setup_(std::move(setup)), bufferBytes_(setup_.bufferBytes) {
    for (const FakeSubdevice& s : setup_.subdevices) {
        if (s.type == ST::AnalogOutput) {
            // Outputs start at mid-scale, code 32767 for a maxdata of 65535, which is close to 0 V
            // on a range symmetric about zero.
            aoCodes_.assign(s.channels, s.maxdata / 2);
        }
    }
}

std::int64_t FakeBoard::NowNs() const {
    return clock_.Now().count();
}

int FakeBoard::SubdeviceType(unsigned s) const {
    return ValidSubdevice(s) ? setup_.subdevices[s].type : -1;
}

// Gives the code a channel has at a moment in microseconds of uptime. It depends on nothing but
// its arguments and the setup, so the same sample can be computed again when a read stops in the
// middle of it. A range the input does not have makes at() throw.
unsigned FakeBoard::WaveformCode(unsigned channel, unsigned range, std::int64_t us) const {
    // comedi_test's fake_sawtooth, fake_squarewave and fake_flatline, in its integer arithmetic.
    const FakeSubdevice& ai = setup_.subdevices.at(static_cast<std::size_t>(setup_.readSubdevice));
    const Range& r = ai.ranges.at(range);
    const std::uint64_t maxdata = ai.maxdata;
    const std::uint64_t offset = maxdata / 2;
    // The width of the range in microvolts, the unit of the amplitude. On +/-10 V this is
    // 20,000,000, so an amplitude of 1,000,000 uV with maxdata 65535 is 3276 codes; on +/-5 V it
    // is 6553.
    const auto span = static_cast<std::uint64_t>(std::llround((r.max - r.min) * 1e6));
    const std::uint64_t amplitude = maxdata * setup_.amplitudeMicrovolts / span;
    const std::uint64_t period = setup_.periodMicroseconds;
    const auto current = static_cast<std::uint64_t>(us) % period;
    std::uint64_t value = 0;
    switch (channel) {
        case 0:
            value = current * (amplitude * 2) / period + offset;
            // The comparison comes first because the values are unsigned and a subtraction below
            // zero would wrap to a huge code. With an amplitude of 3276 codes the ramp climbs from
            // 29491 towards 36043 and drops back at the end of the period.
            value = value < amplitude ? 0 : std::min(value - amplitude, maxdata);
            break;
        case 1:
            if (current < period / 2) {
                // The first half of the period is the low level and the second half the high one,
                // for example 29491 and then 36043. Both are clamped to 0 and maxdata when the
                // amplitude does not fit the range.
                value = offset < amplitude ? 0 : offset - amplitude;
            } else {
                value = std::min(amplitude + offset, maxdata);
            }
            break;
        default:
            value = offset;
            break;
    }
    return static_cast<unsigned>(value);
}

// Reports the sources the subdevice offers, several bits to a field. The same masks are written
// out in CommandTest's first step, so a source added or removed here must change there too, or the
// mask would promise what the test refuses.
int FakeBoard::SrcMask(unsigned s, Command& cmd, int& error) const {
    const bool commands = ValidSubdevice(s) && static_cast<int>(s) == setup_.readSubdevice &&
                          (setup_.subdevices[s].flags & SF::CmdRead) != 0;
    if (!commands) {
        error = EIO;
        return -1;
    }
    const unsigned ext = setup_.externalSources ? T::Ext : 0u;
    cmd.subdev = s;
    cmd.start_src = T::Now | ext;
    cmd.scan_begin_src = T::Follow | (setup_.noScanTimer ? 0u : T::Timer) | ext;
    cmd.convert_src = T::Now | T::Timer;
    cmd.scan_end_src = T::Count;
    cmd.stop_src = T::Count | T::None;
    return 0;
}

// Builds a command for one scan of len entries every periodNs and returns it with the periods the
// board would really use. Three entries at 33,333 ns ask for 11,111 ns per conversion and come
// back with 11,000, which makes a scan of 33,000 ns.
int FakeBoard::GenericTimed(unsigned s, Command& cmd, unsigned len, unsigned periodNs, int& error) {
    if (setup_.failGenericTimed) {
        error = EIO;
        return -1;
    }
    Command mask;
    if (SrcMask(s, mask, error) < 0) {
        return -1;
    }
    if (len == 0) {
        error = EINVAL;
        return -1;
    }
    // comedilib 0.11: scans follow each other where the board takes that, the conversions timed
    // at the period over the entries.
    cmd = Command{};
    cmd.subdev = s;
    cmd.start_src = T::Now;
    cmd.convert_src = T::Timer;
    cmd.convert_arg = periodNs / len;
    if ((mask.scan_begin_src & T::Follow) != 0) {
        cmd.scan_begin_src = T::Follow;
    } else {
        cmd.scan_begin_src = T::Timer;
        cmd.scan_begin_arg = periodNs;
    }
    cmd.scan_end_src = T::Count;
    cmd.scan_end_arg = len;
    cmd.stop_src = T::Count;
    cmd.stop_arg = 2;
    // It tests the command it builds: the rate comes back adjusted to what the board can do,
    // without saying so. A list longer than the board's fails the test itself.
    Command probe = cmd;
    probe.chanlist.assign(len, 0);
    int test = CommandTest(probe);
    // Result 3 means an argument was moved to its limit, and the test stopped before rounding. The
    // second run reaches step 4; its result 4 is accepted because the arguments are already
    // rounded by then.
    if (test == 3) {
        test = CommandTest(probe);
    }
    if (test != 0 && test != 4) {
        error = EINVAL;
        return -1;
    }
    cmd.scan_begin_arg = probe.scan_begin_arg;
    cmd.convert_arg = probe.convert_arg;
    return 0;
}

// Returns 0 for a command that can run as it stands, otherwise the number of the step that stopped
// it. Steps 1, 3 and 4 also correct the command in place, so a caller can test again until it
// settles: a 33,333 ns scan gives 4 and becomes 33,000, and the next call gives 0. Each step
// relies on the ones before it having passed.
int FakeBoard::CommandTest(Command& c) const {
    if (!ValidSubdevice(c.subdev) || static_cast<int>(c.subdev) != setup_.readSubdevice ||
        c.chanlist.size() > kListLength) {
        return -1;  // the kernel refuses the ioctl itself: EINVAL
    }
    const unsigned ext = setup_.externalSources ? T::Ext : 0u;
    // Step 1: each source must be one the subdevice has.
    int err = 0;
    // Bits outside the mask are removed and reported. A source left with no bits also fails, and
    // keeps failing on later calls, since there is nothing to choose from.
    auto allow = [&err](unsigned& src, unsigned mask) {
        const unsigned was = src;
        src &= mask;
        if (src == 0 || src != was) {
            err = 1;
        }
    };
    allow(c.start_src, T::Now | ext);
    allow(c.scan_begin_src, T::Follow | (setup_.noScanTimer ? 0u : T::Timer) | ext);
    allow(c.convert_src, T::Now | T::Timer);
    allow(c.scan_end_src, T::Count);
    allow(c.stop_src, T::Count | T::None);
    if (err != 0) {
        return 1;
    }
    // Step 2: one source each, in a combination the driver runs.
    for (unsigned src : {c.start_src, c.scan_begin_src, c.convert_src, c.stop_src}) {
        if (!OneBit(src)) {
            return 2;
        }
    }
    if (c.scan_begin_src == T::Follow && c.convert_src == T::Now) {
        return 2;  // the scan period would be 0
    }
    if (setup_.noTriggeredClock && c.start_src == T::Ext && c.scan_begin_src == T::Ext) {
        return 2;
    }
    // Step 3: arguments within their limits.
    const auto len = static_cast<unsigned>(c.chanlist.size());
    auto fix = [&err](unsigned& arg, unsigned value) {
        if (arg != value) {
            arg = value;
            err = 3;
        }
    };
    if (c.start_src == T::Ext) {
        const unsigned edges = setup_.risingEdgeOnly
                                   ? ComediBackend::CrEdge
                                   : ComediBackend::CrEdge | ComediBackend::CrInvert;
        // On a board that triggers on the rising edge only, the invert bit is dropped and 3 is
        // returned, so the caller can see that its falling edge was not kept.
        fix(c.start_arg, c.start_arg & edges);
    } else {
        fix(c.start_arg, 0);
    }
    if (c.convert_src == T::Now) {
        fix(c.convert_arg, 0);
    } else if (c.scan_begin_src == T::Follow) {
        // When scans follow each other the conversions alone make up the scan period, so they need
        // at least 1 us each to keep it above zero.
        fix(c.convert_arg, std::max(c.convert_arg, kNsPerUs));
    }
    if (c.scan_begin_src == T::Follow) {
        fix(c.scan_begin_arg, 0);
    } else if (c.scan_begin_src == T::Timer) {
        fix(c.scan_begin_arg, std::max(c.scan_begin_arg, kNsPerUs));
    } else {
        fix(c.scan_begin_arg, c.scan_begin_arg & (ComediBackend::CrEdge | ComediBackend::CrInvert));
    }
    if (len == 0) {
        // An empty list cannot be corrected, so it gives 3 on every call.
        err = 3;
    }
    fix(c.scan_end_arg, len);
    if (c.stop_src == T::Count) {
        fix(c.stop_arg, std::max(c.stop_arg, 1u));
    } else {
        fix(c.stop_arg, 0);
    }
    if (err != 0) {
        return 3;
    }
    // Step 4: timers rounded to the board's microseconds, the scan at least its conversions.
    auto round = [&err](unsigned& arg, unsigned value) {
        if (arg != value) {
            arg = value;
            err = 4;
        }
    };
    if (c.convert_src == T::Timer) {
        round(c.convert_arg, RoundToMicroseconds(c.convert_arg));
    }
    if (c.scan_begin_src == T::Timer) {
        unsigned arg = RoundToMicroseconds(c.scan_begin_arg);
        if (c.convert_src == T::Timer) {
            // A timed scan must have room for its conversions: three entries every 4,000 ns
            // stretch a 10,000 ns scan to 12,000. The conversion period has to be rounded before
            // this, as the product uses the rounded value.
            arg = std::max(arg, c.convert_arg * c.scan_end_arg);
        }
        round(c.scan_begin_arg, arg);
    }
    // With neverSettles the result stays 4 even when no argument changed, so a caller that repeats
    // the test needs a limit of its own.
    if (err != 0 || setup_.neverSettles) {
        return 4;
    }
    // Step 5: the channel list.
    if (setup_.oneRangePerList && !c.chanlist.empty()) {
        for (unsigned packed : c.chanlist) {
            if (RangeOf(packed) != RangeOf(c.chanlist.front())) {
                return 5;
            }
        }
    }
    return 0;
}

// Returns the size really set, rounded up to whole pages: 5,000 bytes give 8,192. A size above the
// maximum is EPERM even during a command; one within it is EBUSY until the command is over.
int FakeBoard::SetBufferSize(unsigned s, unsigned bytes, int& error) {
    if (!ValidSubdevice(s)) {
        error = EINVAL;
        return -1;
    }
    if (bytes > setup_.maxBufferBytes) {
        error = EPERM;
        return -1;
    }
    if (active_) {
        error = EBUSY;
        return -1;
    }
    bufferBytes_ = (std::size_t{bytes} + kPageBytes - 1) / kPageBytes * kPageBytes;
    return static_cast<int>(bufferBytes_);
}

int FakeBoard::StartCommand(Command& cmd, int& error) {
    if (active_) {
        error = EBUSY;
        return -1;
    }
    const FakeSubdevice& ai = setup_.subdevices.at(static_cast<std::size_t>(setup_.readSubdevice));
    if (cmd.chanlist.empty() || cmd.chanlist.size() > kListLength) {
        error = EINVAL;
        return -1;
    }
    // CommandTest does not look at channel and range numbers, so they are checked here. Without
    // this a bad range would first show up as an exception from WaveformCode during a read.
    for (unsigned packed : cmd.chanlist) {
        if (ChannelOf(packed) >= ai.channels || RangeOf(packed) >= ai.ranges.size()) {
            error = EINVAL;
            return -1;
        }
    }
    // Tested on a copy, so the caller's command is not corrected behind its back. Any result but 0
    // refuses the start, which means a command has to be settled through CommandTest beforehand.
    Command check = cmd;
    if (CommandTest(check) != 0) {
        error = EAGAIN;
        return -1;
    }
    started.push_back(cmd);
    command_ = cmd;
    active_ = true;
    ended_ = false;
    overflowed_ = false;
    bytesRead_ = 0;
    startNs_ = NowNs();
    // The first conversion comes a conversion period after the start, and a scan period later
    // with a timed scan begin (or after the external trigger's edge).
    std::int64_t first = (setup_.uptimeNs + startNs_) / kNsPerUs + ConvertPeriodUs();
    if (command_.scan_begin_src != T::Follow) {
        first += ScanPeriodUs();
    }
    if (command_.start_src == T::Ext) {
        first += setup_.triggerAfterNs / kNsPerUs;
    }
    firstConvertUs_ = first;
    return 0;
}

// On the read subdevice this drops the samples not yet read, since Read returns 0 once the board
// is inactive. On another valid subdevice it only counts the call.
int FakeBoard::Cancel(unsigned s, int& error) {
    if (!ValidSubdevice(s)) {
        error = EINVAL;
        return -1;
    }
    ++cancels;
    if (static_cast<int>(s) == setup_.readSubdevice) {
        active_ = false;
        ended_ = false;
        overflowed_ = false;
    }
    return 0;
}

std::size_t FakeBoard::TotalBytes() const {
    if (command_.stop_src != T::Count) {
        // A command without a stop count has no last byte. ProducedBytes does not reach this
        // value, so Settle does not end the stream, and endsAfterScans has no effect on it.
        return SIZE_MAX;
    }
    const std::size_t scans =
        setup_.endsAfterScans >= 0
            ? std::min<std::size_t>(command_.stop_arg,
                                    static_cast<std::size_t>(setup_.endsAfterScans))
            : command_.stop_arg;
    // 100 scans of two entries at 2 bytes each are 400 bytes. A non-negative endsAfterScans can
    // shorten the stream but not lengthen it.
    return scans * command_.chanlist.size() * SampleBytes();
}

unsigned FakeBoard::SampleBytes() const {
    // sampl_t in the read stream, or lsampl_t on a subdevice flagged SDF_LSAMPL.
    const FakeSubdevice& ai = setup_.subdevices.at(static_cast<std::size_t>(setup_.readSubdevice));
    return (ai.flags & SF::LSampl) != 0 ? 4u : 2u;
}

// Zero means that all entries of a scan are converted at the same moment; ProducedBytes has to
// treat that case apart before it divides.
std::int64_t FakeBoard::ConvertPeriodUs() const {
    return command_.convert_src == T::Timer ? command_.convert_arg / kNsPerUs : 0;
}

// Where scans follow each other the period is the sum of the conversions, so three entries at 333
// us give 999 us. An external clock has its period from the setup, as the command holds only its
// edge.
std::int64_t FakeBoard::ScanPeriodUs() const {
    if (command_.scan_begin_src == T::Timer) {
        return command_.scan_begin_arg / kNsPerUs;
    }
    if (command_.scan_begin_src == T::Follow) {
        return ConvertPeriodUs() * static_cast<std::int64_t>(command_.chanlist.size());
    }
    return setup_.externalClockPeriodNs / kNsPerUs;
}

std::int64_t FakeBoard::ConvertTimeUs(std::size_t sample) const {
    const std::size_t len = command_.chanlist.size();
    return firstConvertUs_ + static_cast<std::int64_t>(sample / len) * ScanPeriodUs() +
           static_cast<std::int64_t>(sample % len) * ConvertPeriodUs();
}

// Counts the bytes converted since the start, read or not. The result changes only on a 4 ms tick:
// with two entries converted at once every 1 ms, started at uptime 0, nothing exists until 4 ms.
// Then the conversions at 1, 2 and 3 ms count, which is 6 samples or 12 bytes.
std::size_t FakeBoard::ProducedBytes() const {
    // The kernel's timer runs on its tick, the first a tick (plus the conversion period) after
    // the start, and makes every sample converted before it.
    const std::int64_t uptime = setup_.uptimeNs + NowNs();
    const std::int64_t startJiffy = (setup_.uptimeNs + startNs_) / kJiffyNs;
    // The conversion period is rounded up to whole ticks and one more is added. Entries converted
    // at once give the next tick after the start; a period of 333 us gives the second.
    const std::int64_t firstTick =
        startJiffy + (ConvertPeriodUs() * kNsPerUs + kJiffyNs - 1) / kJiffyNs + 1;
    const std::int64_t lastTick = uptime / kJiffyNs;
    const std::int64_t period = ScanPeriodUs();
    if (lastTick < firstTick || period <= 0) {
        return 0;
    }
    const std::int64_t before = lastTick * kJiffyNs / kNsPerUs;  // microseconds of uptime
    if (before <= firstConvertUs_) {
        return 0;
    }
    const auto len = static_cast<std::int64_t>(command_.chanlist.size());
    // The 1 leaves out a conversion that falls exactly on the tick, as only those before it count.
    const std::int64_t last =
        before - 1 - firstConvertUs_;  // the latest conversion, from the first
    const std::int64_t scans = last / period;
    const std::int64_t convert = ConvertPeriodUs();
    // Counts the entries of the scan in progress that are already converted. Without a conversion
    // timer they all are, and the division by zero is avoided; otherwise the count is capped at
    // the list length for the idle time at the end of a scan.
    const std::int64_t inScan =
        convert == 0 ? len : std::min(len, (last - scans * period) / convert + 1);
    const auto samples = static_cast<std::size_t>(scans * len + inScan);
    return std::min(TotalBytes(), samples * SampleBytes());
}

// Decides whether the stream has ended, as of the clock's present time. It has to run before Read
// looks at ended_ and overflowed_. Once ended_ is set the decision stands, so later ticks cannot
// move the overflow limit.
void FakeBoard::Settle() {
    if (!active_ || ended_) {
        return;
    }
    const std::size_t produced = ProducedBytes();
    // A buffer that is exactly full is no overflow; one byte more is. This is tested before the
    // normal end, so a command that finished with more unread than the buffer holds still counts
    // as overflowed.
    if (produced - bytesRead_ > bufferBytes_) {
        // The buffer filled: what it holds stays readable, the rest is lost.
        overflowed_ = true;
        ended_ = true;
        overflowLimit_ = bytesRead_ + bufferBytes_;
    } else if (produced == TotalBytes()) {
        ended_ = true;
    }
}

unsigned FakeBoard::SampleCode(std::size_t index) const {
    const unsigned packed = command_.chanlist[index % command_.chanlist.size()];
    return WaveformCode(ChannelOf(packed), RangeOf(packed), ConvertTimeUs(index));
}

// Returns the number of bytes copied, 0 at the end of the stream or when no command runs, or a
// negative error number. Errors come back directly and do not go through the handle's Errno.
long FakeBoard::Read(std::span<std::byte> into) {
    if (!active_) {
        return 0;
    }
    if (setup_.unplugAfterNs >= 0 && NowNs() - startNs_ >= setup_.unplugAfterNs) {
        return -ENODEV;
    }
    Settle();
    const std::size_t produced = ProducedBytes();
    // After an overflow only what the buffer held at that moment is there.
    const std::size_t readable = overflowed_ ? overflowLimit_ : produced;
    // The bytes the buffer held are handed out first and the overflow is reported after them,
    // once: the board is inactive from then on and the next read returns 0.
    if (overflowed_ && readable <= bytesRead_) {
        active_ = false;
        return -EPIPE;
    }
    const std::size_t available = readable > bytesRead_ ? readable - bytesRead_ : 0;
    if (available == 0) {
        // Having read the last byte is not enough to free the board. The command counts as running
        // until a further read finds nothing and returns 0, and a start or a buffer change before
        // that gets EBUSY.
        if (ended_) {
            active_ = false;  // the end of the stream releases the subdevice
            return 0;
        }
        if (!nonBlocking) {
            // The fake cannot wait, because the clock would not move meanwhile. It records that a
            // real read would have blocked here and answers as if it were non-blocking.
            blockingReadWouldHang = true;
        }
        return -EAGAIN;
    }
    const std::size_t n = std::min(available, into.size());
    const unsigned sampleBytes = SampleBytes();
    for (std::size_t b = 0; b < n; ++b) {
        // Copying goes byte by byte because a read may begin or stop inside a sample. With 2-byte
        // samples and 3 bytes already read, the next byte is the second one of sample 1.
        const std::size_t at = bytesRead_ + b;
        const unsigned code = SampleCode(at / sampleBytes);
        std::byte bytes[4];
        if (sampleBytes == 4) {
            const auto v = static_cast<std::uint32_t>(code);
            std::memcpy(bytes, &v, 4);
        } else {
            const auto v = static_cast<std::uint16_t>(code);
            std::memcpy(bytes, &v, 2);
        }
        into[b] = bytes[at % sampleBytes];
    }
    bytesRead_ += n;
    return static_cast<long>(n);
}

int FakeBoard::DataRead(unsigned s, unsigned channel, unsigned range, unsigned /*aref*/,
                        unsigned& data, int& error) {
    if (setup_.failInstructions) {
        error = EIO;
        return -1;
    }
    if (!ValidSubdevice(s) || setup_.subdevices[s].type != ST::AnalogInput ||
        channel >= setup_.subdevices[s].channels || range >= setup_.subdevices[s].ranges.size()) {
        error = EINVAL;
        return -1;
    }
    if (active_) {
        error = EBUSY;
        return -1;
    }
    // comedi_test reads back the analog output of the same number.
    data = channel < aoCodes_.size() ? aoCodes_[channel] : 0;
    return 1;
}

int FakeBoard::DataWrite(unsigned s, unsigned channel, unsigned range, unsigned /*aref*/,
                         unsigned data, int& error) {
    if (setup_.failInstructions) {
        error = EIO;
        return -1;
    }
    if (!ValidSubdevice(s) || setup_.subdevices[s].type != ST::AnalogOutput ||
        channel >= setup_.subdevices[s].channels || range >= setup_.subdevices[s].ranges.size() ||
        data > setup_.subdevices[s].maxdata) {
        error = EINVAL;
        return -1;
    }
    aoCodes_[channel] = data;
    return 1;
}

// Keeps one direction bit per line in outputs_, which DioBitfield2 uses to tell the latch from the
// outside level. Any direction other than DioOutput makes the line an input. The latch is left
// alone, so a level written earlier appears when the line becomes an output.
int FakeBoard::DioConfig(unsigned s, unsigned channel, unsigned direction, int& error) {
    if (setup_.failInstructions) {
        error = EIO;
        return -1;
    }
    if (!ValidSubdevice(s) || setup_.subdevices[s].type != ST::DigitalIO ||
        channel >= setup_.subdevices[s].channels) {
        error = EINVAL;
        return -1;
    }
    dioConfigs.push_back(std::to_string(s) + "/" + std::to_string(channel) + "=" +
                         std::to_string(direction));
    if (direction == ComediBackend::DioOutput) {
        outputs_[s] |= 1u << channel;
    } else {
        outputs_[s] &= ~(1u << channel);
    }
    return 1;
}

unsigned FakeBoard::Latch(unsigned subdevice) const {
    auto it = latches_.find(subdevice);
    return it == latches_.end() ? 0u : it->second;
}

int FakeBoard::DioBitfield2(unsigned s, unsigned writeMask, unsigned& bits, unsigned base,
                            int& error) {
    if (setup_.failInstructions) {
        error = EIO;
        return -1;
    }
    if (!ValidSubdevice(s) || base >= setup_.subdevices[s].channels) {
        error = EINVAL;
        return -1;
    }
    const FakeSubdevice& sub = setup_.subdevices[s];
    if (sub.type != ST::DigitalInput && sub.type != ST::DigitalOutput &&
        sub.type != ST::DigitalIO) {
        error = EINVAL;
        return -1;
    }
    const unsigned mask = writeMask << base;
    const unsigned outputLines =
        sub.type == ST::DigitalOutput ? ~0u : (sub.type == ST::DigitalIO ? outputs_[s] : 0u);
    if ((mask & ~outputLines) != 0) {
        // Writing to an input line is noted for the test but not refused, and the value still goes
        // into the latch.
        wroteInputLine = true;
    }
    latches_[s] = (Latch(s) & ~mask) | ((bits << base) & mask);
    // Output lines read back their latch and input lines the level in driven_.
    const unsigned levels = (Latch(s) & outputLines) | (driven_[s] & ~outputLines);
    const unsigned width = std::min(32u, sub.channels - base);
    // Lines beyond the last channel read as 0: 24 lines from base 8 leave 16 bits. A full width of
    // 32 is treated apart because shifting a 32-bit value by 32 is undefined.
    bits = (levels >> base) & (width == 32 ? ~0u : (1u << width) - 1u);
    return 2;
}

namespace {

// One open handle on a board. It refers to the board without owning it, so the board must outlive
// the handle. The error number belongs to the handle, while the command, the buffer and the
// non-blocking state belong to the board and are shared by all handles on it.
class FakeCalls final : public ComediBackend::ComediCalls {
  public:
    explicit FakeCalls(FakeBoard& board) : board_(board) {}

    // Counts the call and nothing more: a running command goes on, so a test can tell whether it
    // was cancelled separately.
    int Close() override {
        ++board_.closes;
        return 0;
    }
    std::string BoardName() override { return board_.Setup().name; }
    int SubdeviceCount() override { return static_cast<int>(board_.Setup().subdevices.size()); }
    int SubdeviceType(unsigned s) override { return Fail(board_.SubdeviceType(s), EINVAL); }
    int SubdeviceFlags(unsigned s) override {
        return s < Subs().size() ? static_cast<int>(Subs()[s].flags) : Fail(-1, EINVAL);
    }
    int ReadSubdevice() override { return board_.Setup().readSubdevice; }
    int ChannelCount(unsigned s) override {
        return s < Subs().size() ? static_cast<int>(Subs()[s].channels) : Fail(-1, EINVAL);
    }
    unsigned MaxData(unsigned s, unsigned channel) override {
        return s < Subs().size() && channel < Subs()[s].channels ? Subs()[s].maxdata : 0u;
    }
    int RangeCount(unsigned s, unsigned channel) override {
        if (s >= Subs().size() || channel >= Subs()[s].channels) {
            return Fail(-1, EINVAL);
        }
        return static_cast<int>(Subs()[s].ranges.size());
    }
    std::optional<Range> GetRange(unsigned s, unsigned channel, unsigned range) override {
        if (s >= Subs().size() || channel >= Subs()[s].channels ||
            range >= Subs()[s].ranges.size()) {
            errno_ = EINVAL;
            return std::nullopt;
        }
        return Subs()[s].ranges[range];
    }
    int GetCmdSrcMask(unsigned s, Command& command) override {
        return board_.SrcMask(s, command, errno_);
    }
    int GetCmdGenericTimed(unsigned s, Command& command, unsigned len, unsigned period) override {
        return board_.GenericTimed(s, command, len, period, errno_);
    }
    int CommandTest(Command& command) override {
        // Recorded before the test corrects it, so the list shows what the caller asked for at
        // each attempt.
        board_.tested.push_back(command);
        // Only -1 sets the error number; the step numbers 1 to 5 are results, not failures.
        return Fail(board_.CommandTest(command), EINVAL);
    }
    int StartCommand(Command& command) override { return board_.StartCommand(command, errno_); }
    int Cancel(unsigned s) override { return board_.Cancel(s, errno_); }
    int BufferSize(unsigned s) override {
        return s < Subs().size() ? static_cast<int>(board_.BufferBytes()) : Fail(-1, EINVAL);
    }
    int MaxBufferSize(unsigned s) override {
        return s < Subs().size() ? static_cast<int>(board_.Setup().maxBufferBytes)
                                 : Fail(-1, EINVAL);
    }
    int SetBufferSize(unsigned s, unsigned bytes) override {
        return board_.SetBufferSize(s, bytes, errno_);
    }
    int FileDescriptor() override { return kFakeFd; }
    int MakeNonBlocking(int fd) override {
        if (fd != kFakeFd) {
            return -EBADF;
        }
        if (board_.Setup().noNonBlocking) {
            return -ENOTTY;
        }
        board_.nonBlocking = true;
        return 0;
    }
    long Read(int fd, std::span<std::byte> into) override {
        return fd == kFakeFd ? board_.Read(into) : -EBADF;
    }
    int DataRead(unsigned s, unsigned channel, unsigned range, unsigned aref,
                 unsigned& data) override {
        return board_.DataRead(s, channel, range, aref, data, errno_);
    }
    int DataWrite(unsigned s, unsigned channel, unsigned range, unsigned aref,
                  unsigned data) override {
        return board_.DataWrite(s, channel, range, aref, data, errno_);
    }
    int DioConfig(unsigned s, unsigned channel, unsigned direction) override {
        return board_.DioConfig(s, channel, direction, errno_);
    }
    int DioBitfield2(unsigned s, unsigned writeMask, unsigned& bits, unsigned base) override {
        return board_.DioBitfield2(s, writeMask, bits, base, errno_);
    }
    int Errno() override { return errno_; }
    std::string ErrorText(int error) override { return std::strerror(error); }

  private:
    FakeBoard& board_;
    int errno_ = 0;

    const std::vector<FakeSubdevice>& Subs() const { return board_.Setup().subdevices; }
    // Sets the error number on failure and leaves it alone on success, so as with errno it means
    // something only right after a call that failed.
    int Fail(int r, int error) {
        if (r < 0) {
            errno_ = error;
        }
        return r;
    }
};

}  // namespace

// A second board under the same path replaces the first in the map. Handles already open still
// refer to the old one, which then lives only as long as someone holds the pointer returned here.
std::shared_ptr<FakeBoard> FakeDevices::AddBoard(const std::string& path, FakeBoardSetup setup) {
    auto board = std::make_shared<FakeBoard>(clock_, std::move(setup));
    boards_[path] = board;
    return board;
}

void FakeDevices::AddUnattached(const std::string& path) {
    FailOpen(path, ENODEV);
}

FakeBoard* FakeDevices::Board(const std::string& path) {
    auto it = boards_.find(path);
    return it == boards_.end() ? nullptr : it->second.get();
}

// Records the path even when opening fails. An entry in failures_ wins over a board under the same
// path, and a path known to neither gives ENOENT. error and errorText are written only on failure.
std::unique_ptr<ComediBackend::ComediCalls> FakeDevices::Open(const std::string& path, int& error,
                                                              std::string& errorText) {
    openedPaths.push_back(path);
    int failure = ENOENT;
    if (auto f = failures_.find(path); f != failures_.end()) {
        failure = f->second;
    } else if (FakeBoard* board = Board(path)) {
        ++board->opens;
        return std::make_unique<FakeCalls>(*board);
    }
    error = failure;
    errorText = std::strerror(failure);
    return nullptr;
}

}  // namespace ComediFake
