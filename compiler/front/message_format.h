// Compile-time check of post_error's arguments against the printf text of
// the message they are posted with: the number must exist and every
// conversion of its text must get one argument of a matching type, with no
// argument left over. A call that fails the check does not compile.
#pragma once

#include <array>
#include <cstddef>
#include <type_traits>

namespace message_format {

struct text_entry {
    int number;
    const char* text;
};

inline constexpr text_entry texts[] = {
#define MESSAGE(number, text, help) {number, text},
#include "compiler/front/messages.def"
#undef MESSAGE
};

// What a printf argument is, as far as the conversions care.
enum class kind { int_like, long_like, long_long_like, c_string, pointer, floating, other };

template <class T>
constexpr kind kind_of() {
    using U = std::remove_cv_t<T>;
    if constexpr (std::is_same_v<U, long> || std::is_same_v<U, unsigned long>) {
        return kind::long_like;
    } else if constexpr (std::is_same_v<U, long long> || std::is_same_v<U, unsigned long long>) {
        return kind::long_long_like;
    } else if constexpr (std::is_integral_v<U>) {
        // Promoted to int or unsigned int when passed.
        return sizeof(U) <= sizeof(int) ? kind::int_like : kind::other;
    } else if constexpr (std::is_enum_v<U>) {
        // Unscoped enumerations promote like their values; scoped ones do not.
        return std::is_convertible_v<U, int> && sizeof(U) <= sizeof(int) ? kind::int_like : kind::other;
    } else if constexpr (std::is_floating_point_v<U> && !std::is_same_v<U, long double>) {
        return kind::floating;
    } else if constexpr (std::is_pointer_v<U>) {
        using P = std::remove_cv_t<std::remove_pointer_t<U>>;
        return std::is_same_v<P, char> ? kind::c_string : kind::pointer;
    } else {
        return kind::other;
    }
}

// Reached only in a failed check: the compiler names it in its error.
void message_number_is_not_in_the_table();
void message_has_more_conversions_than_arguments();
void message_has_fewer_conversions_than_arguments();
void message_argument_type_does_not_match_its_conversion();
void message_text_has_an_unsupported_conversion();

constexpr const char* text_of(int number) {
    for (const text_entry& e : texts)
        if (e.number == number) return e.text;
    message_number_is_not_in_the_table();
    return nullptr;
}

constexpr bool is_one_of(char c, const char* set) {
    for (; *set; ++set)
        if (*set == c) return true;
    return false;
}

template <std::size_t N>
constexpr void check(int number, const std::array<kind, N>& args) {
    const char* p = text_of(number);
    std::size_t next = 0;
    auto take = [&](kind wanted) {
        if (next >= N) message_has_more_conversions_than_arguments();
        kind got = args[next++];
        bool ok = got == wanted || (wanted == kind::pointer && got == kind::c_string);
        if (!ok) message_argument_type_does_not_match_its_conversion();
    };
    while (*p) {
        if (*p++ != '%') continue;
        if (*p == '%') {
            ++p;
            continue;
        }
        while (is_one_of(*p, "-+ #0")) ++p;
        if (*p == '*') {
            take(kind::int_like);
            ++p;
        }
        while (*p >= '0' && *p <= '9') ++p;
        if (*p == '.') {
            ++p;
            if (*p == '*') {
                take(kind::int_like);
                ++p;
            }
            while (*p >= '0' && *p <= '9') ++p;
        }
        int longs = 0;
        while (*p == 'h') ++p;
        while (*p == 'l') {
            ++longs;
            ++p;
        }
        char c = *p ? *p++ : '\0';
        if (is_one_of(c, "diouxXc")) {
            if (c == 'c' && longs) message_text_has_an_unsupported_conversion();
            take(longs == 0 ? kind::int_like : longs == 1 ? kind::long_like : kind::long_long_like);
        } else if (is_one_of(c, "s") && longs == 0) {
            take(kind::c_string);
        } else if (is_one_of(c, "p") && longs == 0) {
            take(kind::pointer);
        } else if (is_one_of(c, "feEgGaA") && longs == 0) {
            take(kind::floating);
        } else {
            message_text_has_an_unsupported_conversion();
        }
    }
    if (next != N) message_has_fewer_conversions_than_arguments();
}

// The number of post_error: only a constant whose message takes arguments
// of the types Args converts to it.
template <class... Args>
struct checked_number {
    int number;
    consteval checked_number(int n) : number(n) {
        check(n, std::array<kind, sizeof...(Args)>{kind_of<Args>()...});
    }
};

}  // namespace message_format
