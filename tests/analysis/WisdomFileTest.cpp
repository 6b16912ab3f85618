// The wisdom file's text, where it lives, and the planner program given files it must not
// trust: each is left unread and the plan is measured afresh.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "analysis/WisdomFile.h"

using namespace SignalAnalysis;

namespace {

// A folder of the test's own, gone afterwards.
class TempFolder {
  public:
    TempFolder() {
        std::string pattern = std::filesystem::temp_directory_path() / "nulbase-wisdom-XXXXXX";
        // mkdtemp fills in the X's in place, so it needs a writable string, and the path is taken
        // only after the call. EXPECT is used because ASSERT returns from its function, which a
        // constructor does not allow.
        EXPECT_NE(mkdtemp(pattern.data()), nullptr);
        path_ = pattern;
    }
    ~TempFolder() {
        // The error_code overload does not throw on a failed removal, which inside a destructor
        // would end the test program.
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    std::string operator/(const std::string& name) const { return (path_ / name).string(); }

  private:
    std::filesystem::path path_;
};

void WriteAll(const std::string& path, const std::string& text) {
    // The temporary stream is closed at the end of this statement, so the text is in the file
    // before a planner is started on it.
    std::ofstream(path, std::ios::binary) << text;
}

// Sets or clears an environment variable for the test's span.
class EnvironmentValue {
  public:
    // A null value clears the variable, while "" sets it to empty; the path test needs both. The
    // old value is copied first, since setenv may invalidate what getenv returned.
    EnvironmentValue(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) {
            old_ = old;
        }
        if (value != nullptr) {
            setenv(name, value, 1);
        } else {
            unsetenv(name);
        }
    }
    ~EnvironmentValue() {
        if (old_) {
            setenv(name_, old_->c_str(), 1);
        } else {
            unsetenv(name_);
        }
    }

  private:
    // Kept as a pointer, not copied: the name must outlive this object, as a string literal does.
    const char* name_;
    std::optional<std::string> old_;
};

constexpr const char* kVersion = "fftw-3.3.10-sse2-avx";
constexpr const char* kWisdom = "(fftw-3.3.10 fftw_wisdom #x1 #x2 #x3 #x4\n)\n";

TEST(WisdomFile, ReadsBackOnlyWhatThisFftwWrote) {
    const std::string file = WisdomFileText(kWisdom, kVersion);
    EXPECT_EQ(file, std::string("nulbase FFTW wisdom of ") + kVersion + "\n" + kWisdom);
    EXPECT_EQ(WisdomOfFileText(file, kVersion), kWisdom);

    const std::string longText(WisdomFileLimit + 1, '(');
    // Each text breaks one condition. The explicit length 14 keeps the NUL and the x after it;
    // without it the string would end at the NUL.
    const struct {
        std::string text;
        const char* why;
    } refused[] = {
        {"", "empty"},
        {kWisdom, "no first line"},
        {WisdomFileText(kWisdom, "fftw-3.3.9-sse2"), "another FFTW"},
        {WisdomFileText(kWisdom, "fftw-3.3.10-sse2-avx-avx2"), "another build of it"},
        {WisdomFileText("garbage", kVersion), "no wisdom after the line"},
        {WisdomFileText(std::string("(fftw-3.3.10\0x", 14), kVersion), "a NUL inside"},
        {WisdomFileText(longText, kVersion), "longer than the limit"},
        {std::string("nulbase FFTW wisdom of ") + kVersion, "the line alone, unended"},
    };
    for (const auto& [text, why] : refused) {
        EXPECT_EQ(WisdomOfFileText(text, kVersion), "") << why;
    }
    // Writer and reader are given the same version in these two, so the refusal comes from the
    // version itself and not from a mismatch.
    EXPECT_EQ(WisdomOfFileText(WisdomFileText(kWisdom, ""), ""), "") << "no version";
    EXPECT_EQ(WisdomOfFileText(WisdomFileText(kWisdom, "a\nb"), "a\nb"), "") << "two lines";
}

TEST(WisdomFile, LivesInTheUsersCacheFolder) {
    const struct {
        const char* cache;
        const char* home;
        const char* file;
    } cases[] = {
        {"/c", "/h", "/c/nulbase/fftw-wisdom"},
        {nullptr, "/h", "/h/.cache/nulbase/fftw-wisdom"},
        {"", "/h", "/h/.cache/nulbase/fftw-wisdom"},
        {"relative/cache", "/h", "/h/.cache/nulbase/fftw-wisdom"},
        {nullptr, nullptr, ""},
        {nullptr, "not/absolute", ""},
    };
    for (const auto& [cache, home, file] : cases) {
        // Both variables are set anew in each round and put back at its end, so no case sees the
        // one before it.
        const EnvironmentValue xdg("XDG_CACHE_HOME", cache);
        const EnvironmentValue homeValue("HOME", home);
        EXPECT_EQ(DefaultWisdomFile(), file)
            << (cache ? cache : "(unset)") << ", " << (home ? home : "(unset)");
    }
}

// The planner program's wisdom for n points given `wisdomFile`, and its exit status.
struct PlannerRun {
    // Stays -1 if the planner could not be started, which passes for neither exit status 0 nor 2.
    int status = -1;
    std::string out;
};
// The arguments go through the shell unquoted: "' '" arrives as one blank argument, "" as none at
// all.
PlannerRun RunPlanner(const std::string& arguments) {
    PlannerRun run;
    FILE* pipe =
        popen((std::string(NULBASE_FFT_PLANNER) + " " + arguments + " 2>/dev/null").c_str(), "r");
    if (pipe == nullptr) {
        return run;
    }
    char piece[4096];
    std::size_t got = 0;
    while ((got = std::fread(piece, 1, sizeof piece, pipe)) > 0) {
        run.out.append(piece, got);
    }
    // This is a wait status, not the exit code: 0 means a clean exit, other codes need
    // WEXITSTATUS. The output is read to its end first, so the planner is not cut off while
    // writing.
    run.status = pclose(pipe);
    return run;
}

TEST(WisdomFile, PlannerMeasuresWhateverTheFileHolds) {
    TempFolder dir;
    const PlannerRun fresh = RunPlanner("64");
    ASSERT_EQ(fresh.status, 0);
    // rfind from position 0 can match only at the start, so this asks whether the output begins
    // with "(fftw-".
    ASSERT_EQ(fresh.out.rfind("(fftw-", 0), 0u) << fresh.out;

    WriteAll(dir / "foreign", WisdomFileText(fresh.out, "fftw-2.1.5"));
    WriteAll(dir / "garbage", "nulbase FFTW wisdom of \n((((((( #x #x\n\x01\x02");
    WriteAll(dir / "long", std::string(WisdomFileLimit + 100, 'x'));
    std::filesystem::create_directory(dir / "folder");
    ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);  // opened, it would wait for a writer
    for (const char* name : {"missing", "foreign", "garbage", "long", "folder", "fifo"}) {
        // The / binds tighter than the +, so the folder's path is joined first and then appended
        // to "64 ".
        const PlannerRun run = RunPlanner("64 " + dir / name);
        EXPECT_EQ(run.status, 0) << name;
        EXPECT_EQ(run.out.rfind("(fftw-", 0), 0u) << name << ": " << run.out;
    }
    const PlannerRun apart = RunPlanner("--out-of-place 64 " + dir / "garbage");
    EXPECT_EQ(apart.status, 0);
    EXPECT_EQ(apart.out.rfind("(fftw-", 0), 0u) << apart.out;
}

TEST(WisdomFile, PlannerRefusesLengthsOutsideOneTransform) {
    // 2147483648 is 2^31, one more than a 32-bit int holds. The others are missing, too small, not
    // plain numbers, or have an argument or option too many.
    for (const char* n : {"", "1", "0", "-5", "2147483648", "99999999999999999999999", "12x", "' '",
                          "64 a b", "--out-of-place", "--out-of-place 1",
                          "--out-of-place --out-of-place 64", "--out-of-place 64 a b"}) {
        EXPECT_EQ(WEXITSTATUS(RunPlanner(n).status), 2) << n;
    }
}

}  // namespace
