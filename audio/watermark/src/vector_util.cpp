#include "vector_util.h"

#include <new>
#include <numeric>
#include <random>
#include <utility>

#include "awm_log.h"
#include "soundseal.h"

namespace AWM {

namespace {
constexpr const char *kUnit = "vectorUtil";
}

uint32_t BalancedSequence(int32_t m, std::vector<float> *out)
{
    if (m <= 0) {
        AWM_REPORT(kUnit, "Allocate new buffer parameters error!");
        return SOUNDSEAL_BAD_ARGUMENT;
    }
    try {
        out->assign(static_cast<size_t>(m), -1.0f);
    } catch (const std::bad_alloc &) {
        return SOUNDSEAL_NO_BUFFER;
    }
    for (int32_t i = 0; i < m / 2; ++i) {
        (*out)[static_cast<size_t>(i)] = 1.0f;
    }
    return SOUNDSEAL_OK;
}

uint32_t Permutation(uint32_t seed, int32_t m, std::vector<int32_t> *out)
{
    if (m <= 0) {
        return SOUNDSEAL_BAD_ARGUMENT;
    }
    try {
        out->resize(static_cast<size_t>(m));
    } catch (const std::bad_alloc &) {
        return SOUNDSEAL_NO_BUFFER;
    }
    std::iota(out->begin(), out->end(), 0);
    // A fresh generator for every permutation: the patterns depend on the seed alone.
    std::mt19937 generator(seed);
    for (int32_t i = 0; i < m; ++i) {
        uint32_t r = static_cast<uint32_t>(generator()) % static_cast<uint32_t>(m - i);
        if (r != 0) {
            std::swap((*out)[static_cast<size_t>(i)], (*out)[static_cast<size_t>(i) + r]);
        }
    }
    return SOUNDSEAL_OK;
}

uint32_t ShuffledBalanced(uint32_t seed, int32_t m, std::vector<float> *out)
{
    std::vector<float> balanced;
    std::vector<int32_t> order;
    uint32_t rv = BalancedSequence(m, &balanced);
    if (rv != SOUNDSEAL_OK) {
        return rv;
    }
    rv = Permutation(seed, m, &order);
    if (rv != SOUNDSEAL_OK) {
        return rv;
    }
    try {
        out->resize(static_cast<size_t>(m));
    } catch (const std::bad_alloc &) {
        return SOUNDSEAL_NO_BUFFER;
    }
    for (size_t i = 0; i < out->size(); ++i) {
        (*out)[i] = balanced[static_cast<size_t>(order[i])];
    }
    return SOUNDSEAL_OK;
}

uint32_t PseudoNoisePattern(uint32_t seed, int32_t lengthPN, std::vector<float> *out)
{
    const int32_t half = lengthPN / 2;
    std::vector<float> pairs;
    uint32_t rv = ShuffledBalanced(seed, half, &pairs);
    if (rv != SOUNDSEAL_OK) {
        return rv;
    }
    try {
        out->assign(static_cast<size_t>(lengthPN), 0.0f);
    } catch (const std::bad_alloc &) {
        return SOUNDSEAL_NO_BUFFER;
    }
    for (size_t i = 0; i < pairs.size(); ++i) {
        (*out)[2 * i] = pairs[i];
        (*out)[2 * i + 1] = pairs[i];
    }
    return SOUNDSEAL_OK;
}

uint32_t SpreadPolar(const std::vector<float> &polar, int32_t lengthPN, uint32_t seed, std::vector<float> *out)
{
    std::vector<float> pattern;
    uint32_t rv = PseudoNoisePattern(seed, lengthPN, &pattern);
    if (rv != SOUNDSEAL_OK) {
        return rv;
    }
    const size_t pn = static_cast<size_t>(lengthPN);
    try {
        out->assign(polar.size() * pn, 0.0f);
    } catch (const std::bad_alloc &) {
        AWM_REPORT(kUnit, "Allocate new buffer for ans failed!");
        return SOUNDSEAL_NO_BUFFER;
    }
    for (size_t k = 0; k < polar.size(); ++k) {
        for (size_t j = 0; j < pn; ++j) {
            (*out)[k * pn + j] = polar[k] * pattern[j];
        }
    }
    return SOUNDSEAL_OK;
}

}  // namespace AWM
