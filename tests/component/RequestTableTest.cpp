/*
 * Tests the table that holds a request's properties between the writes and the execution. Values
 * come back in the type the map gives, the result changes through SetResult alone, and Copy
 * gathers the properties and the channel list into a RequestCopy. The map here types just two ids,
 * so that an unmapped one can be checked as well.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>

#include "component/RequestTable.h"

using VnsrLib::ReadType;
using VnsrLib::RequestCopy;
using VnsrLib::RequestTable;
using VnsrLib::Value;
using VnsrLib::ValueType;
namespace SrId = VnsrLib::SrId;

namespace {

// A map of the table's own: each backend brings its own, so the table must read through the
// one it was given.
constexpr std::array kMap{
    ReadType{SrId::Mode, ValueType::Int16},
    ReadType{SrId::RatePeriod, ValueType::Int32},
};

}  // namespace

TEST(RequestTable, ReadsBackInTheTypeItsMapGives) {
    struct Case {
        VnsrLib::DispatchId id;
        Value written;
        Value read;
    };
    // A value is converted where the mapped type can take it: 2.5 reads as Int16 2. 40000 exceeds
    // 32767 and "two" is no number, so both come back as written instead of being cut or zeroed.
    const Case cases[] = {
        {SrId::Mode, Value(std::int32_t{2}), Value(std::int16_t{2})},
        {SrId::Mode, Value(2.5), Value(std::int16_t{2})},
        {SrId::Mode, Value(std::int32_t{40000}), Value(std::int32_t{40000})},  // beyond i16
        {SrId::Mode, Value("two"), Value("two")},
        {SrId::RatePeriod, Value(std::int16_t{50}), Value(std::int32_t{50})},
        {SrId::ChannelCount, Value(std::int32_t{3}), Value(std::int32_t{3})},  // not in the map
    };
    for (const auto& c : cases) {
        RequestTable table{kMap};
        table.Write(c.id, c.written);
        EXPECT_EQ(table.Read(c.id), c.read) << c.id << " " << c.written.ToString();
    }
    // A property never written reads as an empty Value, not as a zero of its mapped type.
    RequestTable table{kMap};
    EXPECT_EQ(table.Read(SrId::Mode), Value{});
}

TEST(RequestTable, OnlyAnExecutionSetsTheResult) {
    RequestTable table{kMap};
    // These writes are dropped without an error: the result still reads 0 and "" until SetResult
    // gives it.
    table.Write(SrId::ResultCode, Value(std::int32_t{7}));
    table.Write(SrId::ResultText, Value("written"));
    EXPECT_EQ(table.Read(SrId::ResultCode), Value(std::int32_t{0}));
    EXPECT_EQ(table.Read(SrId::ResultText), Value(""));
    table.SetResult(12, "refused");
    EXPECT_EQ(table.Read(SrId::ResultCode), Value(std::int32_t{12}));
    EXPECT_EQ(table.Read(SrId::ResultText), Value("refused"));
}

TEST(RequestTable, CopiesTheListUpToTheCountWithinTheMemory) {
    RequestTable table{kMap};
    table.SetListChannel(0, 5);
    table.SetListGainCodeWord(0, 3);
    table.SetListChannel(1, 6);
    // The indexes just outside the list, -1 and the capacity, are ignored and leave entries 0 and
    // 1 as they were.
    table.SetListChannel(-1, 9);
    table.SetListChannel(VnsrLib::ChannelListCapacity, 9);
    table.Write(SrId::ChannelCount, Value(std::int16_t{2}));
    RequestCopy copy = table.Copy();
    ASSERT_EQ(copy.list.size(), 2u);
    EXPECT_EQ(copy.list[0].channel, 5);
    EXPECT_EQ(copy.list[0].gainCodeWord, 3);
    EXPECT_EQ(copy.list[1].channel, 6);

    // A count above the capacity is held to it, so Copy never reads past the list.
    table.Write(SrId::ChannelCount, Value(std::int32_t{VnsrLib::ChannelListCapacity + 1}));
    EXPECT_EQ(table.Copy().list.size(), static_cast<std::size_t>(VnsrLib::ChannelListCapacity));
}

TEST(RequestTable, CopyMarksWhatHoldsNoInteger) {
    RequestTable table{kMap};
    table.Write(SrId::Operation, Value("start"));
    table.Write(SrId::BufferSamples, Value("many"));
    table.SetIoValue(-4);
    const RequestCopy copy = table.Copy();
    // Text where an integer belongs is marked, not read as 0, because 0 is what a property never
    // written gives, as subsystem shows.
    EXPECT_EQ(copy.operation, RequestCopy::NotAnInteger);
    EXPECT_EQ(copy.bufferSamples, -1.0);
    EXPECT_EQ(copy.subsystem, 0);
    EXPECT_EQ(copy.ioValue, Value(std::int32_t{-4}));
}
