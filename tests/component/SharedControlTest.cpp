// The service-request and device-descriptor controls every board shares, on a scripted board:
// the dispatch of Refresh, the events of a block, stop and release, the buffer, single values.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "component/Backend.h"
#include "component/BlockBuffer.h"
#include "component/BlockFeed.h"
#include "component/DeterministicPump.h"
#include "component/DeviceDescriptorControl.h"
#include "component/DispatchIds.h"
#include "component/ServiceRequestControl.h"
#include "tests/support/EventLog.h"

using namespace std::chrono_literals;
using VnsrLib::Outcome;
using VnsrLib::RequestCopy;
using VnsrLib::SharedResult;
using VnsrLib::Value;
namespace SrId = VnsrLib::SrId;
namespace LddId = VnsrLib::LddId;

namespace {

// A board with one device (0) that has an analog and a digital input. Its shared results are
// codes 100 and up with their arguments as the text; its block of 2 entries x 2 scans comes in
// 10 ms after the start.
class ScriptedBoard final : public VnsrLib::Backend {
  public:
    // Any name but "board" leaves the driver closed, which the tests use to reach the state
    // without a driver.
    bool DriverOpens(const std::string& name) override { return name == "board"; }
    std::optional<Outcome> OpenDevice(std::int32_t number, VnsrLib::DeviceFacts& facts) override {
        if (number != 0) {
            return Outcome{900, "no device " + std::to_string(number)};
        }
        // Bit n of the mask stands for subsystem n. Bits 0, 1 and 3 are set; bit 2, the analog
        // output, is clear, which the refusal with code 105 depends on.
        facts = {"scripted", 0b1011};
        return std::nullopt;
    }
    std::optional<VnsrLib::DeviceDescription> Describe(std::int32_t number) override {
        if (number != 0) {
            return std::nullopt;
        }
        VnsrLib::DeviceDescription d{"scripted", 0b1011};
        // The two resources differ on purpose: a DMA resource of -1 belongs to a device that
        // exists, while an interrupt resource turns from 7 to -1 when the addressed device does
        // not.
        d.dmaResource.fill(LddId::NoResource);
        d.interruptResource.fill(7);
        return d;
    }
    void CloseDevices() override { ++closes; }
    Outcome Report(SharedResult result, std::initializer_list<std::string> args) override {
        // Ok must stay 0, the code the tests take for success. Other results give 100 plus their
        // enum value, and the arguments are joined with a bar: "0", "scripted" and "analog output"
        // become "0|scripted|analog output".
        Outcome o{result == SharedResult::Ok ? 0 : 100 + static_cast<std::int32_t>(result), ""};
        for (const std::string& a : args) {
            o.text += (o.text.empty() ? "" : "|") + a;
        }
        return o;
    }
    Value GainToCode(float& gain) override { return static_cast<std::int32_t>(gain * 2); }
    Value SecondsToTics(std::int16_t base, float) override { return std::int32_t{base}; }

    Outcome StartBlock(const RequestCopy&, VnsrLib::BlockFeed& feed) override {
        // Refuses before anything is counted or told to the feed, so a refused block leaves no
        // event behind and starts stays as it was.
        if (refuseBlock) {
            return Outcome{555, "refused"};
        }
        ++starts;
        running = true;
        feed.Started();
        // The step keeps a reference to feed and a pointer to this board, so both must outlive it
        // or the step must be withdrawn first.
        feed.StepAfter(10ms, [this, &feed] {
            running = false;
            // Has to give the same counts as the Filled call below, since a later read must not
            // show that the block was made again.
            auto remake = [this](VnsrLib::BlockCounts& counts) {
                ++remakes;
                counts = {1, -2, 3, -4};
            };
            feed.Filled({{1, -2, 3, -4}, {}, {0.5, 0.25}, remake}, true);
        });
        return Outcome{0, "started"};
    }
    // Records the cancel but does not take back the step StartBlock posted. The tests of stop and
    // release check that no BufferReady comes from that step all the same.
    void CancelBlock() override {
        ++cancels;
        running = false;
    }

    Outcome ReadAnalogInput(const RequestCopy&, VnsrLib::ReadBack& read) override {
        read = 42;
        return Outcome{0, "read"};
    }
    Outcome WriteAnalogOutput(const RequestCopy&) override { return Outcome{0, "written"}; }
    // Leaves the read-back unset along with its failure code, so a test can see that the property
    // then keeps its old value.
    Outcome ReadDigitalInput(const RequestCopy&, VnsrLib::ReadBack&) override {
        return Outcome{777, "no port"};
    }
    Outcome WriteDigitalOutput(const RequestCopy&) override { return Outcome{0, "written"}; }

    bool refuseBlock = false;
    bool running = false;
    int starts = 0;
    int cancels = 0;
    int closes = 0;
    int remakes = 0;
};

// Joins both controls to one board. Members are built from top to bottom, and the controls take
// board and pump while log takes pump and inside, so these must be declared first.
struct SharedControl : testing::Test {
    VnsrLib::DeterministicPump pump;
    ScriptedBoard board;
    VnsrLib::ServiceRequestControl sr{board, pump};
    VnsrLib::DeviceDescriptorControl ldd{board};
    bool inside = false;
    TestSupport::EventLog log{pump, inside};

    void SetUp() override {
        sr.SetEventSink(&log);
        // Setting the name opens the driver, so each test begins with sr open. The descriptor
        // control has a driver name of its own, which its test sets itself.
        sr.SetProperty(SrId::Req_DLL_name, Value(std::string("board")));
    }
    void Write(VnsrLib::DispatchId id, std::int16_t v) { sr.SetProperty(id, Value(v)); }
    // Writes the five properties an execution is chosen by. They stay in the control between
    // calls, so writing all of them keeps a test from inheriting a value from its previous
    // request.
    void Request(std::int16_t operation, std::int16_t subsystem, std::int16_t style) {
        Write(SrId::Operation, operation);
        Write(SrId::Subsystem, subsystem);
        Write(SrId::RequestStyle, style);
        Write(SrId::Mode, VnsrLib::ModeCode::Dma);
        Write(SrId::DeviceNumber, 0);
    }
    std::int32_t Refresh() {
        // The log reads this flag to tell whether an event arrived during the call;
        // AnyInsideRefresh relies on it being set around Refresh and nothing else.
        inside = true;
        sr.Refresh();
        inside = false;
        return sr.GetProperty(SrId::ResultCode).ToInt32().value_or(-1);
    }
    std::string Text() { return sr.GetProperty(SrId::ResultText).AsString(); }
    std::int32_t StartBlock() {
        Request(VnsrLib::OperationCode::Start, VnsrLib::SubsystemCode::AnalogInput,
                VnsrLib::RequestStyleCode::Buffered);
        return Refresh();
    }
    // Gives the control's own return code: BufferToArraySuccess, 0 for a refused read, or -1 if
    // the answer held no integer.
    std::int32_t Counts(std::int32_t first, std::int32_t count, std::span<std::int32_t> out) {
        std::int16_t index = 0;
        return sr.BufferToArray(index, first, count, out, VnsrLib::ConversionKind::Counts, 0, 0)
            .ToInt32()
            .value_or(-1);
    }
};

using Names = std::vector<std::string>;

TEST_F(SharedControl, RefreshRefusesWhatNoBoardCarriesOutWithTheBoardsOwnCodes) {
    struct Case {
        const char* what;
        std::int16_t operation, subsystem, style, mode, device;
        std::int32_t code;
        const char* text;
    };
    constexpr std::int16_t start = VnsrLib::OperationCode::Start;
    constexpr std::int16_t buffered = VnsrLib::RequestStyleCode::Buffered;
    // Start rows change one field of a request the board would otherwise accept (start, 1,
    // buffered, 2, 0), so the code can come from that field alone. Codes from 101 up pass through
    // Report; 900 is OpenDevice's own outcome, handed on unchanged. The last row follows a 900, so
    // its 0 and empty text show that a result check sets a fresh result.
    const Case cases[] = {
        {"operation 7", 7, 1, buffered, 2, 0, 101, "7"},
        {"another device", start, 1, buffered, 2, 3, 900, "no device 3"},
        {"the device itself", start, 0, buffered, 2, 0, 103, "0|device"},
        {"subsystem 9", start, 9, buffered, 2, 0, 104, "9"},
        {"no analog output on the device", start, 2, buffered, 2, 0, 105,
         "0|scripted|analog output"},
        {"transfer mode 0", start, 1, buffered, 0, 0, 106, "0"},
        {"buffered digital input", start, 3, buffered, 2, 0, 107, "digital input"},
        {"request style 5", start, 1, 5, 2, 0, 109, "5"},
        {"initialising another device", VnsrLib::OperationCode::InitDevice, 1, buffered, 2, 4, 900,
         "no device 4"},
        {"result check", VnsrLib::OperationCode::ResultCheck, 1, buffered, 2, 0, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Write(SrId::Operation, c.operation);
        Write(SrId::Subsystem, c.subsystem);
        Write(SrId::RequestStyle, c.style);
        Write(SrId::Mode, c.mode);
        Write(SrId::DeviceNumber, c.device);
        EXPECT_EQ(Refresh(), c.code);
        EXPECT_EQ(Text(), c.text);
    }
    pump.RunUntilIdle();
    EXPECT_TRUE(log.events.empty());
    EXPECT_EQ(board.starts, 0);
}

TEST_F(SharedControl, NothingStartsWhileTheDriverIsClosed) {
    // A name that does not open reads back as empty and also ends the use of the driver SetUp had
    // opened, hence 102 for the block.
    sr.SetProperty(SrId::Req_DLL_name, Value(std::string("another")));
    EXPECT_EQ(sr.GetProperty(SrId::Req_DLL_name).AsString(), "");
    EXPECT_EQ(StartBlock(), 102);
    EXPECT_EQ(board.starts, 0);
}

TEST_F(SharedControl, ABlocksEventsGoOutThroughThePumpAndItsBufferStaysUntilTheNext) {
    EXPECT_EQ(StartBlock(), 0);
    EXPECT_EQ(Text(), "started");
    EXPECT_TRUE(log.events.empty());
    // Runs what is due now without moving the clock, so RequestStarted arrives while the board's
    // step is still 10 ms away.
    pump.ProcessPending();
    EXPECT_EQ(log.Names(), Names{"RequestStarted"});
    // Until its RequestDone is delivered the block holds the board.
    EXPECT_EQ(StartBlock(), 108);
    // The step fills the buffer, and both BufferReady and RequestDone are delivered within this
    // one advance.
    pump.AdvanceBy(10ms);
    EXPECT_EQ(log.Names(), (Names{"RequestStarted", "BufferReady", "RequestDone"}));
    EXPECT_FALSE(log.AnyInsideRefresh());
    EXPECT_EQ(log.Find("BufferReady")->index, 0);

    std::vector<std::int32_t> counts(3);
    EXPECT_EQ(Counts(1, 3, counts), VnsrLib::BufferToArraySuccess);
    EXPECT_EQ(counts, (std::vector<std::int32_t>{-2, 3, -4}));
    // Volts: each count times its list entry's volts per count, from any first sample.
    std::vector<double> volts(3);
    std::int16_t index = 0;
    std::int32_t three = 3;
    EXPECT_EQ(sr.BufferToArray(index, 1, three, std::span<double>(volts),
                               VnsrLib::ConversionKind::Volts, 0, 0),
              Value(VnsrLib::BufferToArraySuccess));
    // The list entry follows from the position in the block, not in the array: sample 1 is -2 x
    // 0.25 = -0.5, sample 2 is 3 x 0.5 = 1.5 and sample 3 is -4 x 0.25 = -1.0.
    EXPECT_EQ(volts, (std::vector<double>{-0.5, 1.5, -1.0}));
    // Beyond the block, into a short array, or before any block: nothing written.
    EXPECT_EQ(Counts(2, 3, counts), 0);
    // The block does hold four samples, but the array has room for three, so here the array's
    // length decides. The read before it asked for samples 2 to 4 of a block that ends at 3.
    EXPECT_EQ(Counts(0, 4, counts), 0);

    // The next block takes the buffer when it starts.
    EXPECT_EQ(StartBlock(), 0);
    // The old counts are gone and the new block's step has not run yet, so even a single sample is
    // refused.
    EXPECT_EQ(Counts(0, 1, counts), 0);
}

TEST_F(SharedControl, ABlockReadWholeAsCountsAndVoltsIsLetGoAndMadeAgainForALaterRead) {
    ASSERT_EQ(StartBlock(), 0);
    pump.RunUntilIdle();
    std::vector<std::int32_t> counts(4);
    std::vector<double> volts(4);
    std::int16_t index = 0;
    std::int32_t four = 4;
    auto readVolts = [&] {
        return sr.BufferToArray(index, 0, four, std::span<double>(volts),
                                VnsrLib::ConversionKind::Volts, 0, 0);
    };
    // Parts and one kind alone keep the counts.
    EXPECT_EQ(Counts(0, 2, counts), VnsrLib::BufferToArraySuccess);
    EXPECT_EQ(Counts(0, 4, counts), VnsrLib::BufferToArraySuccess);
    EXPECT_EQ(Counts(0, 4, counts), VnsrLib::BufferToArraySuccess);
    EXPECT_EQ(board.remakes, 0);
    // Counts and volts both read whole: let go, and made again by the next read.
    EXPECT_EQ(readVolts(), Value(VnsrLib::BufferToArraySuccess));
    // This read completed the pair but still used the counts held, so nothing had to be made again
    // for it.
    EXPECT_EQ(board.remakes, 0);
    // Cleared so that values left from the earlier reads cannot pass for newly made ones; the two
    // zeros expected below also show that a read writes no more than it was asked for.
    counts.assign(4, 0);
    EXPECT_EQ(Counts(1, 2, counts), VnsrLib::BufferToArraySuccess);
    EXPECT_EQ(board.remakes, 1);
    EXPECT_EQ(counts, (std::vector<std::int32_t>{-2, 3, 0, 0}));
    // Uses the counts the previous read brought back, which is why remakes stays at 1.
    EXPECT_EQ(readVolts(), Value(VnsrLib::BufferToArraySuccess));
    EXPECT_EQ(volts, (std::vector<double>{0.5, -0.5, 1.5, -1.0}));
    EXPECT_EQ(board.remakes, 1);
}

TEST_F(SharedControl, AStopEndsTheBlockWithRequestDoneOnlyAndAnIdleStopDoesNothing) {
    // With no block running a stop still succeeds, but it neither reaches the board nor posts a
    // RequestDone.
    Request(VnsrLib::OperationCode::Stop, 1, 0);
    EXPECT_EQ(Refresh(), 0);
    pump.RunUntilIdle();
    EXPECT_TRUE(log.events.empty());
    EXPECT_EQ(board.cancels, 0);

    ASSERT_EQ(StartBlock(), 0);
    // The pump has not run since the start, so RequestStarted is still waiting. A stop lets it
    // through, drops the buffer and adds RequestDone, so a sink sees each started block end.
    Request(VnsrLib::OperationCode::Stop, 1, 0);
    EXPECT_EQ(Refresh(), 0);
    pump.RunUntilIdle();
    EXPECT_EQ(log.Names(), (Names{"RequestStarted", "RequestDone"}));
    EXPECT_EQ(board.cancels, 1);
    EXPECT_FALSE(board.running);
}

TEST_F(SharedControl, AReleaseWithdrawsEveryEventCancelsTheBlockAndClosesTheDevices) {
    ASSERT_EQ(StartBlock(), 0);
    // An empty name releases the driver. Unlike a stop, this also takes back the waiting
    // RequestStarted and posts no RequestDone.
    sr.SetProperty(SrId::Req_DLL_name, Value(std::string("")));
    pump.RunUntilIdle();
    EXPECT_TRUE(log.events.empty());
    EXPECT_EQ(board.cancels, 1);
    EXPECT_EQ(board.closes, 1);
    // A refused block leaves nothing running and posts nothing.
    sr.SetProperty(SrId::Req_DLL_name, Value(std::string("board")));
    // The control can be opened again after a release, and the board's own code 555 comes back
    // unchanged.
    board.refuseBlock = true;
    EXPECT_EQ(StartBlock(), 555);
    pump.RunUntilIdle();
    EXPECT_TRUE(log.events.empty());
}

TEST_F(SharedControl, ASingleValueReadIsReadBackOnlyWhenTheBoardGaveOne) {
    // A value no read of this board gives, so that an untouched property can be told from one read
    // back.
    sr.SetProperty(SrId::IoValue, Value(std::int32_t{-5}));
    Request(VnsrLib::OperationCode::Start, VnsrLib::SubsystemCode::DigitalInput,
            VnsrLib::RequestStyleCode::SingleValue);
    EXPECT_EQ(Refresh(), 777);
    EXPECT_EQ(sr.GetProperty(SrId::IoValue), Value(std::int32_t{-5}));
    Request(VnsrLib::OperationCode::Start, VnsrLib::SubsystemCode::AnalogInput,
            VnsrLib::RequestStyleCode::SingleValue);
    EXPECT_EQ(Refresh(), 0);
    EXPECT_EQ(sr.GetProperty(SrId::IoValue), Value(std::int32_t{42}));
    // The converter belongs to a running block.
    ASSERT_EQ(StartBlock(), 0);
    // Refused as busy before the board is asked, although the pump has not yet delivered any event
    // of the block.
    Request(VnsrLib::OperationCode::Start, VnsrLib::SubsystemCode::AnalogInput,
            VnsrLib::RequestStyleCode::SingleValue);
    EXPECT_EQ(Refresh(), 108);
}

TEST_F(SharedControl, TheDescriptorAnswersForTheAddressedDeviceOnly) {
    ldd.SetProperty(LddId::Req_DLL_name, Value(std::string("board")));
    ldd.SetProperty(LddId::device, Value(std::int16_t{0}));
    EXPECT_EQ(ldd.GetProperty(LddId::ModelName).AsString(), "scripted");
    EXPECT_EQ(ldd.GetProperty(LddId::SubsystemMask), Value(std::int32_t{0b1011}));
    EXPECT_EQ(ldd.GetProperty(LddId::InterruptResource[1]), Value(std::int32_t{7}));
    EXPECT_EQ(ldd.GetProperty(LddId::DmaResource[1]), Value(std::int32_t{-1}));
    // Addressing a device that is not there raises no error: the text reads empty, the mask 0 and
    // the resources -1, with nothing left over from device 0.
    ldd.SetProperty(LddId::device, Value(std::int16_t{1}));
    EXPECT_EQ(ldd.GetProperty(LddId::ModelName).AsString(), "");
    EXPECT_EQ(ldd.GetProperty(LddId::SubsystemMask), Value(std::int32_t{0}));
    EXPECT_EQ(ldd.GetProperty(LddId::InterruptResource[1]), Value(std::int32_t{-1}));
}

// Every backend's Result names the shared results; each maps to its own of the same name.
enum class OwnResult {
    // The order differs from SharedResult's on purpose, so mapping by number would fail the
    // asserts below: UnknownRequestStyle is 9 there, as code 109 shows, and 8 here.
    Busy,
    Ok,
    DriverNotOpen,
    NoSuchSubsystemOnDevice,
    UnknownOperation,
    UnknownSubsystem,
    SubsystemTakesNoTransfer,
    UnknownTransferMode,
    UnknownRequestStyle,
    SingleValuesOnly,
};
static_assert(VnsrLib::ResultOf<OwnResult>(SharedResult::Busy) == OwnResult::Busy);
static_assert(VnsrLib::ResultOf<OwnResult>(SharedResult::Ok) == OwnResult::Ok);
static_assert(VnsrLib::ResultOf<OwnResult>(SharedResult::UnknownRequestStyle) ==
              OwnResult::UnknownRequestStyle);

}  // namespace

// A block of several megabytes lives in a mapping of its own: held, read, let go and made again
// exactly as a small one.
TEST(BlockBuffer, ABlockOfMegabytesIsReadLetGoAndMadeAgainExactly) {
    constexpr std::size_t n = std::size_t{1} << 21;  // 8 MB of counts
    // Runs through the whole 16-bit range, -32768 to 32767, and starts over every 65536 samples.
    // It fills as many counts as it is handed, so remake depends on getting a vector already sized
    // to the block.
    const auto pattern = [](VnsrLib::BlockCounts& counts) {
        for (std::size_t i = 0; i < counts.size(); ++i) {
            counts[i] = static_cast<std::int32_t>(i % 65536) - 32768;
        }
    };
    VnsrLib::BlockData data;
    data.counts.resize(n);
    pattern(data.counts);
    data.voltsPerCount = {0.5, 0.25};
    int remakes = 0;
    data.remake = [&](VnsrLib::BlockCounts& counts) {
        ++remakes;
        pattern(counts);
    };
    // Declared after remakes and pattern, which the remake function refers to, so the buffer is
    // destroyed before them.
    VnsrLib::BlockBuffer buffer;
    buffer.Fill(std::move(data));
    std::vector<std::int32_t> counts(n);
    std::vector<double> volts(n);
    const auto count = static_cast<std::int32_t>(n);
    // The first round reads the counts given to Fill; the second can succeed only with counts made
    // again.
    for (int read = 0; read < 2; ++read) {
        ASSERT_EQ(buffer.ToArray(0, 0, count, std::span<std::int32_t>(counts),
                                 VnsrLib::ConversionKind::Counts),
                  Value(VnsrLib::BufferToArraySuccess));
        ASSERT_EQ(
            buffer.ToArray(0, 0, count, std::span<double>(volts), VnsrLib::ConversionKind::Volts),
            Value(VnsrLib::BufferToArraySuccess));
        // Takes both list entries, a sample past the first repeat and the last one. Sample 65537
        // is 1 - 32768 = -32767, and being odd it is scaled by 0.25. Both factors are powers of
        // two, so the volts can be compared exactly.
        for (std::size_t i : {std::size_t{0}, std::size_t{1}, std::size_t{65537}, n - 1}) {
            const std::int32_t expected = static_cast<std::int32_t>(i % 65536) - 32768;
            EXPECT_EQ(counts[i], expected) << i;
            EXPECT_EQ(volts[i], expected * (i % 2 == 0 ? 0.5 : 0.25)) << i;
        }
        EXPECT_EQ(remakes, read);  // let go after the first whole read, made again for the next
    }
}
