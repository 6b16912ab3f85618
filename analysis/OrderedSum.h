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

namespace SignalAnalysis {

// ((s + p[0]) + p[1]) + ... + p[n-1], with the plain loop's bits for every input.
double OrderedSum(double s, const double* p, std::size_t n);

}  // namespace SignalAnalysis
