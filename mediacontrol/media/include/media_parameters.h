// A parameter set: a growable set of numbered flag bits and one text value, the small value
// type that carries options into media objects, streams and controls. What each bit and the
// text mean is agreed between the caller and the receiving plug-in; plug-ins derive their own
// parameter kinds from it and override the virtual operations.
#ifndef MEDIA_PARAMETERS_H
#define MEDIA_PARAMETERS_H

#include <cstdint>
#include <string>
#include <vector>

#include "libvyra_mediacontrol_Media_export.h"

class MediaJson;

// A dynamic bit set: the bit count and the 32-bit words holding the bits.
class VYRA_MEDIACONTROL_MEDIA_API MediaBitSet {
public:
    MediaBitSet() = default;
    explicit MediaBitSet(size_t count);
    size_t Count() const { return count_; }
    bool Test(size_t bit) const;
    void Set(size_t bit, bool value);
    // Grows to count bits (the new ones clear); never shrinks.
    void Grow(size_t count);
    void Reset() { count_ = 0; words_.clear(); }
    bool operator==(const MediaBitSet &other) const { return count_ == other.count_ && words_ == other.words_; }

private:
    size_t count_ = 0;
    std::vector<uint32_t> words_;
};

// The virtual operations keep one order for every plug-in: destructors, Compare, CopyTo,
// ToString, ToJson, FromString, SetExtension, GetExtension, then the final InitMembers and
// ToJsonString.
class VYRA_MEDIACONTROL_MEDIA_API Parameters {
public:
    Parameters();
    // A negative count ends the process (a programming error, as for any length failure).
    explicit Parameters(int count);
    explicit Parameters(std::string text);
    // The text from byte pos to its end; pos beyond the end ends the process.
    Parameters(std::string text, int pos);
    virtual ~Parameters();

    // A copy of this set's flag bits; other is not read.
    virtual MediaBitSet Compare(Parameters &other);
    virtual void CopyTo(Parameters &other) const;
    // The set as JSON text; "" here.
    virtual std::string ToString();
    // Writes the set's members into json; nothing here, 0 on success.
    virtual int ToJson(MediaJson &json);
    // Fills the set from JSON text; 0 on success, nothing read here.
    virtual int FromString(const std::string &text);
    virtual void SetExtension(uint32_t value);
    virtual uint32_t GetExtension(uint32_t value);

    // The names other parts of the framework use for the same operations. They come after the
    // operations above, so those keep their positions, and they are final: a derived set that
    // writes one of these names where it meant to override does not compile.
    virtual int InitMembers(const std::string &text) final { return FromString(text); }
    virtual std::string ToJsonString() final { return ToString(); }

    // Out-of-range bits are ignored.
    void Set(int bit);
    void Clear(int bit);
    // Drops every bit (the count becomes 0).
    void Clear();
    bool IsSet(int bit) const;
    void Resize(int count);
    std::string GetOctValue() const;

private:
    MediaBitSet flags;
    std::string text;
};

#endif
