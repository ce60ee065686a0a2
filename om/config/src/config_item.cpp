/* Range grammar and built-in checkers of configuration items. */
#include "config_item.h"

#include "vyra_config_common.h"
#include "vyra_socket.h"

#include <cstring>

using namespace vyra_config_common;

namespace {

// The bounds are looked at only after String2Int has accepted the text, so "12a" and an empty
// value are refused before any comparison. Both ends count: CheckMonth accepts "1" and "12" and
// refuses "13".
bool InClosed(const std::string &value, int32_t low, int32_t high)
{
    int32_t v = 0;
    return String2Int(value, v) && v >= low && v <= high;
}

bool IsIpv4(const std::string &value)
{
    // The parsed address is discarded and only the return code counts; the buffer just has to be
    // large enough for the address family.
    unsigned char out[16];
    return value != "0.0.0.0" && KSOP_Inet_Pton(KSOP_AF_INET, value.c_str(), out) == 1;
}

bool IsIpv6(const std::string &value)
{
    unsigned char out[16];
    return value != "::" && value != "0000:0000:0000:0000:0000:0000:0000:0000" &&
           KSOP_Inet_Pton(KXUP_Socket_Get_AF_INET6(), value.c_str(), out) == 1;
}

bool CheckBool(const ConfigItem &, const std::string &v)
{
    // Folding the case lets "true" and "True" pass alike. The digits 0 and 1 do not pass; an item
    // that stores those uses an interval such as "[0,1]".
    std::string u = ToUpperCopy(v);
    return u == "TRUE" || u == "FALSE";
}
bool CheckYear(const ConfigItem &, const std::string &v) { return InClosed(v, 1970, 2100); }
bool CheckMonth(const ConfigItem &, const std::string &v) { return InClosed(v, 1, 12); }
bool CheckHour(const ConfigItem &, const std::string &v) { return InClosed(v, 0, 23); }
bool CheckMinute(const ConfigItem &, const std::string &v) { return InClosed(v, 0, 59); }
bool CheckSecond(const ConfigItem &, const std::string &v) { return InClosed(v, 0, 59); }
bool CheckIpv4(const ConfigItem &, const std::string &v) { return IsIpv4(v); }
bool CheckIpv6(const ConfigItem &, const std::string &v) { return IsIpv6(v); }
bool CheckIpv4OrIpv6(const ConfigItem &, const std::string &v) { return IsIpv4(v) || IsIpv6(v); }
bool CheckIpv4OrEmpty(const ConfigItem &, const std::string &v) { return v.empty() || IsIpv4(v); }
bool CheckIpv6OrEmpty(const ConfigItem &, const std::string &v) { return v.empty() || IsIpv6(v); }
bool CheckIpv4OrIpv6OrEmpty(const ConfigItem &, const std::string &v)
{
    return v.empty() || IsIpv4(v) || IsIpv6(v);
}

// The comparison is exact, case included. An empty list, as "[[]]" produces, refuses every value.
bool CheckEnum(const ConfigItem &item, const std::string &v)
{
    for (const auto &part : item.rangeList) {
        if (part == v) {
            return true;
        }
    }
    return false;
}

bool CheckLength(const ConfigItem &item, const std::string &v)
{
    if (item.rangeBounds.size() != 2) {
        return false;
    }
    // The length is in bytes, so a two-byte UTF-8 character uses up two. The signed 64-bit type
    // keeps the comparison with a negative bound signed; a size_t would turn that bound into a
    // huge number.
    int64_t len = static_cast<int64_t>(v.size());
    return len >= item.rangeBounds[0] && len <= item.rangeBounds[1];
}

// The open or closed ends are template arguments so that each bracket pair gets its own function
// with the plain ConfigChecker signature. "[-5,100)" uses <false, true>: -5 and 99 pass, 100 does
// not.
template <bool LowOpen, bool HighOpen>
bool CheckInterval(const ConfigItem &item, const std::string &v)
{
    int32_t x = 0;
    if (item.rangeBounds.size() != 2 || !String2Int(v, x)) {
        return false;
    }
    int32_t a = item.rangeBounds[0];
    int32_t b = item.rangeBounds[1];
    bool lowOk = LowOpen ? x > a : x >= a;
    bool highOk = HighOpen ? x < b : x <= b;
    return lowOk && highOk;
}

struct Keyword {
    const char *word;
    ConfigChecker checker;
};
// SetRange compares these words with the upper-cased range text, so a new entry must be in upper
// case. Whole texts are compared, so "IPV4" cannot shadow "IPV4ORIPV6" and the order is free.
const Keyword kKeywords[] = {
    {"BOOL", CheckBool},
    {"YEAR", CheckYear},
    {"MONTH", CheckMonth},
    {"HOUR", CheckHour},
    {"MINUTE", CheckMinute},
    {"SECOND", CheckSecond},
    {"IPV4", CheckIpv4},
    {"IPV6", CheckIpv6},
    {"IPV4ORIPV6", CheckIpv4OrIpv6},
    {"IPV4OREMPTY", CheckIpv4OrEmpty},
    {"IPV6OREMPTY", CheckIpv6OrEmpty},
    {"IPV4ORIPV6OREMPTY", CheckIpv4OrIpv6OrEmpty},
};

// Each bracket is a single character; SetRange relies on that when it strips one character from
// either end.
struct BracketForm {
    const char *open;
    const char *close;
    ConfigChecker checker;
};
/* Tested in this order after the enumeration. */
const BracketForm kBoundForms[] = {
    {"{", "}", CheckLength},
    {"[", "]", CheckInterval<false, false>},
    {"[", ")", CheckInterval<false, true>},
    {"(", "]", CheckInterval<true, false>},
    {"(", ")", CheckInterval<true, true>},
};

} // namespace

// A text that matches no form leaves the checker as it was: "1|2|3" on a fresh item sets range but
// no checker.
void ConfigItem::SetRange(const std::string &text)
{
    range = TrimSpaces(text);
    if (range.empty()) {
        return;
    }
    const std::string upper = ToUpperCopy(range);
    for (const auto &k : kKeywords) {
        if (upper == k.word) {
            checker = k.checker;
            return;
        }
    }
    // This test must come before the single brackets, because "[[A,B]]" also starts with "[" and
    // ends with "]" and would be taken for an interval.
    if (StartsWithNoCase(upper, "[[") && EndsWithNoCase(upper, "]]")) {
        std::string inner = upper.size() >= 4 ? upper.substr(2, upper.size() - 4) : std::string();
        SplitString(inner, ",", rangeList);
        checker = CheckEnum;
        return;
    }
    for (const auto &form : kBoundForms) {
        if (!StartsWithNoCase(upper, form.open) || !EndsWithNoCase(upper, form.close)) {
            continue;
        }
        std::string inner = upper.size() >= 2 ? upper.substr(1, upper.size() - 2) : std::string();
        SplitString(inner, ",", rangeList);
        // Brackets around anything but two integers, such as "[a,b]" or "[1,2,3]", install no
        // checker. The checkers count on exactly two bounds.
        if (StringsToInts(rangeList, rangeBounds) && rangeBounds.size() == 2) {
            checker = form.checker;
        }
        return;
    }
}

void ConfigItem::SetNotify(const std::string &text)
{
    std::string trimmed = TrimSpaces(text);
    if (trimmed.empty()) {
        return;
    }
    std::vector<std::string> parts;
    SplitString(trimmed, "|", parts);
    notify.clear();
    for (const auto &p : parts) {
        notify.insert(ToUpperCopy(p));
    }
    // Added after the loop, so NMS is present whatever the text names; the set drops duplicates.
    // "web|nms" becomes WEB and NMS, which NotifyText joins as "NMS|WEB".
    notify.insert("NMS");
}

std::string ConfigItem::NotifyText() const
{
    std::string out;
    for (const auto &m : notify) {
        if (!out.empty()) {
            out += '|';
        }
        out += m;
    }
    return out;
}

const char *ConfigItem::AccessText() const
{
    return readOnly != 0 ? "RO" : "RW";
}
