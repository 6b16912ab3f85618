// The exported CSV read back: exact doubles and counts, the header, the time column, the
// format's bytes, the locale, the atomic replacement and cancelling.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <bit>
#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <limits>
#include <locale>
#include <thread>

#include "export/CsvExport.h"
#include "export/CsvFormat.h"
#include "tests/export/CsvReader.h"
#include "tests/export/ExportFixture.h"

namespace {

using namespace ExportTest;
using DataExport::ExportBlockCsv;
using DataExport::ExportOutcome;
using ::testing::HasSubstr;

// The bit pattern tells apart what == treats as equal: -0.0 == 0.0 is true, but their sign bits
// differ. A lost minus sign on zero would otherwise pass.
std::uint64_t Bits(double v) {
    return std::bit_cast<std::uint64_t>(v);
}

// Values a writer with too few digits or a locale's comma gets wrong.
const std::vector<double> kVolts = {
    -0.0,
    0.0,
    std::numeric_limits<double>::denorm_min(),  // 5e-324
    -2.2250738585072009e-308,                   // the largest subnormal, negative
    1e-300,
    9.999999999999999e22,
    0.1,
    -1.2345678901234567,
    1.0 / 3.0,
    -9.99969482421875,  // -32767 counts at +/-10 V
    std::numeric_limits<double>::max(),
    123456789012345680.0,
};
// Reaches beyond 16 bits on purpose. 65535 and -1 share their low 16 bits, so a count cut down to
// 16 bits on the way to the file would come back wrong.
const std::vector<std::int32_t> kCounts = {-32768,
                                           65535,
                                           0,
                                           -1,
                                           32767,
                                           std::numeric_limits<std::int32_t>::min(),
                                           std::numeric_limits<std::int32_t>::max()};

TEST(CsvExport, ReadsBackExactDoublesAndCounts) {
    TempFolder dir;
    // Three entries, one of them a repeat: the columns of a list 0, 5, 0.
    const std::int32_t samples = static_cast<std::int32_t>(kVolts.size() * kCounts.size());
    // 12 voltages times 7 counts make 84 samples, so each column runs through both lists a whole
    // number of times.
    Block block(3, samples);
    for (std::int32_t s = 0; s < samples; ++s) {
        for (std::int32_t c = 0; c < 3; ++c) {
            // The shift by c gives neighbouring columns different values in the same row, so
            // swapped columns are noticed.
            block.V(c, s) = kVolts[static_cast<std::size_t>(s + c) % kVolts.size()];
            // The count moves on every third row, at another pace than the voltage: s = 7 and c =
            // 1 give index 2 + 1 = 3, which is -1.
            block.C(c, s) = kCounts[static_cast<std::size_t>(s / 3 + c) % kCounts.size()];
        }
    }
    // 3 tics: 10^7 / 3 = 3333333.33... samples per second, a rate with no short decimal form.
    const auto d = Description({0, 5, 0}, 3, samples);
    const std::string path = dir / "block.csv";
    const auto result = ExportBlockCsv(path, d, block.View());
    ASSERT_EQ(result.outcome, ExportOutcome::Written) << result.message;

    const std::string text = ReadAll(path);
    const auto table = ReadCsv(text);
    ASSERT_TRUE(table);
    ASSERT_EQ(table->size(), static_cast<std::size_t>(samples) + 1);
    EXPECT_THAT((*table)[0], ::testing::ElementsAre("time_s", "ch0_V", "ch0_counts", "ch5_V",
                                                    "ch5_counts", "ch0_V_2", "ch0_counts_2"));
    // The same formula as the rate in the description. The times are compared bit by bit below, so
    // a rounded rate would fail.
    const double rate = 1e7 / 3.0;
    for (std::int32_t s = 0; s < samples; ++s) {
        const auto& row = (*table)[static_cast<std::size_t>(s) + 1];
        ASSERT_EQ(row.size(), 7u) << "row " << s;
        EXPECT_EQ(Bits(std::strtod(row[0].c_str(), nullptr)), Bits(s / rate)) << row[0];
        for (std::int32_t c = 0; c < 3; ++c) {
            // Each entry has two columns after the time: for c = 2 the volts are in column 5 and
            // the counts in column 6.
            const std::string& v = row[1 + 2 * static_cast<std::size_t>(c)];
            const std::string& n = row[2 + 2 * static_cast<std::size_t>(c)];
            EXPECT_EQ(Bits(std::strtod(v.c_str(), nullptr)), Bits(block.V(c, s))) << v;
            EXPECT_EQ(std::strtoll(n.c_str(), nullptr, 10), block.C(c, s)) << n;
            // strtoll stops at the first character it cannot use and would accept "65535.0" or
            // "12.345" in part. This check makes sure the field is a bare integer.
            EXPECT_EQ(n.find_first_not_of("-0123456789"), std::string::npos) << n;
        }
    }
}

// More text than the writer lets wait and than it writes between two flushes: every row
// arrives once, in order, whole.
TEST(CsvExport, ALargeExportArrivesWholeAndInOrder) {
    TempFolder dir;
    constexpr std::int32_t kSamples = 700000;  // about 14 MB
    Block block(1, kSamples);
    for (std::int32_t s = 0; s < kSamples; ++s) {
        // The count is the row number, which lets the loop below check place and completeness
        // without a second copy of the data.
        block.C(0, s) = s;
        // Thirds rarely have a short decimal form, so the rows become long and the file large.
        block.V(0, s) = -s / 3.0;
    }
    const std::string path = dir / "large.csv";
    ASSERT_EQ(ExportBlockCsv(path, Description({0}, 100, kSamples), block.View()).outcome,
              ExportOutcome::Written);
    const std::string text = ReadAll(path);
    // Guards the test itself: at less than 12582912 bytes the text might no longer be larger than
    // what the writer buffers.
    ASSERT_GT(text.size(), 12u << 20);
    std::size_t at = text.find('\n') + 1;  // after the header
    std::int32_t rows = 0;
    for (; at < text.size(); ++rows) {
        const std::size_t end = text.find('\n', at);
        // A row without a line end was cut off, and substr below would work with a wrong length.
        ASSERT_NE(end, std::string::npos) << "row " << rows << " has no end";
        const std::string row = text.substr(at, end - at);
        const std::size_t last = row.rfind(',');
        ASSERT_NE(last, std::string::npos) << row;
        // Stops at the first row that is missing, repeated or out of place; a check that went on
        // could report every later row as well.
        ASSERT_EQ(std::strtol(row.c_str() + last + 1, nullptr, 10), rows) << row;
        at = end + 1;
    }
    // The loop only sees the rows that are there; a missing end of the file shows up here.
    EXPECT_EQ(rows, kSamples);
}

TEST(CsvExport, WritesTheShortestRoundTripForm) {
    // The shorter of plain and exponent form is expected: "1e+05" has five characters and "100000"
    // six. On a tie the plain form wins, as in the last case, where "3.0517578125e-04" would also
    // take 16 characters.
    const std::vector<std::pair<double, std::string>> cases = {
        {-0.0, "-0"},
        {5e-324, "5e-324"},
        {1e-300, "1e-300"},
        // 1e23 has no double of its own: its nearest double is this one, and "1e+23" reads
        // back as it.
        {9.999999999999999e22, "1e+23"},
        {0.1, "0.1"},
        {100000.0, "1e+05"},  // shorter than the six digits
        {12345.0, "12345"},
        {-1.2345678901234567, "-1.2345678901234567"},
        {0.00030517578125, "0.00030517578125"},
    };
    for (const auto& [value, text] : cases) {
        EXPECT_EQ(DataExport::CsvDoubleText(value), text);
    }
}

TEST(CsvExport, FileIsPlainAsciiWithLfLineEnds) {
    TempFolder dir;
    Block block(1, 4);
    // Only the last sample is set; the zeros expected in the rows before it rely on a new Block
    // being filled with zeros.
    block.V(0, 3) = -2.5;
    block.C(0, 3) = -8192;
    const std::string path = dir / "lf.csv";
    ASSERT_EQ(ExportBlockCsv(path, Description({3}, 100, 4), block.View()).outcome,
              ExportOutcome::Written);
    // 100 tics: 100000 samples per second, so the times are 0, 1e-05, 2e-05, 3e-05.
    EXPECT_EQ(ReadAll(path),
              "time_s,ch3_V,ch3_counts\n"
              "0,0,0\n"
              "1e-05,0,0\n"
              "2e-05,0,0\n"
              "3e-05,-2.5,-8192\n");
}

TEST(CsvExport, ColumnNamesOfRepeatedEntries) {
    // The suffix counts how often a channel has come up, not its place in the list: in 2, 15, 2
    // the third entry is ch2_V_2. The first use has no suffix. A negative channel number goes into
    // the name as it is.
    const std::vector<std::pair<std::vector<std::int16_t>, std::string>> cases = {
        {{}, "time_s\n"},
        {{7}, "time_s,ch7_V,ch7_counts\n"},
        {{1, 1, 1}, "time_s,ch1_V,ch1_counts,ch1_V_2,ch1_counts_2,ch1_V_3,ch1_counts_3\n"},
        {{2, 15, 2}, "time_s,ch2_V,ch2_counts,ch15_V,ch15_counts,ch2_V_2,ch2_counts_2\n"},
        {{-1}, "time_s,ch-1_V,ch-1_counts\n"},
    };
    for (const auto& [channels, header] : cases) {
        EXPECT_EQ(DataExport::CsvHeader(Description(channels, 100, 1).entries, false), header);
    }
    // The second argument puts the block column in front, as the recorder's files have it.
    EXPECT_EQ(DataExport::CsvHeader(Description({0}, 100, 1).entries, true),
              "block,time_s,ch0_V,ch0_counts\n");
}

TEST(CsvExport, EmptyListGivesTheTimeColumnOnly) {
    TempFolder dir;
    const std::string path = dir / "empty.csv";
    // No channels, two samples and no data. Null pointers are accepted here because there is no
    // value to read; with two channels the same pointers are refused.
    const DataExport::BlockView none{0, 2, nullptr, nullptr};
    ASSERT_EQ(ExportBlockCsv(path, Description({}, 100, 2), none).outcome, ExportOutcome::Written);
    EXPECT_EQ(ReadAll(path), "time_s\n0\n1e-05\n");
}

// A decimal comma in the locale never reaches the file.
class CommaPoint : public std::numpunct<char> {
  protected:
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return '.'; }
    // The string holds one byte of value 3, not the digit, and means groups of three. A writer
    // that follows this locale would turn 12345 into "12.345" and 1234567.5 into "1.234.567,5".
    std::string do_grouping() const override { return "\3"; }
};

// Values large enough for grouping and with a fraction, so that either separator would show. The
// period of 4 tics gives 2500000 samples per second, hence 4e-07 for the second row.
void ExpectFullStops(const std::string& path) {
    Block block(1, 2);
    block.V(0, 0) = 1234567.5;
    block.V(0, 1) = -0.25;
    block.C(0, 0) = 12345;
    block.C(0, 1) = -4000;
    // A failed ASSERT leaves only this helper and not the calling test, so the callers still get
    // to restore their locale.
    ASSERT_EQ(ExportBlockCsv(path, Description({0}, 4, 2), block.View()).outcome,
              ExportOutcome::Written);
    EXPECT_EQ(ReadAll(path), "time_s,ch0_V,ch0_counts\n0,1234567.5,12345\n4e-07,-0.25,-4000\n");
}

TEST(CsvExport, CommaLocaleOfTheProgramStillWritesFullStops) {
    TempFolder dir;
    // The new locale takes over the facet and deletes it when its last copy goes. global() hands
    // back the locale that was in force.
    const std::locale previous =
        std::locale::global(std::locale(std::locale::classic(), new CommaPoint));
    ExpectFullStops(dir / "comma.csv");
    // The global locale belongs to the whole process and would carry over into the tests that
    // follow.
    std::locale::global(previous);
}

TEST(CsvExport, GermanSystemLocaleStillWritesFullStops) {
    // Copied into a string at once, because a later setlocale call may overwrite the text behind
    // the returned pointer.
    const std::string previous = std::setlocale(LC_ALL, nullptr);
    // The build makes de_DE.UTF-8 in a folder of its own where it can, so the test needs no
    // locale generated on the machine.
#ifdef NULBASE_TEST_LOCALE_DIR
    setenv("LOCPATH", NULBASE_TEST_LOCALE_DIR, 1);
#endif
    const bool german = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
    if (german) {
        // Makes sure that the locale really uses a comma; with a full stop the check below would
        // prove nothing.
        ASSERT_STREQ(std::localeconv()->decimal_point, ",");
        TempFolder dir;
        ExpectFullStops(dir / "de.csv");
    }
    // Has to come before the skip, since GTEST_SKIP leaves the test at once.
    std::setlocale(LC_ALL, previous.c_str());
    unsetenv("LOCPATH");
    if (!german) {
        GTEST_SKIP() << "no de_DE.UTF-8 locale (localedef missing); the comma locale test "
                        "above covers the C++ locale";
    }
}

TEST(CsvExport, ReplacesAnExistingFileAndFollowsASymbolicLink) {
    TempFolder dir;
    const std::string target = dir / "real.csv";
    const std::string link = dir / "link.csv";
    WriteAll(target, "old contents\n");
    // Not the mode a new file usually gets, so finding 0640 afterwards shows that the old file's
    // mode was carried over.
    chmod(target.c_str(), 0640);
    // A relative target counts from the link's own folder and not from the working directory, so
    // the export must resolve it there.
    ASSERT_EQ(symlink("real.csv", link.c_str()), 0);
    Block block(1, 1);
    block.C(0, 0) = 7;
    ASSERT_EQ(ExportBlockCsv(link, Description({0}, 100, 1), block.View()).outcome,
              ExportOutcome::Written);
    // Renaming a finished file onto the link's name would have replaced the link and left real.csv
    // with its old contents.
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(ReadAll(target), "time_s,ch0_V,ch0_counts\n0,0,7\n");
    struct stat st {};
    // stat follows links, but the target is asked directly, so this is the mode of the replaced
    // file.
    ASSERT_EQ(stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    // The sidecar sits beside the name the operator chose.
    EXPECT_THAT(dir.Names(), ::testing::ElementsAre("link.csv", "link.json", "real.csv"));
}

// The names the data log already took: a link to nothing yet, and a name near the system's
// limit, whose temporary file beside it must fit the limit too.
TEST(CsvExport, ADanglingLinkGetsItsTargetAndALongNameIsWritten) {
    TempFolder dir;
    std::filesystem::create_directory(dir.Path() / "sub");
    // The target's folder exists but the file does not, so the export must create it through the
    // link.
    ASSERT_EQ(symlink("sub/made.csv", (dir / "dangling.csv").c_str()), 0);
    const std::string longName = std::string(250, 'n') + ".csv";  // 254 of 255 bytes
    struct Case {
        std::string chosen;
        std::string written;
    };
    const Case cases[] = {
        {dir / "dangling.csv", dir / "sub/made.csv"},
        {dir / longName, dir / longName},
    };
    Block block(1, 1);
    block.C(0, 0) = 5;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chosen);
        const auto result = ExportBlockCsv(c.chosen, Description({0}, 100, 1), block.View());
        EXPECT_EQ(result.outcome, ExportOutcome::Written) << result.message;
        EXPECT_EQ(ReadAll(c.written), "time_s,ch0_V,ch0_counts\n0,0,5\n");
    }
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "dangling.csv"));
    // The long sidecar name has 250 + 5 = 255 bytes, exactly the limit. The list holds no
    // temporary file either, and made.csv is missing from it because only the top folder is
    // listed.
    EXPECT_THAT(dir.Names(), ::testing::ElementsAre("dangling.csv", "dangling.json", longName,
                                                    std::string(250, 'n') + ".json", "sub"));
}

TEST(CsvExport, LinksInACircleAreRefusedAndStayLinks) {
    TempFolder dir;
    // Each link points to the other, so following them never arrives at a file and the system's
    // limit on links has to end the search.
    ASSERT_EQ(symlink("two.csv", (dir / "one.csv").c_str()), 0);
    ASSERT_EQ(symlink("one.csv", (dir / "two.csv").c_str()), 0);
    Block block(1, 1);
    const auto result = ExportBlockCsv(dir / "one.csv", Description({0}, 100, 1), block.View());
    EXPECT_EQ(result.outcome, ExportOutcome::Failed);
    EXPECT_THAT(result.message, HasSubstr("Too many levels of symbolic links"));
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "one.csv"));
    // The refused export left neither a temporary file nor a sidecar.
    EXPECT_THAT(dir.Names(), ::testing::ElementsAre("one.csv", "two.csv"));
}

TEST(CsvExport, CancelLeavesNoFileAndAnExistingFileAsItWas) {
    for (const bool existing : {false, true}) {
        TempFolder dir;
        const std::string path = dir / "big.csv";
        if (existing) {
            WriteAll(path, "keep me\n");
        }
        // Large enough that the progress function is called at least three times before the export
        // is finished.
        Block block(4, 300000);
        std::int64_t calls = 0;
        // The progress function returns true twice and false on the third call, which asks for the
        // cancel. done is never negative, so the second half of its condition does not change the
        // result.
        const auto result = ExportBlockCsv(
            path, Description({0, 1, 2, 3}, 10, 300000), block.View(),
            [&](std::int64_t done, std::int64_t) { return ++calls < 3 || done < 0; });
        EXPECT_EQ(result.outcome, ExportOutcome::Cancelled);
        // After the first false the function must not be called again.
        EXPECT_EQ(calls, 3);
        if (existing) {
            EXPECT_THAT(dir.Names(), ::testing::ElementsAre("big.csv"));
            // The old contents survive because the new text does not go into the existing file
            // before it is complete.
            EXPECT_EQ(ReadAll(path), "keep me\n");
        } else {
            EXPECT_TRUE(dir.Names().empty());
        }
    }
}

TEST(CsvExport, ProgressRunsFromZeroToAllRows) {
    TempFolder dir;
    Block block(16, 100000);
    std::vector<std::int64_t> seen;
    // Channel 0 sixteen times is a valid list, since repeats are allowed; it makes the rows wide
    // and the export long enough for reports in between.
    const auto result =
        ExportBlockCsv(dir / "p.csv", Description(std::vector<std::int16_t>(16, 0), 10, 100000),
                       block.View(), [&](std::int64_t done, std::int64_t total) {
                           EXPECT_EQ(total, 100000);
                           seen.push_back(done);
                           return true;
                       });
    ASSERT_EQ(result.outcome, ExportOutcome::Written);
    // The start, the end and at least one report between them.
    ASSERT_GE(seen.size(), 3u);
    EXPECT_EQ(seen.front(), 0);
    EXPECT_EQ(seen.back(), 100000);
    // Equal neighbours pass as well: progress may stand still but not go back.
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
}

TEST(CsvExport, FailureNamesTheFileAndTheSystemsReason) {
    TempFolder dir;
    std::filesystem::create_directory(dir.Path() / "locked");
    // Read and search but no write permission, so no file can be created in this folder.
    chmod((dir / "locked").c_str(), 0500);
    const bool root = geteuid() == 0;
    struct Case {
        std::string path;
        std::string reason;
    };
    std::vector<Case> cases = {
        {dir / "missing/x.csv", "No such file or directory"},
        {dir / (std::string(300, 'n') + ".csv"), "File name too long"},
        {dir.Path().string(), "Is a directory"},
    };
    // Permission bits do not hold root back: the export would succeed there, so the case is added
    // for other users only.
    if (!root) {
        cases.push_back({dir / "locked/x.csv", "Permission denied"});
    }
    Block block(1, 1);
    for (const Case& c : cases) {
        const auto result = ExportBlockCsv(c.path, Description({0}, 100, 1), block.View());
        EXPECT_EQ(result.outcome, ExportOutcome::Failed) << c.path;
        EXPECT_THAT(result.message, HasSubstr(c.path)) << c.path;
        EXPECT_THAT(result.message, HasSubstr(c.reason)) << c.path;
    }
    // Nothing was left beside the targets.
    EXPECT_THAT(dir.Names(), ::testing::ElementsAre("locked"));
}

TEST(CsvExport, RefusesABlockThatDoesNotMatchItsDescription) {
    TempFolder dir;
    Block block(2, 3);
    const std::vector<std::pair<DataExport::AcquisitionDescription, DataExport::BlockView>> cases =
        {
            {Description({0}, 100, 3), block.View()},                 // 2 channels, 1 entry
            {Description({0, 1}, 0, 3), block.View()},                // no rate at all
            {Description({0, 1}, 100, 3), {2, 3, nullptr, nullptr}},  // no data
            {Description({0, 1}, 100, 3), {2, -1, block.volts.data(), block.counts.data()}},
        };
    // Works on copies, because the description may be changed below.
    for (auto [d, view] : cases) {
        // Description leaves a requested rate in place that could serve instead of the period; it
        // is cleared so that the case has no rate from either source.
        if (d.ratePeriodTics == 0) {
            d.requestedRate = 0.0f;
        }
        const auto result = ExportBlockCsv(dir / "x.csv", d, view);
        EXPECT_EQ(result.outcome, ExportOutcome::Failed);
        EXPECT_THAT(result.message, HasSubstr(dir / "x.csv"));
    }
    // The mismatch is found before anything is created, so not even a temporary file or a sidecar
    // is there.
    EXPECT_TRUE(dir.Names().empty());
}

TEST(CsvExport, WritesIntoAFifoWithoutReplacingIt) {
    TempFolder dir;
    const std::string fifo = dir / "pipe.csv";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    Block block(1, 2);
    block.C(0, 1) = 3;
    // Without a reader the export fails at once instead of waiting for one.
    const auto lonely = ExportBlockCsv(fifo, Description({0}, 100, 2), block.View());
    EXPECT_EQ(lonely.outcome, ExportOutcome::Failed);
    EXPECT_THAT(lonely.message, HasSubstr("No such device or address"));

    std::string received;
    // Opened before the second export, which would otherwise fail like the first. O_NONBLOCK keeps
    // this open from waiting for a writer that only comes later in the same thread.
    const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    // Nobody reads while the export runs. The few bytes fit into the FIFO's buffer; a text larger
    // than that buffer could not be tested this way.
    const auto result = ExportBlockCsv(fifo, Description({0}, 100, 2), block.View());
    char buffer[256];
    // Takes out what the buffer holds; the loop ends once read returns nothing more.
    for (ssize_t n; (n = read(reader, buffer, sizeof buffer)) > 0;) {
        received.append(buffer, static_cast<std::size_t>(n));
    }
    close(reader);
    EXPECT_EQ(result.outcome, ExportOutcome::Written) << result.message;
    EXPECT_EQ(received, "time_s,ch0_V,ch0_counts\n0,0,0\n1e-05,0,3\n");
    struct stat st {};
    // lstat looks at the directory entry itself. An export that renamed a finished file onto this
    // name would have left a regular file here.
    ASSERT_EQ(lstat(fifo.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

}  // namespace
