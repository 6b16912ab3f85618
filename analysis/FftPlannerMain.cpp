// nulbase-fft-planner [--out-of-place] N [WISDOM-FILE]: makes FFTW's measured plan of the
// program's transform of N points (real to complex, in place, or out of place into an array
// apart, free to overwrite its input) and writes FFTW's wisdom to standard output. The program
// runs it in a process of its own, because FFTW's planner holds its global state for the
// seconds a measured plan takes, and the window must be able to plan a new length meanwhile.
// From 65,536 points on the plan is FFTW_PATIENT's: it tries more of FFTW's algorithms than
// FFTW_MEASURE and found transforms a fifth faster here (a million points and 2^20); it takes
// some ten times as long, but is made once per length, off the window's thread, and kept.
// Shorter lengths gained nothing measurable from it, so they keep FFTW_MEASURE's quicker plans.
// Out of place, FFTW_PATIENT takes some five minutes at a million points and 2^20 (forty
// seconds in place).
// The wisdom file's plans are read first, so a length measured before takes no time; a file
// that is missing, no regular file, too long or from another FFTW is left unread.
#include <fcntl.h>
#include <fftw3.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "analysis/WisdomFile.h"

namespace {

static_assert(SignalAnalysis::PatientPlanFlags == FFTW_PATIENT &&
              SignalAnalysis::MeasurePlanFlags == FFTW_MEASURE &&
              SignalAnalysis::DestroyInputFlag == FFTW_DESTROY_INPUT);

std::string ReadWisdom(const char* path) {
    const int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return {};
    }
    std::string text;
    struct stat st {};
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
        st.st_size <= static_cast<off_t>(SignalAnalysis::WisdomFileLimit)) {
        text.resize(static_cast<std::size_t>(st.st_size));
        std::size_t got = 0;
        while (got < text.size()) {
            const ssize_t r = read(fd, text.data() + got, text.size() - got);
            if (r <= 0) {
                break;
            }
            got += static_cast<std::size_t>(r);
        }
        text.resize(got);
    }
    close(fd);
    return SignalAnalysis::WisdomOfFileText(text, fftw_version);
}

}  // namespace

int main(int argc, char** argv) {
    // Nobody waits for a plan once the program has gone.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    const bool outOfPlace = argc > 1 && std::strcmp(argv[1], "--out-of-place") == 0;
    if (outOfPlace) {
        --argc;
        ++argv;
    }
    if (argc < 2 || argc > 3) {
        std::fputs("usage: nulbase-fft-planner [--out-of-place] N [WISDOM-FILE]\n", stderr);
        return 2;
    }
    long long n = 0;
    const char* end = argv[1] + std::strlen(argv[1]);
    const auto parsed = std::from_chars(argv[1], end, n);
    if (parsed.ec != std::errc{} || parsed.ptr != end || n < 2 || n > INT_MAX) {
        std::fputs("nulbase-fft-planner: N must be a whole number from 2 to 2147483647\n", stderr);
        return 2;
    }
    if (argc == 3) {
        const std::string wisdom = ReadWisdom(argv[2]);
        if (!wisdom.empty()) {
            fftw_import_wisdom_from_string(wisdom.c_str());  // a refused one is no wisdom
        }
    }
    const auto length = static_cast<std::size_t>(n);
    const auto doubles = 2 * (length / 2 + 1);
    double* data = fftw_alloc_real(doubles);
    fftw_complex* bins =
        outOfPlace ? fftw_alloc_complex(length / 2 + 1) : reinterpret_cast<fftw_complex*>(data);
    if (data == nullptr || bins == nullptr) {
        return 3;
    }
    const unsigned flags = outOfPlace ? SignalAnalysis::OutOfPlacePlanFlags(length)
                                      : SignalAnalysis::MeasuredPlanFlags(length);
    fftw_plan plan = fftw_plan_dft_r2c_1d(static_cast<int>(n), data, bins, flags);
    if (plan == nullptr) {
        return 3;
    }
    char* wisdom = fftw_export_wisdom_to_string();
    if (wisdom == nullptr) {
        return 3;
    }
    const std::size_t size = std::strlen(wisdom);
    const bool written = std::fwrite(wisdom, 1, size, stdout) == size && std::fflush(stdout) == 0;
    std::free(wisdom);
    fftw_destroy_plan(plan);
    if (outOfPlace) {
        fftw_free(bins);
    }
    fftw_free(data);
    return written ? 0 : 4;
}
