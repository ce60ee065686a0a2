/*
 * The configuration service's in-memory item and its built-in value checker.
 *
 * The checker is chosen once from the item's range text: one of twelve keywords, an
 * enumeration "[[A,B]]", a byte-length range "{a,b}", or an integer interval with square
 * brackets inclusive and parentheses exclusive. Any other text gives no checker, and an item
 * without a checker accepts every value.
 */
#ifndef VYRA_CONFIG_ITEM_H
#define VYRA_CONFIG_ITEM_H

#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

struct ConfigItem;

/* A built-in checker: true when the value may be stored. */
using ConfigChecker = bool (*)(const ConfigItem &item, const std::string &value);

/* Most values an item may have. */
constexpr int32_t kConfigMaxCount = 500;

struct ConfigItem {
    std::string name;
    uint32_t readOnly = 0;
    uint8_t encrypted = 0;
    uint8_t reserved = 0;
    uint8_t backup = 0;
    uint8_t exportable = 1;
    int32_t count = 1;
    std::set<std::string> notify;
    /* (default value, current value), one pair per value. */
    std::vector<std::pair<std::string, std::string>> values;
    std::string range;
    std::string group;
    ConfigChecker checker = nullptr;
    std::vector<std::string> rangeList;
    std::vector<int32_t> rangeBounds;

    /* Stores the trimmed range text and chooses the checker from it. */
    void SetRange(const std::string &text);
    /* Replaces the notify set by the "|"-separated modules (upper case) plus "NMS"; an empty
     * text leaves the set unchanged. */
    void SetNotify(const std::string &text);
    /* The set joined with "|" in ascending order. */
    std::string NotifyText() const;
    /* "RO" or "RW". */
    const char *AccessText() const;
    /* The checker's answer; the caller decides what an item without checker accepts. */
    bool RunChecker(const std::string &value) const { return checker != nullptr && checker(*this, value); }
};

#endif /* VYRA_CONFIG_ITEM_H */
