#pragma once
// The file that keeps FFTW's measured plans from one start to the next: a first line naming
// the FFTW it was made with, then FFTW's own wisdom text. Plain text, no FFTW here.

#include <cstddef>
#include <string>
#include <string_view>

namespace SignalAnalysis {

// How the planner program measures the plan of n points (FFTW's planner flags;
// FftPlannerMain.cpp says why), and so what the program asks wisdom for. Numbers, so no FFTW
// header is needed here.
inline constexpr unsigned PatientPlanFlags = 1U << 5;  // FFTW_PATIENT
inline constexpr unsigned MeasurePlanFlags = 0;        // FFTW_MEASURE
inline constexpr std::size_t PatientFromPoints = std::size_t{1} << 16;
inline constexpr unsigned MeasuredPlanFlags(std::size_t n) {
    return n >= PatientFromPoints ? PatientPlanFlags : MeasurePlanFlags;
}
// An out-of-place plan may overwrite its input, which is the analyzer's own windowed copy:
// FFTW then has more algorithms to choose from.
inline constexpr unsigned DestroyInputFlag = 1U << 0;  // FFTW_DESTROY_INPUT
inline constexpr unsigned OutOfPlacePlanFlags(std::size_t n) {
    return MeasuredPlanFlags(n) | DestroyInputFlag;
}
// Measured plans from this length on write their bins to an array apart from the input
// (FftPlannerMain.cpp says why); shorter ones transform in place.
inline constexpr std::size_t OutOfPlaceFromPoints = PatientFromPoints;

// A wisdom file longer than this is not read: sixteen lengths' plans take a few kilobytes.
inline constexpr std::size_t WisdomFileLimit = std::size_t{1} << 20;

// The file's text for FFTW's wisdom text, made by the FFTW named `fftwVersion`.
std::string WisdomFileText(std::string_view wisdom, std::string_view fftwVersion);

// The wisdom in a file's text, or nothing when the text is not such a file of this FFTW (another
// version or build, no first line, text that is no wisdom, longer than the limit).
std::string WisdomOfFileText(std::string_view text, std::string_view fftwVersion);

// $XDG_CACHE_HOME/nulbase/fftw-wisdom, or ~/.cache/nulbase/fftw-wisdom when XDG_CACHE_HOME is
// unset, empty or relative; nothing without a home.
std::string DefaultWisdomFile();

}  // namespace SignalAnalysis
