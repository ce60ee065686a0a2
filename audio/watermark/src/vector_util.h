// The building blocks of the chip sequence: balanced sequences, the seeded permutation and the
// spreading of polar values by the pseudo-noise pattern.
#ifndef SOUNDSEAL_VECTOR_UTIL_H
#define SOUNDSEAL_VECTOR_UTIL_H

#include <cstdint>
#include <vector>

namespace AWM {

// +1 for the first m / 2 elements, -1 for the rest. m <= 0 gives 100.
uint32_t BalancedSequence(int32_t m, std::vector<float> *out);

// 0 .. m - 1 shuffled by a freshly seeded 32-bit Mersenne Twister.
uint32_t Permutation(uint32_t seed, int32_t m, std::vector<int32_t> *out);

// The balanced sequence of length m in the order of the seeded permutation: element i is
// balanced[permutation[i]]. 3 when its buffer cannot be allocated.
uint32_t ShuffledBalanced(uint32_t seed, int32_t m, std::vector<float> *out);

// The pattern of lengthPN chips: pairs of equal chips, the pairs a shuffled balanced sequence.
uint32_t PseudoNoisePattern(uint32_t seed, int32_t lengthPN, std::vector<float> *out);

// Each polar value times the pattern, one after the other.
uint32_t SpreadPolar(const std::vector<float> &polar, int32_t lengthPN, uint32_t seed, std::vector<float> *out);

}  // namespace AWM

#endif
