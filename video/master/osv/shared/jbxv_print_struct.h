// One line of text for a parameter record, for the trace: "{", the members in declaration order
// separated by "-", "}". Integers in decimal, enumerations as signed decimal numbers, bool as 1
// or 0, a character array as the quoted text up to its first NUL (or its end), a text pointer as
// the quoted text (a null one as ""), a function pointer as 1 when set and 0 when null, a member
// record the same way, recursively: {1920-1080-"abc"}. The video service and the capture graph
// library both print their records with it.
//
// The members are found without naming them: a record is an aggregate whose member count is the
// largest number of brace-enclosed initialisers it accepts (one pair of braces per member, so that
// an array member takes one initialiser, not one per element), and structured bindings then reach
// the members in order. Records of up to kPrintStructMaxMembers members are printed.
#ifndef JBXV_PRINT_STRUCT_H
#define JBXV_PRINT_STRUCT_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>
#include <utility>

namespace Jbxv {
namespace detail {

constexpr size_t kPrintStructMaxMembers = 24;

// Converts to any member type.
struct AnyMember {
    template <typename T>
    constexpr operator T() const noexcept;
};

template <typename T, typename Seq, typename = void>
struct InitialisableWith : std::false_type {};
template <typename T, size_t... I>
struct InitialisableWith<T, std::index_sequence<I...>,
                         std::void_t<decltype(T{{(static_cast<void>(I), AnyMember{})}...})>> : std::true_type {};

template <typename T, size_t N = 0>
constexpr size_t CountStructMember()
{
    if constexpr (N < kPrintStructMaxMembers && InitialisableWith<T, std::make_index_sequence<N + 1>>::value) {
        return CountStructMember<T, N + 1>();
    } else {
        return N;
    }
}

template <typename T>
std::string PrintObj(const T &value);

inline void AppendMember(std::string &out, bool &first, const std::string &text)
{
    if (!first) {
        out += '-';
    }
    first = false;
    out += text;
}

// Applies fn to each member of a record's members in order.
template <typename Fn, typename... M>
void ForeachTupleImpl(Fn &&fn, const M &...members)
{
    (fn(members), ...);
}

template <typename... M>
std::string PrintMembers(const M &...members)
{
    std::string out = "{";
    bool first = true;
    ForeachTupleImpl([&out, &first](const auto &member) { AppendMember(out, first, PrintObj(member)); }, members...);
    out += '}';
    return out;
}

#define JBXV_PRINT_BIND(n, ...)                 \
    if constexpr (count == (n)) {               \
        const auto &[__VA_ARGS__] = record;     \
        return PrintMembers(__VA_ARGS__);       \
    }

template <typename T>
std::string PrintRecord(const T &record)
{
    constexpr size_t count = CountStructMember<T>();
    static_assert(count >= 1 && count <= kPrintStructMaxMembers, "a record of 1 to 24 members");
    JBXV_PRINT_BIND(1, a1)
    JBXV_PRINT_BIND(2, a1, a2)
    JBXV_PRINT_BIND(3, a1, a2, a3)
    JBXV_PRINT_BIND(4, a1, a2, a3, a4)
    JBXV_PRINT_BIND(5, a1, a2, a3, a4, a5)
    JBXV_PRINT_BIND(6, a1, a2, a3, a4, a5, a6)
    JBXV_PRINT_BIND(7, a1, a2, a3, a4, a5, a6, a7)
    JBXV_PRINT_BIND(8, a1, a2, a3, a4, a5, a6, a7, a8)
    JBXV_PRINT_BIND(9, a1, a2, a3, a4, a5, a6, a7, a8, a9)
    JBXV_PRINT_BIND(10, a1, a2, a3, a4, a5, a6, a7, a8, a9, a10)
    JBXV_PRINT_BIND(11, a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11)
    JBXV_PRINT_BIND(12, a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, a12)
    JBXV_PRINT_BIND(13, a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, a12, a13)
    JBXV_PRINT_BIND(14, a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, a12, a13, a14)
    JBXV_PRINT_BIND(15, a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, a12, a13, a14, a15)
    JBXV_PRINT_BIND(16, a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, a12, a13, a14, a15, a16)
    JBXV_PRINT_BIND(17, a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, a12, a13, a14, a15, a16, a17)
    JBXV_PRINT_BIND(18, a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, a12, a13, a14, a15, a16, a17, a18)
    JBXV_PRINT_BIND(19, a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, a12, a13, a14, a15, a16, a17, a18, a19)
    JBXV_PRINT_BIND(20, a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, a12, a13, a14, a15, a16, a17, a18, a19, a20)
    JBXV_PRINT_BIND(21, a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, a12, a13, a14, a15, a16, a17, a18, a19, a20,
                    a21)
    JBXV_PRINT_BIND(22, a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, a12, a13, a14, a15, a16, a17, a18, a19, a20,
                    a21, a22)
    JBXV_PRINT_BIND(23, a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, a12, a13, a14, a15, a16, a17, a18, a19, a20,
                    a21, a22, a23)
    JBXV_PRINT_BIND(24, a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, a12, a13, a14, a15, a16, a17, a18, a19, a20,
                    a21, a22, a23, a24)
    return std::string();
}

#undef JBXV_PRINT_BIND

template <typename T>
std::string PrintObj(const T &value)
{
    if constexpr (std::is_same<T, bool>::value) {
        return value ? "1" : "0";
    } else if constexpr (std::is_enum<T>::value) {
        // Enumerations are 32-bit words printed signed, whatever their underlying type.
        if constexpr (sizeof(T) <= sizeof(int32_t)) {
            return std::to_string(static_cast<int32_t>(value));
        } else {
            return std::to_string(static_cast<long long>(value));
        }
    } else if constexpr (std::is_integral<T>::value) {
        // Character-sized integers are numbers here, not characters.
        if constexpr (std::is_signed<T>::value) {
            return std::to_string(static_cast<long long>(value));
        } else {
            return std::to_string(static_cast<unsigned long long>(value));
        }
    } else if constexpr (std::is_pointer<T>::value && std::is_function<std::remove_pointer_t<T>>::value) {
        return value != nullptr ? "1" : "0";
    } else if constexpr (std::is_same<T, const char *>::value || std::is_same<T, char *>::value) {
        return "\"" + std::string(value != nullptr ? value : "") + "\"";
    } else if constexpr (std::is_array<T>::value && std::is_same<std::remove_extent_t<T>, char>::value) {
        return "\"" + std::string(value, strnlen(value, std::extent<T>::value)) + "\"";
    } else {
        static_assert(std::is_aggregate<T>::value, "integers, enumerations, texts, functions and records");
        return PrintRecord(value);
    }
}

} // namespace detail

template <typename T, bool = true>
std::string PrintStruct(const T &record)
{
    return detail::PrintObj(record);
}

} // namespace Jbxv

#endif
