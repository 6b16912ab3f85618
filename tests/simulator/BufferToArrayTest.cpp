// BufferToArray copies only what the filled buffer and the destination both hold, and the
// board's conversion methods.

#include <cmath>
#include <limits>

#include "tests/simulator/SimBoardFixture.h"

namespace SimTest {
namespace {

namespace Kind = VnsrLib::ConversionKind;

class BufferToArray : public SimBoard {
  protected:
    void SetUp() override { ASSERT_EQ(OpenAndInit(), 0); }

    static constexpr std::int32_t kFilled = 2 * 50;  // two channels, 50 scans
    static constexpr std::int32_t kGuard = 0x7EADBEEF;

    void Fill() {
        Acquisition a;
        a.list = {{13, -1.0f, 0}, {3, -1.0f, 0}};  // +5 V and -5 V
        a.samples = 50;
        Start(a);
        pump.RunUntilIdle();
    }

    // Calls BufferToArray on a destination of `size` counts with guard values beyond it.
    std::int32_t Counts(std::int16_t index, std::int32_t first, std::int32_t count,
                        std::size_t size, std::int32_t kind = Kind::Counts) {
        storage.assign(size + 4, kGuard);
        const auto r = sr.BufferToArray(
            index, first, count, std::span<std::int32_t>(storage.data(), size), kind, 0.0f, 0.0f);
        for (std::size_t i = size; i < storage.size(); ++i) {
            EXPECT_EQ(storage[i], kGuard) << "written beyond the destination at " << i;
        }
        return r.ToInt32().value_or(-999);
    }

    std::vector<std::int32_t> storage;
};

TEST_F(BufferToArray, CopiesWithinTheBufferAndTheDestination) {
    Fill();
    struct Case {
        const char* what;
        std::int16_t index;
        std::int32_t first, count;
        std::size_t size;
        std::int32_t kind;
        std::int32_t result;
    };
    const Case cases[] = {
        {"whole buffer", 0, 0, kFilled, kFilled, Kind::Counts, 1},
        {"into a larger array", 0, 0, kFilled, kFilled + 10, Kind::Counts, 1},
        {"a part", 0, 10, 20, 20, Kind::Counts, 1},
        {"nothing", 0, 0, 0, 0, Kind::Counts, 1},
        {"up to the end", 0, kFilled - 1, 1, 1, Kind::Counts, 1},
        {"buffer 1", 1, 0, kFilled, kFilled, Kind::Counts, 0},
        {"buffer -1", -1, 0, kFilled, kFilled, Kind::Counts, 0},
        {"more than the buffer", 0, 0, kFilled + 1, kFilled + 1, Kind::Counts, 0},
        {"past the end", 0, kFilled - 1, 2, 2, Kind::Counts, 0},
        {"more than the array", 0, 0, kFilled, kFilled - 1, Kind::Counts, 0},
        {"negative count", 0, 0, -1, kFilled, Kind::Counts, 0},
        {"negative first", 0, -1, 1, kFilled, Kind::Counts, 0},
        {"volts into counts", 0, 0, kFilled, kFilled, Kind::Volts, 0},
        {"unknown kind", 0, 0, kFilled, kFilled, 4, 0},
        {"huge count", 0, 0, std::numeric_limits<std::int32_t>::max(), kFilled, Kind::Counts, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Counts(c.index, c.first, c.count, c.size, c.kind), c.result);
        if (c.result == 1 && c.count > 0) {
            // Entry 0 (+5 V) at even buffer positions, entry 1 (-5 V) at odd ones.
            const std::int32_t expected = c.first % 2 == 0 ? 16384 : -16384;
            EXPECT_NEAR(storage[0], expected, 8);
        }
    }
}

TEST_F(BufferToArray, VoltsNeedADoubleArray) {
    Fill();
    std::int16_t index = 0;
    std::int32_t count = kFilled;
    std::vector<double> volts(kFilled, -99.0);
    EXPECT_EQ(sr.BufferToArray(index, 0, count, std::span<double>(volts), Kind::Volts, 0, 0),
              Value(std::int32_t{1}));
    EXPECT_NEAR(volts[0], 5.0, 0.003);
    EXPECT_NEAR(volts[1], -5.0, 0.003);
    EXPECT_EQ(sr.BufferToArray(index, 0, count, std::span<double>(volts), Kind::Counts, 0, 0),
              Value(std::int32_t{0}));
    EXPECT_EQ(count, kFilled);  // passed by reference, never changed
    EXPECT_EQ(index, 0);
}

TEST_F(BufferToArray, NoBufferBeforeTheFirstBlockOrWhileTheNextRuns) {
    EXPECT_EQ(Counts(0, 0, 1, 1), 0);
    Fill();
    EXPECT_EQ(Counts(0, 0, 1, 1), 1);
    Acquisition a;
    Start(a);  // the new request takes the buffer
    EXPECT_EQ(Counts(0, 0, 1, 1), 0);
}

TEST(Conversions, GainToCode) {
    struct Case {
        float gain;
        std::int16_t code;
    };
    const Case cases[] = {{-1, 0},
                          {-2, 1},
                          {-4, 2},
                          {-8, 3},
                          {1, 4},
                          {2, 5},
                          {4, 6},
                          {8, 7},
                          {0, -1},
                          {3, -1},
                          {-16, -1},
                          {1.5f, -1},
                          {std::nanf(""), -1}};
    VnsrLib::DeterministicPump pump;
    TrxSim::SimulatedDriver driver(pump);
    for (const Case& c : cases) {
        float gain = c.gain;
        EXPECT_EQ(driver.ServiceRequest().GainToCode(gain), Value(c.code)) << c.gain;
    }
}

TEST(Conversions, SecondsToTicsRoundsToTheNearestTic) {
    struct Case {
        std::int16_t base;
        float seconds;
        std::int32_t tics;
    };
    const Case cases[] = {
        {253, 1.0f / 30000.0f, 333},
        {253, 1.0f / 1000.0f, 10000},
        {253, 1.0f / 3.0e6f, 3},  // 3.33 tics
        {253, 1.0f / 1.6e6f, 6},  // 6.25 tics
        {253, 1.0f / 1.5e6f, 7},  // 6.67 tics
        // Exact halves go to the even tic, not away from zero: 1/256 s is 39062.5 tics.
        {253, 1.0f / 256.0f, 39062},
        {253, -1.0f / 256.0f, -39062},
        {253, 3.0f / 256.0f, 117188},  // 117187.5 tics
        {253, 1.0f / 2048.0f, 4883},   // 4882.8125 tics: no half, the nearest
        {253, 1e-8f, 0},
        {253, -0.001f, -10000},
        {253, 1000.0f, std::numeric_limits<std::int32_t>::max()},
        {253, -1000.0f, std::numeric_limits<std::int32_t>::min()},
        {253, std::nanf(""), 0},
        {254, 0.001f, 0},  // no such time base
    };
    VnsrLib::DeterministicPump pump;
    TrxSim::SimulatedDriver driver(pump);
    for (const Case& c : cases) {
        const Value v = driver.ServiceRequest().SecondsToTics(c.base, c.seconds);
        EXPECT_EQ(v, Value(c.tics)) << c.seconds;
    }
}

}  // namespace
}  // namespace SimTest

namespace SimTest {
namespace {

using namespace std::chrono_literals;

// Once a block is read whole as counts and as volts the board lets its counts go; a later read
// makes them again, the same to the last count, whatever the outputs did since.
TEST_F(BufferToArray, ABlockReadAgainIsTheSameBlock) {
    Acquisition a;
    // The sine, the square and a loopback input whose output changes in the middle of the block.
    a.list = {{0, -1.0f, 0}, {1, -2.0f, 0}, {14, -1.0f, 0}};
    a.samples = 2000;
    a.frequency = 10000.0f;
    Start(a);
    pump.AdvanceBy(100ms);
    ASSERT_EQ(SetOutput(0, 49152), 0);  // 5 V, half way through the block's 200 ms
    pump.RunUntilIdle();
    // The output's writes rewrote the request: the block's length is given, not read back.
    constexpr std::int32_t kSamples = 3 * 2000;
    const Block first = FetchBuffer(kSamples);
    ASSERT_EQ(first.counts.size(), static_cast<std::size_t>(kSamples));
    ASSERT_EQ(SetOutput(0, 16384), 0);  // the output moves on after the block
    const Block again = FetchBuffer(kSamples);
    EXPECT_EQ(again.counts, first.counts);
    EXPECT_EQ(again.volts, first.volts);
    // Parts of it, in either order, before and after a whole read.
    for (const auto& [from, count] : {std::pair{0, 30}, {3000, 3000}, {5999, 1}}) {
        std::vector<std::int32_t> part(static_cast<std::size_t>(count));
        std::int16_t index = 0;
        std::int32_t n = count;
        ASSERT_EQ(
            sr.BufferToArray(index, from, n, std::span<std::int32_t>(part), Kind::Counts, 0, 0),
            VnsrLib::Value(VnsrLib::BufferToArraySuccess));
        EXPECT_TRUE(std::equal(part.begin(), part.end(), first.counts.begin() + from))
            << "from " << from;
    }
    EXPECT_EQ(FetchBuffer(kSamples).counts, first.counts);
    // The loopback input did see the change inside the block.
    EXPECT_NE(first.counts[2], first.counts[first.counts.size() - 1]);
}

}  // namespace
}  // namespace SimTest
