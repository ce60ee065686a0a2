/*
 * The indented JSON texts the client sends to the device (media capabilities, version request,
 * screen-type event). The members keep the order they were added in, the order the device has
 * always seen; a general JSON writer would sort them.
 */
#ifndef PROJECTION_CLIENT_CAPS_STYLED_JSON_H
#define PROJECTION_CLIENT_CAPS_STYLED_JSON_H

#include <stdint.h>

#include <memory>
#include <string>
#include <vector>

class StyledJsonObject {
public:
    StyledJsonObject &Num(const char *key, uint32_t value)
    {
        members_.push_back({key, std::to_string(value), nullptr});
        return *this;
    }
    StyledJsonObject &Text(const char *key, const std::string &value)
    {
        members_.push_back({key, Quote(value), nullptr});
        return *this;
    }
    /* Adds an object member and returns it for filling. */
    StyledJsonObject &Obj(const char *key)
    {
        members_.push_back({key, std::string(), std::make_unique<StyledJsonObject>()});
        return *members_.back().object;
    }
    /* Tab-indented, one member a line, "key" : value. */
    std::string Write() const
    {
        std::string out;
        WriteAt(0u, &out);
        out += '\n';
        return out;
    }

private:
    struct Member {
        std::string key;
        std::string scalar;
        std::unique_ptr<StyledJsonObject> object;
    };

    static std::string Quote(const std::string &text)
    {
        std::string q = "\"";
        for (unsigned char c : text) {
            if (c == '"' || c == '\\') {
                q += '\\';
                q += static_cast<char>(c);
            } else if (c < 0x20u) {
                static const char kHex[] = "0123456789abcdef";
                q += "\\u00";
                q += kHex[c >> 4];
                q += kHex[c & 0xFu];
            } else {
                q += static_cast<char>(c);
            }
        }
        return q + "\"";
    }

    void WriteAt(uint32_t depth, std::string *out) const
    {
        *out += "{\n";
        for (size_t i = 0; i < members_.size(); ++i) {
            out->append(depth + 1u, '\t');
            *out += Quote(members_[i].key) + " : ";
            if (members_[i].object) {
                members_[i].object->WriteAt(depth + 1u, out);
            } else {
                *out += members_[i].scalar;
            }
            *out += i + 1u < members_.size() ? ",\n" : "\n";
        }
        out->append(depth, '\t');
        *out += "}";
    }

    std::vector<Member> members_;
};

#define CAPS_JSON_TEXT_MAX 2047u

#endif /* PROJECTION_CLIENT_CAPS_STYLED_JSON_H */
