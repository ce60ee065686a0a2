// The JSON value type of media control. A MediaJson owns a document (a root) or views a value
// inside its parent's document (a child view); the views of reached members and elements are
// kept beside the document, so a reference returned by the accessors stays valid while the
// document grows, and writing through it changes the enclosing document. A view is made when
// its member or element is first reached (reading or writing), so a parsed document costs
// little more than its values.
#ifndef MEDIA_JSON_H
#define MEDIA_JSON_H

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "libvyra_mediacontrol_utils_export.h"

class VYRA_MEDIACONTROL_UTILS_API MediaJson {
public:
    MediaJson();
    MediaJson(bool value);
    MediaJson(int value);
    MediaJson(unsigned int value);
    MediaJson(unsigned long long value);
    MediaJson(const char *value);
    MediaJson(const std::string &value);
    // An independent root holding a deep copy, also when other is a child view.
    MediaJson(const MediaJson &other);
    ~MediaJson();
    // Writes a deep copy of other's value into the value this wrapper views (for a child view:
    // into the parent's document) and rebuilds the views.
    MediaJson &operator=(const MediaJson &other);

    // 0 on success; -1 when the text does not parse, holds a text that is not UTF-8, or names a
    // member with a NUL in it. On -1 the value reads as null.
    int Deserialize(const std::string &text);
    // Tab-indented text with members in name order and a final newline; "" when empty.
    std::string ToStyledString() const;

    bool AsBool() const;
    int AsInt() const;
    unsigned int AsUInt() const;
    int64_t AsInt64() const;
    uint64_t AsUInt64() const;
    std::string AsString() const;
    bool IsMember(const char *name) const;
    bool IsArray() const;
    bool IsString() const;
    std::vector<std::string> GetMemberNames() const;
    int Size() const;
    // False when either side is empty.
    bool operator==(const MediaJson &other) const;

    // Writing accesses create the member or element (a null value becomes an object or an
    // array); on a value of another type they return the wrapper itself. A negative index
    // returns the wrapper itself too.
    MediaJson &operator[](const std::string &name);
    MediaJson &operator[](int index);
    // Read accesses: the shared empty value when nothing has a view there.
    const MediaJson &operator[](const std::string &name) const;
    const MediaJson &operator[](int index) const;
    // Adds an element (replaces a value that is neither null nor an array) and returns it.
    MediaJson &Append(const MediaJson &value);

    class Holder;

private:
    void EnsureHolder();
    void DropViews();
    MediaJson *MemberView(const std::string &name, void *child) const;
    MediaJson *ElementView(size_t slot, void *child) const;

    // Views made so far; the reading accessors add to them too.
    mutable std::unordered_map<std::string, MediaJson *> members_;
    mutable std::vector<MediaJson *> elements_;
    Holder *holder_;
};

// Parses text into target: target.Deserialize(text).
VYRA_MEDIACONTROL_UTILS_API int GetJsonValue(const std::string &text, MediaJson &target);

#endif
