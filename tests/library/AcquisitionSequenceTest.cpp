// The acquisition sequence every caller runs: a block on the simulated board, and a board that
// never reports the end of its request, which is stopped after the block's time and the slack.
#include <gtest/gtest.h>

#include <algorithm>

#include "component/DeterministicPump.h"
#include "library/AcquisitionSequence.h"
#include "simulator/SimulatedDriver.h"
#include "tests/support/RecordingControl.h"

namespace {

using VantrelLibrary::BlockAcquisition;
using namespace std::chrono_literals;

VantrelLibrary::AcquisitionRequest OneEntry(float rate, std::int32_t samples) {
    VantrelLibrary::AcquisitionRequest r;
    r.ChannelList = {3};
    r.InputModeList = {0};
    r.GainList = {-1.0f};
    r.Frequency = rate;
    r.Samples = samples;
    return r;
}

TEST(AcquisitionSequenceTest, FillsTheBlockInTheBoardsOwnTime) {
    VnsrLib::DeterministicPump pump;
    TrxSim::SimulatedDriver driver(pump);
    std::string model;
    ASSERT_FALSE(VantrelLibrary::OpenDeviceForRun(driver.ServiceRequest(),
                                                  driver.DeviceDescriptor(), 0, true, model));
    EXPECT_EQ(model, "TRX-5520");
    BlockAcquisition block(driver.ServiceRequest(), driver.DeviceDescriptor(), pump);
    VantrelLibrary::AcquisitionRequest r = OneEntry(1000.0f, 500);
    const BlockAcquisition::Result result = block.Run(r, 1s);
    EXPECT_EQ(result.ending, BlockAcquisition::Ending::Filled);
    // 10^7 / 1000 Hz.
    EXPECT_EQ(result.ratePeriodTics, 10000);
    // 500 samples at 1000 per second: half a second of board time, no more.
    EXPECT_GE(pump.Now(), 500ms);
    EXPECT_LT(pump.Now(), 600ms);
    ASSERT_EQ(block.VoltsData.Samples(), 500);
    // Input 3 carries -5 V.
    EXPECT_NEAR(block.VoltsData(0, 499), -5.0, 0.01);
}

TEST(AcquisitionSequenceTest, ABoardThatNeverEndsItsRequestIsStopped) {
    VnsrLib::DeterministicPump pump;
    TestSupport::RecordingControls board;
    board.sr.Results().Answer(VnsrLib::SrId::SecondsToTics, {VnsrLib::Value(std::int32_t{100})});
    BlockAcquisition block(board.sr, board.ldd, pump);
    VantrelLibrary::AcquisitionRequest r = OneEntry(100.0f, 100);
    const BlockAcquisition::Result result = block.Run(r, 2s);
    EXPECT_EQ(result.ending, BlockAcquisition::Ending::TimedOut);
    // One second of block and two of slack, then the stop's own wait of three at most.
    EXPECT_GE(pump.Now(), 3s);
    EXPECT_LE(pump.Now(), 6s + 100ms);
    const auto& lines = board.log.Lines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "SR call -550"), 2) << "start and stop";
}

TEST(AcquisitionSequenceTest, ARefusedStartSaysWhy) {
    VnsrLib::DeterministicPump pump;
    TrxSim::SimulatedDriver driver(pump);
    std::string model;
    ASSERT_FALSE(VantrelLibrary::OpenDeviceForRun(driver.ServiceRequest(),
                                                  driver.DeviceDescriptor(), 0, true, model));
    BlockAcquisition block(driver.ServiceRequest(), driver.DeviceDescriptor(), pump);
    // Two entries at 900,000 per second: beyond the converter's 1,000,000 samples per second.
    VantrelLibrary::AcquisitionRequest r = OneEntry(900000.0f, 100);
    r.ChannelList.push_back(4);
    r.InputModeList.push_back(0);
    r.GainList.push_back(-1.0f);
    const BlockAcquisition::Result result = block.Run(r, 1s);
    EXPECT_EQ(result.ending, BlockAcquisition::Ending::Refused);
    EXPECT_NE(result.resultCode, 0);
    EXPECT_FALSE(result.resultText.empty());
}

}  // namespace
