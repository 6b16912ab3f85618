/*
 * Checks the routines that open, initialise, query, stop and release a device through the service
 * request and the device descriptor. Recording controls log each property read, write and execute
 * as a text line, and most tests compare the complete log, so an added, missing or reordered
 * access fails. Properties without a primed answer read back what was last written, which is how
 * the driver name and device number travel from one routine to the next. The 16-bit truth values
 * are -1 for true and 0 for false.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "library/DeviceAccess.h"
#include "tests/library/WireLines.h"
#include "tests/support/RecordingControl.h"
#include "tests/support/RecordingHost.h"

using namespace VantrelLibrary;
using namespace WireLines;
using VnsrLib::Value;
namespace SrId = VnsrLib::SrId;
namespace LddId = VnsrLib::LddId;
using Lines = std::vector<std::string>;

namespace {

// Joins a session to recording controls and a host whose end of the program is an exception. The
// session holds pointers into rc, so an instance has to stay where it was built.
struct Session {
    TestSupport::RecordingControls rc;
    TestSupport::RecordingHost host;
    DeviceSession session;
    Session() {
        session.ServiceRequest = &rc.sr;
        session.DriverName = "TRX5520";
        session.DeviceDescriptor = &rc.ldd;
    }
    // Runs OpenAndValidateDevice; the status it ended the program with, or -1 if it returned.
    int Run() {
        try {
            OpenAndValidateDevice(session, host);
        } catch (const TestSupport::ProgramEnded& e) {
            return e.status;
        }
        // The tests expect a status above 0 from a failed start, so -1 can stand for a normal
        // return.
        return -1;
    }
};

// The complete trace of one initialisation: eleven writes, one execute and the read of its result.
// The buffer sample count is written as a single, the other values as 16-bit integers.
const Lines InitSequence(int device) {
    return {
        SrSet(SrId::DeviceNumber, I16(device)),
        SrSet(SrId::Subsystem, I16(0)),
        SrSet(SrId::Mode, I16(0)),
        SrSet(SrId::Operation, I16(4)),
        SrSet(SrId::StartEventKind, I16(0)),
        SrSet(SrId::StopEventKind, I16(0)),
        SrSet(SrId::TimingEventKind, I16(0)),
        SrSet(SrId::ChannelCount, I16(0)),
        SrSet(SrId::BufferSamples, Sng(0.0f)),
        SrSet(SrId::BufferCount, I16(0)),
        SrSet(SrId::BufferNotify, I16(0)),
        SrRefresh(),
        SrGet(SrId::ResultCode),
    };
}

// Joins the traces of successive steps, so that an expected log can be put together from the
// sequences of the routines called.
Lines Concat(std::initializer_list<Lines> parts) {
    Lines all;
    for (const auto& p : parts) {
        all.insert(all.end(), p.begin(), p.end());
    }
    return all;
}

}  // namespace

TEST(OpenDriver, WritesTheNameToOpenAndReturnsItAsReadBack) {
    struct Case {
        const char* name;
        std::int16_t flag;
        const char* written;
    };
    // An empty name becomes the wildcard whatever the flag is. For a real name any nonzero flag
    // appends the "$", 1 as well as -1.
    const Case cases[] = {
        {"", 0, "*.DLL"},           {"", -1, "*.DLL"},
        {"TRX5520", 0, "TRX5520"},  {"TRX5520", -1, "TRX5520$"},
        {"TRX5520", 1, "TRX5520$"},
    };
    for (const auto& c : cases) {
        TestSupport::RecordingControls rc;
        EXPECT_EQ(OpenDriver(rc.sr, c.name, c.flag), c.written);  // reads back as written
        EXPECT_EQ(rc.log.Lines(),
                  (Lines{SrSet(SrId::Req_DLL_name, Str(c.written)), SrGet(SrId::Req_DLL_name)}));
    }
    TestSupport::RecordingControls rc;
    // The control reads back an empty name although one was written, and the caller must get that
    // empty text, since it is the sign that the driver did not open.
    rc.sr.Reads().Answer(SrId::Req_DLL_name, {Str("")});
    EXPECT_EQ(OpenDriver(rc.sr, "TRX5520", 0), "");
}

TEST(InitializeDevice, WritesTheInitialisationExecutesItAndReturnsTheResultCode) {
    TestSupport::RecordingControls rc;
    rc.sr.Reads().Answer(SrId::ResultCode, {I32(7)});
    EXPECT_EQ(InitializeDevice(rc.sr, 3), 7);
    EXPECT_EQ(rc.log.Lines(), InitSequence(3));
}

TEST(ResultCode, ReadAs32BitUsedAs16BitAndNeverSuccessWhenItDoesNotFit) {
    struct Case {
        Value read;
        std::int16_t code;
    };
    // Doubles are rounded with halves to even, so 2.5 gives 2. A value outside 16 bits gives
    // -32768 instead of its low bits: 65536 would otherwise turn into 0 and pass for success. The
    // text "0" is not taken for success either.
    const Case cases[] = {
        {I32(0), 0},           {I32(5), 5},          {I32(-1), -1},        {I32(32767), 32767},
        {I32(-32768), -32768}, {I32(32768), -32768}, {I32(65536), -32768}, {I32(-65536), -32768},
        {Dbl(2.5), 2},         {Dbl(1e10), -32768},  {Str("0"), -32768},   {Dbl(0.4), 0},
    };
    for (const auto& c : cases) {
        TestSupport::RecordingControls rc;
        rc.sr.Reads().Answer(SrId::ResultCode, {c.read});
        rc.sr.Reads().Answer(SrId::ResultText, {Str("text")});
        std::string text;
        EXPECT_EQ(GetResult(rc.sr, text), c.code) << c.read.ToString();
        EXPECT_EQ(text, "text");
        EXPECT_EQ(rc.log.Lines(), (Lines{SrGet(SrId::ResultCode), SrGet(SrId::ResultText)}));
    }
}

TEST(OpenAndValidateDevice, DriverNotOpenedEndsTheProgramAfterTheMessage) {
    Session s;
    s.rc.sr.Reads().Answer(SrId::Req_DLL_name, {Str("")});
    EXPECT_GT(s.Run(), 0);
    EXPECT_EQ(s.host.messages,
              (std::vector<TestSupport::ShownMessage>{{"Vantrel driver not opened.", "nulbase"}}));
    // The log ends with the name read back empty, so no initialisation was tried on the unopened
    // driver.
    EXPECT_EQ(s.rc.log.Lines(),
              (Lines{SrSet(SrId::Req_DLL_name, Str("TRX5520")), SrGet(SrId::Req_DLL_name)}));
}

TEST(OpenAndValidateDevice, RefusedDeviceShowsItsNumberAndReturnsWithTheDriverOpen) {
    struct Case {
        std::int16_t device;
        const char* message;
    };
    // A number that is not negative has a blank where the minus sign would stand, hence two spaces
    // before 0 and 12 but one before -1.
    const Case cases[] = {
        {0,
         "Device:  0 is not valid in your configuration.. Change the Device number on the form "
         "to an existing one."},
        {-1,
         "Device: -1 is not valid in your configuration.. Change the Device number on the form "
         "to an existing one."},
        {12,
         "Device:  12 is not valid in your configuration.. Change the Device number on the form "
         "to an existing one."},
    };
    for (const auto& c : cases) {
        Session s;
        s.session.DeviceNumber = c.device;
        s.rc.sr.Reads().Answer(SrId::ResultCode, {I32(1)});
        // The routine returns instead of ending the program, so the user can enter another number
        // while the driver stays open.
        EXPECT_EQ(s.Run(), -1);
        EXPECT_EQ(s.host.messages,
                  (std::vector<TestSupport::ShownMessage>{{c.message, "nulbase"}}));
        // The trace stops at the initialisation's result: after a refusal the descriptor is not
        // asked about model or subsystems, and the driver name is not cleared.
        EXPECT_EQ(s.rc.log.Lines(),
                  Concat({{SrSet(SrId::Req_DLL_name, Str("TRX5520")), SrGet(SrId::Req_DLL_name)},
                          InitSequence(c.device)}));
    }
}

TEST(OpenAndValidateDevice, BoardWithoutAnalogInputEndsTheProgramNamingTheModel) {
    Session s;
    s.rc.ldd.Reads().Answer(LddId::ModelName, {Str("TRX-5521")});
    // 0x3D is 111101 in binary, so the other five low bits are set and only the analog input bit
    // can cause the refusal.
    s.rc.ldd.Reads().Answer(LddId::SubsystemMask, {I32(0x3D)});  // all but bit 1
    EXPECT_GT(s.Run(), 0);
    EXPECT_EQ(s.host.messages, (std::vector<TestSupport::ShownMessage>{
                                   {"This TRX-5521 does not support analog input.", "nulbase"}}));
}

TEST(OpenAndValidateDevice, ValidBoardIsInitialisedQueriedAndResultChecked) {
    Session s;
    s.session.DeviceNumber = 2;
    s.rc.sr.Reads().Answer(SrId::ResultCode, {I32(0)});
    s.rc.ldd.Reads().Answer(LddId::ModelName, {Str("TRX-5520")});
    s.rc.ldd.Reads().Answer(LddId::SubsystemMask, {I32(0x3F)});
    EXPECT_EQ(s.Run(), -1);
    EXPECT_TRUE(s.host.messages.empty());
    // The model query leaves the driver name in the descriptor, while the subsystem query empties
    // it when done. The 2 written to the descriptor is the device number that the initialisation
    // stored in the service request.
    EXPECT_EQ(s.rc.log.Lines(),
              Concat({
                  {SrSet(SrId::Req_DLL_name, Str("TRX5520")), SrGet(SrId::Req_DLL_name)},
                  InitSequence(2),
                  {
                      // GetModelName
                      SrGet(SrId::Req_DLL_name),
                      SrGet(SrId::DeviceNumber),
                      LddSet(LddId::device, I16(2)),
                      SrGet(SrId::Req_DLL_name),
                      LddSet(LddId::Req_DLL_name, Str("TRX5520")),
                      LddGet(LddId::ModelName),
                      // HasSubsystem 1
                      SrGet(SrId::Req_DLL_name),
                      SrGet(SrId::DeviceNumber),
                      LddSet(LddId::device, I16(2)),
                      LddSet(LddId::Req_DLL_name, Str("TRX5520")),
                      LddGet(LddId::SubsystemMask),
                      LddSet(LddId::Req_DLL_name, Str("")),
                      // CheckLastResult with code 0
                      SrGet(SrId::ResultCode),
                  },
              }));
}

TEST(HasSubsystem, OnlyItsOwnBitCounts) {
    struct Case {
        std::int32_t mask;
        std::int16_t bit;
        std::int16_t result;
    };
    // 0x3D lacks just bit 1 of the low six, 0x3FFF stops one short of bit 14, and 0x7FFFFFFE has
    // all bits but 0 and the sign. 0x10000 holds only bit 16, which must not count as bit 0.
    const Case cases[] = {
        {0x02, 1, -1},   {0x3D, 1, 0},  {-1, 14, -1},       {0x4000, 14, -1},
        {0x3FFF, 14, 0}, {0x01, 0, -1}, {0x7FFFFFFE, 0, 0}, {0x10000, 0, 0},
    };
    for (const auto& c : cases) {
        TestSupport::RecordingControls rc;
        rc.sr.SetProperty(SrId::Req_DLL_name, Str("TRX5520"));
        rc.ldd.Reads().Answer(LddId::SubsystemMask, {I32(c.mask)});
        EXPECT_EQ(HasSubsystem(rc.sr, rc.ldd, c.bit), c.result) << c.mask << " bit " << c.bit;
    }
}

TEST(HasSubsystem, EmptyDriverNameOrBitOutsideTheMaskAnswersFalseWithoutTouchingTheDescriptor) {
    TestSupport::RecordingControls rc;
    EXPECT_EQ(HasSubsystem(rc.sr, rc.ldd, 1), 0);
    // The name is read first and nothing follows, so without a driver the descriptor is never
    // addressed.
    EXPECT_EQ(rc.log.Lines(), (Lines{SrGet(SrId::Req_DLL_name)}));

    // Bits 0 to 14 can be asked for. The mask is primed with all bits set, so a 0 here comes from
    // the range check, which runs even before the driver name is read.
    for (std::int16_t bit : std::vector<std::int16_t>{-1, 15, 16, 32767}) {
        TestSupport::RecordingControls named;
        named.sr.SetProperty(SrId::Req_DLL_name, Str("TRX5520"));
        named.ldd.Reads().Answer(LddId::SubsystemMask, {I32(-1)});
        named.log.Clear();
        EXPECT_EQ(HasSubsystem(named.sr, named.ldd, bit), 0) << bit;
        EXPECT_TRUE(named.log.Lines().empty()) << bit;
    }
}

TEST(HasSubsystem, UnreadableMaskOffersNothing) {
    // Neither text nor 1e12 converts to a 32-bit mask, and both are treated as a mask without
    // bits.
    for (Value mask : {Str("all"), Dbl(1e12)}) {
        TestSupport::RecordingControls rc;
        rc.sr.SetProperty(SrId::Req_DLL_name, Str("TRX5520"));
        rc.ldd.Reads().Answer(LddId::SubsystemMask, {mask});
        EXPECT_EQ(HasSubsystem(rc.sr, rc.ldd, 1), 0);
        EXPECT_EQ(rc.ldd.GetProperty(LddId::Req_DLL_name), Str(""));  // released all the same
    }
}

TEST(GetModelName, LeavesTheDescriptorAddressedAndAnswersEmptyWithoutADriver) {
    TestSupport::RecordingControls rc;
    EXPECT_EQ(GetModelName(rc.sr, rc.ldd), "");
    EXPECT_EQ(rc.log.Lines(), (Lines{SrGet(SrId::Req_DLL_name)}));

    rc.sr.SetProperty(SrId::Req_DLL_name, Str("TRX5520"));
    rc.sr.SetProperty(SrId::DeviceNumber, I16(1));
    rc.ldd.Reads().Answer(LddId::ModelName, {Str("TRX-5520")});
    rc.log.Clear();
    EXPECT_EQ(GetModelName(rc.sr, rc.ldd), "TRX-5520");
    // No write of an empty name follows the model read: this query leaves the descriptor
    // addressed, so releasing it is left to a later step.
    EXPECT_EQ(rc.log.Lines(),
              (Lines{SrGet(SrId::Req_DLL_name), SrGet(SrId::DeviceNumber),
                     LddSet(LddId::device, I16(1)), SrGet(SrId::Req_DLL_name),
                     LddSet(LddId::Req_DLL_name, Str("TRX5520")), LddGet(LddId::ModelName)}));
}

// Runs each pair of resource kind and subsystem against each kind of answer. The two query
// routines share one expected trace, apart from the property they read.
TEST(ResourceTests, ReadTheSubsystemsPropertyAndOnlyMinusOneMeansNone) {
    struct Case {
        bool dma;
        std::int16_t subsystem;
        VnsrLib::DispatchId property;  // 0: none read
    };
    // The property map's own numbers, so that a wrong table entry shows.
    const Case cases[] = {
        {true, 1, 57},  {true, 2, 37},  {true, 3, 73},  {true, 4, 65},  {true, 5, 0},
        {true, 0, 0},   {true, 6, 0},   {true, -1, 0},  {false, 1, 59}, {false, 2, 39},
        {false, 3, 75}, {false, 4, 67}, {false, 5, 79}, {false, 0, 0},  {false, 6, 0},
    };
    struct Answer {
        Value read;
        std::int16_t result;
    };
    // Resource 0 is a real resource and answers true like 5; -1 and an unreadable value answer
    // false.
    const Answer answers[] = {{I32(-1), 0}, {I32(0), -1}, {I32(5), -1}, {Str("x"), 0}};
    for (const auto& c : cases) {
        for (const auto& a : answers) {
            TestSupport::RecordingControls rc;
            rc.sr.SetProperty(SrId::Req_DLL_name, Str("TRX5520"));
            rc.sr.SetProperty(SrId::DeviceNumber, I16(4));
            // Subsystems without an entry, such as 5 for DMA or 6 for both kinds, have no property
            // to prime.
            if (c.property != 0) {
                rc.ldd.Reads().Answer(c.property, {a.read});
            }
            rc.log.Clear();
            const std::int16_t got = c.dma ? HasDmaResource(rc.sr, rc.ldd, c.subsystem)
                                           : HasInterruptResource(rc.sr, rc.ldd, c.subsystem);
            EXPECT_EQ(got, c.property != 0 ? a.result : 0) << c.dma << ' ' << c.subsystem;
            // The descriptor is addressed and released even when no property is read in between,
            // so an unknown subsystem leaves it in the same state as a known one.
            Lines expected = {SrGet(SrId::DeviceNumber), LddSet(LddId::device, I16(4)),
                              SrGet(SrId::Req_DLL_name),
                              LddSet(LddId::Req_DLL_name, Str("TRX5520"))};
            if (c.property != 0) {
                expected.push_back(LddGet(c.property));
            }
            expected.push_back(LddSet(LddId::Req_DLL_name, Str("")));
            EXPECT_EQ(rc.log.Lines(), expected) << c.dma << ' ' << c.subsystem;
        }
    }
}

TEST(ResourceTests, EmptyDriverNameIsNotTested) {
    TestSupport::RecordingControls rc;
    rc.ldd.Reads().Answer(LddId::InterruptResource[1], {I32(0)});
    EXPECT_EQ(HasInterruptResource(rc.sr, rc.ldd, 1), -1);
    // The fourth access, after the number was read, the device set and the name read. The empty
    // name is passed on as it is and the property is still queried, unlike in HasSubsystem, which
    // gives up on an empty name.
    EXPECT_EQ(rc.log.Lines()[3], LddSet(LddId::Req_DLL_name, Str("")));
}

TEST(CheckLastResult, SuccessExecutesNothing) {
    TestSupport::RecordingControls rc;
    rc.sr.Reads().Answer(SrId::ResultCode, {I32(0)});
    EXPECT_EQ(CheckLastResult(rc.sr), 0);
    EXPECT_EQ(rc.log.Lines(), (Lines{SrGet(SrId::ResultCode)}));
}

TEST(CheckLastResult, FailureRunsTheResultCheckAndRestoresOperation) {
    struct Case {
        Value code;
        std::int16_t returned;
        Value operation;
        const char* restored;  // nullptr: no restoring write
    };
    // The returned code follows the 16-bit rule, so 100000 becomes -32768. The old operation is
    // written back only if it reads as a 16-bit number: 40000 and text do not, and then the 10
    // written for the check stays in place.
    const Case cases[] = {
        {I32(3), 3, I32(0), "i16 0"},           {I32(-7), -7, I32(4), "i16 4"},
        {I32(100000), -32768, I32(1), "i16 1"}, {I32(3), 3, I32(40000), nullptr},
        {I32(3), 3, Str("start"), nullptr},
    };
    for (const auto& c : cases) {
        TestSupport::RecordingControls rc;
        rc.sr.Reads().Answer(SrId::ResultCode, {c.code});
        rc.sr.Reads().Answer(SrId::Operation, {c.operation});
        EXPECT_EQ(CheckLastResult(rc.sr), c.returned);
        // The operation has to be read before it is overwritten with 10, or there would be nothing
        // to restore.
        Lines expected = {SrGet(SrId::ResultCode), SrGet(SrId::Operation),
                          SrSet(SrId::Operation, I16(10)), SrRefresh()};
        if (c.restored != nullptr) {
            expected.push_back("SR set " + std::to_string(SrId::Operation) + ' ' + c.restored);
        }
        EXPECT_EQ(rc.log.Lines(), expected) << c.operation.ToString();
    }
}

TEST(StopRequest, StopsRestoresOperationThenReadsTheResult) {
    struct Case {
        Value operation;
        const char* restored;  // nullptr: no restoring write
    };
    // -32768 is the lowest number that still fits 16 bits and is restored; 32768 is one above the
    // highest and is not.
    const Case cases[] = {
        {I32(0), "i16 0"},     {I32(4), "i16 4"},  {I32(-32768), "i16 -32768"},
        {I32(32768), nullptr}, {Str(""), nullptr},
    };
    for (const auto& c : cases) {
        TestSupport::RecordingControls rc;
        rc.sr.Reads().Answer(SrId::Operation, {c.operation});
        rc.sr.Reads().Answer(SrId::ResultCode, {I32(9)});
        EXPECT_EQ(StopRequest(rc.sr), 9);
        Lines expected = {SrGet(SrId::Operation), SrSet(SrId::Operation, I16(1)), SrRefresh()};
        if (c.restored != nullptr) {
            expected.push_back("SR set " + std::to_string(SrId::Operation) + ' ' + c.restored);
        }
        // The result is read last, after the operation was restored, so the 9 returned is the
        // state left by the stop.
        expected.push_back(SrGet(SrId::ResultCode));
        EXPECT_EQ(rc.log.Lines(), expected) << c.operation.ToString();
    }
}

TEST(ReleaseDriver, ClearsBuffersOnlyWhenThereAreAnyAndAlwaysTheName) {
    struct Case {
        Value buffers;
        bool cleared;
    };
    // Zero and negative counts mean there is nothing to clear. 70000 does not fit 16 bits and "x"
    // is no number, yet both lead to the clearing write: a count that cannot be read is treated as
    // if buffers existed.
    const Case cases[] = {
        {I16(0), false}, {I16(1), true}, {I16(-1), false}, {I32(70000), true}, {Str("x"), true},
    };
    for (const auto& c : cases) {
        TestSupport::RecordingControls rc;
        rc.sr.Reads().Answer(SrId::BufferCount, {c.buffers});
        ReleaseDriver(rc.sr);
        Lines expected = {SrGet(SrId::BufferCount)};
        if (c.cleared) {
            expected.push_back(SrSet(SrId::BufferCount, I16(0)));
        }
        // The buffer count goes to 0 before the driver name is emptied, and emptying the name is
        // expected in every case.
        expected.push_back(SrSet(SrId::Req_DLL_name, Str("")));
        EXPECT_EQ(rc.log.Lines(), expected) << c.buffers.ToString();
    }
}

TEST(DeviceQueries, DeviceNumberThatDoesNotReadAs16BitAddressesNoDevice) {
    TestSupport::RecordingControls rc;
    rc.sr.SetProperty(SrId::Req_DLL_name, Str("TRX5520"));
    // Cut to 16 bits, 70000 would be 4464 and address some other device. The mask and the
    // interrupt resource are primed to answer true, so the zeros below show that neither was used.
    rc.sr.Reads().Answer(SrId::DeviceNumber, {I32(70000)});
    rc.ldd.Reads().Answer(LddId::SubsystemMask, {I32(-1)});
    rc.ldd.Reads().Answer(LddId::InterruptResource[1], {I32(0)});
    EXPECT_EQ(HasSubsystem(rc.sr, rc.ldd, 1), 0);
    EXPECT_EQ(HasInterruptResource(rc.sr, rc.ldd, 1), 0);
    EXPECT_EQ(GetModelName(rc.sr, rc.ldd), "");
    for (const auto& line : rc.log.Lines()) {
        // rfind with position 0 returns 0 only for a line that begins with "LDD", so this demands
        // that the descriptor was neither read nor written.
        EXPECT_NE(line.rfind("LDD", 0), 0u) << line;
    }
}
