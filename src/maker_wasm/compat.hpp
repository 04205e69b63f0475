#pragma once
// Put before every source of the WebAssembly build: the C++ library emscripten ships here
// predates std::bit_cast, which the compiler itself already provides as a builtin.
#include <bit>
#include <type_traits>

#if !defined(__cpp_lib_bit_cast)
namespace std {
template <class To, class From>
constexpr To bit_cast(const From& from) noexcept {
    return __builtin_bit_cast(To, from);
}
}  // namespace std
#endif

// Nor has it the floating-point std::to_chars; the core asks only for fixed notation with a
// given precision, which the C library prints exactly as well (its locale is always "C" here).
#include <charconv>
#include <cstdio>

#if defined(_LIBCPP_VERSION) && _LIBCPP_VERSION < 14000
namespace std {
inline to_chars_result to_chars(char* first, char* last, double value, chars_format format, int precision) {
    if (format != chars_format::fixed || last <= first) return {last, errc::value_too_large};
    const int n = snprintf(first, static_cast<size_t>(last - first), "%.*f", precision, value);
    if (n < 0 || n >= last - first) return {last, errc::value_too_large};
    return {first + n, errc()};
}
}  // namespace std
#endif
