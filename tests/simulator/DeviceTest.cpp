// The driver, the configured devices and the device descriptor.

#include "tests/simulator/SimBoardFixture.h"

namespace SimTest {
namespace {

namespace LddId = VnsrLib::LddId;

// Checks which names open the simulated driver, how it answers when it is closed or given a wrong
// device, and what the device descriptor reports for each board. Requests go through service
// request properties: a test writes them, calls Refresh to carry the request out, then reads the
// result code and text. The descriptor has no such step and answers from the device and driver
// name last written to it. The fixture tests share the two boards configured here, and only device
// 0 has analog input.
TrxSim::SimConfig TwoBoards() {
    TrxSim::SimConfig c;
    c.devices = {{0, "TRX-5520", true}, {1, "TRX-5521", false}};
    return c;
}

TEST(Driver, NamesThatOpenIt) {
    struct Case {
        const char* name;
        bool opens;
    };
    // Case does not matter and one trailing $ is accepted, but two are not. The wildcard DLL name
    // opens the driver as well.
    const Case cases[] = {
        {"TRX5520", true}, {"TRX5520$", true}, {"trx5520", true},  {"*.DLL", true},
        {"*.dll$", true},  {"", false},        {"TRX5521", false}, {"TRX5520$$", false},
    };
    // Declared before the driver that is built on it, so it is destroyed after it.
    VnsrLib::DeterministicPump pump;
    TrxSim::SimulatedDriver driver(pump);
    auto& sr = driver.ServiceRequest();
    for (const Case& c : cases) {
        sr.SetProperty(SrId::Req_DLL_name, Value(c.name));
        // An accepted name reads back exactly as written, in its own case and with its $. A
        // refused one reads back empty, even when the write before it had opened the driver.
        EXPECT_EQ(sr.GetProperty(SrId::Req_DLL_name), Value(c.opens ? c.name : "")) << c.name;
    }
}

TEST(Driver, NothingOpensWithoutTheDriverInstalled) {
    VnsrLib::DeterministicPump pump;
    TrxSim::SimConfig config;
    config.driverInstalled = false;
    TrxSim::SimulatedDriver driver(pump, config);
    auto& sr = driver.ServiceRequest();
    EXPECT_EQ(OpenAndInit(sr), 101);
    EXPECT_EQ(sr.GetProperty(SrId::Req_DLL_name), Value(""));
    EXPECT_EQ(sr.GetProperty(SrId::ResultText), Value("The TRX5520 driver is not open."));
    // Nor does the descriptor answer.
    auto& ldd = driver.DeviceDescriptor();
    ldd.SetProperty(LddId::device, Value(std::int16_t{0}));
    ldd.SetProperty(LddId::Req_DLL_name, Value("TRX5520"));
    EXPECT_EQ(ldd.GetProperty(LddId::ModelName), Value(""));
}

class Devices : public SimBoard {
  protected:
    Devices() : SimBoard(TwoBoards()) {}

    // Addresses the descriptor as the library does: device, then the driver name.
    void Address(std::int16_t device, const char* name = "TRX5520") {
        ldd.SetProperty(LddId::device, Value(device));
        ldd.SetProperty(LddId::Req_DLL_name, Value(name));
    }
};

TEST_F(Devices, InitialisationChecksTheDeviceNumber) {
    EXPECT_EQ(OpenAndInit(0), 0);
    EXPECT_EQ(ResultText(), "OK");
    EXPECT_EQ(OpenAndInit(1), 0);
    // The message repeats the number asked for and lists the installed ones, so both a number past
    // the end and a negative one are tried.
    EXPECT_EQ(OpenAndInit(2), 102);
    EXPECT_EQ(ResultText(), "Device 2 is not installed; installed devices: 0, 1.");
    EXPECT_EQ(OpenAndInit(-1), 102);
    EXPECT_EQ(ResultText(), "Device -1 is not installed; installed devices: 0, 1.");
}

TEST_F(Devices, ResultCheckAndReadTypes) {
    // The failure is the setup here: the reads below must still show the refused request,
    // operation 4 on device 2, with no buffers.
    ASSERT_EQ(OpenAndInit(2), 102);
    // What the library reads back, in the types it reads them as.
    EXPECT_EQ(sr.GetProperty(SrId::ResultCode).Type(), VnsrLib::ValueType::Int32);
    EXPECT_EQ(sr.GetProperty(SrId::ResultText).Type(), VnsrLib::ValueType::String);
    EXPECT_EQ(sr.GetProperty(SrId::Operation), Value(std::int32_t{4}));
    EXPECT_EQ(sr.GetProperty(SrId::DeviceNumber), Value(std::int16_t{2}));
    EXPECT_EQ(sr.GetProperty(SrId::BufferCount), Value(std::int16_t{0}));
    EXPECT_EQ(sr.GetProperty(SrId::BufferSamples), Value(std::int32_t{0}));
    // The result check that follows a failure is accepted, then the operation is restored.
    Set(SrId::Operation, VnsrLib::OperationCode::ResultCheck);
    Refresh();
    EXPECT_EQ(ResultCode(), 0);
    // Only the property is written back, with no Refresh, so the failed initialisation is not run
    // a second time.
    Set(SrId::Operation, VnsrLib::OperationCode::InitDevice);
    EXPECT_EQ(sr.GetProperty(SrId::Operation), Value(std::int32_t{4}));
}

TEST_F(Devices, ADeviceWithoutAnalogInputRefusesAcquisitions) {
    ASSERT_EQ(OpenAndInit(1), 0);
    Acquisition a;
    a.device = 1;
    WriteAcquisition(a);
    Refresh();
    EXPECT_EQ(ResultCode(), 103);
    EXPECT_EQ(ResultText(), "Device 1 (TRX-5521) has no analog input.");
    // Its other subsystems work, each board with its own ports.
    const Value v(0x5A);
    // The value goes out on port 0 of device 1 and is read back through digital input port 0.
    // Device 0's port must still read 0 afterwards, which would fail if the boards shared their
    // ports.
    WriteSingleValue(VnsrLib::SubsystemCode::DigitalOutput, 0, 0, &v, 1);
    Refresh();
    ASSERT_EQ(ResultCode(), 0);
    WriteSingleValue(VnsrLib::SubsystemCode::DigitalInput, 0, 0, nullptr, 1);
    Refresh();
    EXPECT_EQ(sr.GetProperty(SrId::IoValue), Value(std::int32_t{0x5A}));
    EXPECT_EQ(ReadPort(0), 0);  // device 0's port 0
}

TEST_F(Devices, DescriptorDescribesTheAddressedDevice) {
    struct Case {
        std::int16_t device;
        const char* model;
        std::int32_t mask;
    };
    // The masks differ in bit 1 alone: 0x3F is 111111 and 0x3D is 111101. That is subsystem 1, the
    // analog input device 1 lacks.
    for (const Case c : {Case{0, "TRX-5520", 0x3F}, Case{1, "TRX-5521", 0x3D}}) {
        Address(c.device);
        EXPECT_EQ(ldd.GetProperty(LddId::ModelName), Value(c.model));
        EXPECT_EQ(ldd.GetProperty(LddId::SubsystemMask), Value(c.mask));
        EXPECT_EQ(ldd.GetProperty(LddId::device), Value(c.device));
    }
}

TEST_F(Devices, ResourcesPerSubsystem) {
    struct Case {
        std::int16_t device;
        std::int16_t subsystem;
        bool dma;
        bool interrupt;
    };
    const Case cases[] = {
        {0, 1, true, true},  {0, 2, false, true},  {0, 3, false, true}, {0, 4, false, true},
        {0, 5, false, true}, {1, 1, false, false}, {1, 2, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "device " << c.device << " subsystem " << c.subsystem);
        Address(c.device);
        const auto sub = static_cast<std::size_t>(c.subsystem);
        // A property id of 0 means the subsystem has no DMA property to ask for, so the dma column
        // of such a row is not checked.
        if (LddId::DmaResource[sub] != 0) {
            const Value dma = ldd.GetProperty(LddId::DmaResource[sub]);
            EXPECT_EQ(dma.Type(), VnsrLib::ValueType::Int32);
            EXPECT_EQ(dma != Value(LddId::NoResource), c.dma);
        }
        const Value irq = ldd.GetProperty(LddId::InterruptResource[sub]);
        // The type is checked apart from the value, because an absent resource must also come back
        // as an Int32, holding NoResource.
        EXPECT_EQ(irq.Type(), VnsrLib::ValueType::Int32);
        EXPECT_EQ(irq != Value(LddId::NoResource), c.interrupt);
    }
}

TEST_F(Devices, UnaddressedDescriptorAnswersNone) {
    struct Case {
        const char* what;
        std::int16_t device;
        const char* name;
    };
    // An empty name, an unknown device number and a foreign driver name must all give the same
    // empty answers, not those of a board.
    for (const Case c : {Case{"released", 0, ""}, Case{"no such device", 7, "TRX5520"},
                         Case{"another driver", 0, "OTHER"}}) {
        SCOPED_TRACE(c.what);
        Address(c.device, c.name);
        EXPECT_EQ(ldd.GetProperty(LddId::ModelName), Value(""));
        EXPECT_EQ(ldd.GetProperty(LddId::SubsystemMask), Value(std::int32_t{0}));
        // Subsystem numbers start at 1, so element 0 is skipped.
        for (std::size_t sub = 1; sub <= 5; ++sub) {
            EXPECT_EQ(ldd.GetProperty(LddId::InterruptResource[sub]), Value(LddId::NoResource));
        }
        EXPECT_EQ(ldd.GetProperty(LddId::DmaResource[1]), Value(LddId::NoResource));
    }
}

TEST_F(Devices, ReleasedDriverRefusesWorkButStopsQuietly) {
    ASSERT_EQ(OpenAndInit(0), 0);
    // Writing an empty name releases the driver. The acquisition after it then gets 101, the code
    // an uninstalled driver gives, while Stop still succeeds.
    sr.SetProperty(SrId::Req_DLL_name, Value(""));
    WriteAcquisition(Acquisition{});
    Refresh();
    EXPECT_EQ(ResultCode(), 101);
    Set(SrId::Operation, VnsrLib::OperationCode::Stop);
    Refresh();
    EXPECT_EQ(ResultCode(), 0);  // nothing runs
    // Naming the driver again opens it again.
    sr.SetProperty(SrId::Req_DLL_name, Value("TRX5520"));
    // Accepted without another InitDevice: naming the driver is enough after a release.
    WriteAcquisition(Acquisition{});
    Refresh();
    EXPECT_EQ(ResultCode(), 0);
}

TEST_F(Devices, ReopeningTheOpenDriverKeepsTheRunningRequest) {
    ASSERT_EQ(OpenAndInit(0), 0);
    WriteAcquisition(Acquisition{});
    Refresh();
    ASSERT_EQ(ResultCode(), 0);
    // Names the driver again and initialises the other device while device 0's acquisition is
    // still under way.
    EXPECT_EQ(OpenAndInit(1), 0);  // the window's device number changed
    pump.RunUntilIdle();
    // The whole log is compared, so a request that was stopped, restarted or cut short by the
    // reopening would show as a missing or extra event.
    EXPECT_EQ(log.Names(),
              (std::vector<std::string>{"RequestStarted", "BufferReady", "RequestDone"}));
}

}  // namespace
}  // namespace SimTest
