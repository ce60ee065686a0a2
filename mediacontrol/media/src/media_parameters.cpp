#include "media_parameters.h"

#include <stdexcept>

MediaBitSet::MediaBitSet(size_t count) : count_(count), words_((count + 31) / 32, 0u) {}

bool MediaBitSet::Test(size_t bit) const
{
    return bit < count_ && ((words_[bit / 32] >> (bit % 32)) & 1u) != 0;
}

void MediaBitSet::Set(size_t bit, bool value)
{
    if (bit >= count_) {
        return;
    }
    uint32_t mask = 1u << (bit % 32);
    if (value) {
        words_[bit / 32] |= mask;
    } else {
        words_[bit / 32] &= ~mask;
    }
}

void MediaBitSet::Grow(size_t count)
{
    if (count <= count_) {
        return;
    }
    words_.resize((count + 31) / 32, 0u);
    count_ = count;
}

namespace {

size_t CheckedCount(int count)
{
    if (count < 0) {
        throw std::length_error("Parameters: negative bit count");
    }
    return static_cast<size_t>(count);
}

} // namespace

Parameters::Parameters() = default;

Parameters::Parameters(int count) : flags(CheckedCount(count)) {}

Parameters::Parameters(std::string value) : text(std::move(value)) {}

// substr throws out_of_range when pos lies beyond the end (and for a negative pos, which
// becomes a huge unsigned position).
Parameters::Parameters(std::string value, int pos) : text(value.substr(static_cast<size_t>(pos))) {}

Parameters::~Parameters() = default;

MediaBitSet Parameters::Compare(Parameters &)
{
    return flags;
}

void Parameters::CopyTo(Parameters &) const {}

std::string Parameters::ToString()
{
    return std::string();
}

int Parameters::ToJson(MediaJson &)
{
    return 0;
}

int Parameters::FromString(const std::string &)
{
    return 0;
}

void Parameters::SetExtension(uint32_t) {}

uint32_t Parameters::GetExtension(uint32_t)
{
    return 0;
}

void Parameters::Set(int bit)
{
    if (bit >= 0) {
        flags.Set(static_cast<size_t>(bit), true);
    }
}

void Parameters::Clear(int bit)
{
    if (bit >= 0) {
        flags.Set(static_cast<size_t>(bit), false);
    }
}

void Parameters::Clear()
{
    flags.Reset();
}

bool Parameters::IsSet(int bit) const
{
    return bit >= 0 && flags.Test(static_cast<size_t>(bit));
}

void Parameters::Resize(int count)
{
    if (count > 0) {
        flags.Grow(static_cast<size_t>(count));
    }
}

std::string Parameters::GetOctValue() const
{
    return text;
}
