#pragma once
// A long sum that keeps the bits of the plain loop adding one value after the other.
//
// The plain loop's additions each wait for the one before, so it runs at the adder's latency.
// Here, while the running sum stays within one binade, each addition rounds its value to that
// binade's grid on its own: s + p rounds to s + round(p / ulp) * ulp, unless p lies halfway
// between two points of the grid, whose rounding to even depends on s. Those roundings are
// integers, added exactly in any order, so a block of values is summed in parallel and added
// to s at once; a block that leaves the binade, holds a halfway value, a negative one or one
// that is no number, is added one by one as the loop does.

#include <cstddef>
#include <cstdint>

namespace SignalAnalysis {

// ((s + p[0]) + p[1]) + ... + p[n-1], with the plain loop's bits for every input.
double OrderedSum(double s, const double* p, std::size_t n);

// The same over those of p[0] .. p[15] whose bit is set in `take` (bit j for p[j]), in order:
// the values a run leaves after its last whole block of sixteen, with the next run's first
// ones, without waiting on one addition per value. All sixteen must be readable.
double OrderedSumOfSixteen(double s, const double* p, std::uint32_t take);

}  // namespace SignalAnalysis
