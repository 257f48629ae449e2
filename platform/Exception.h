// The general exception class and the message formatter every layer uses.
// Messages are the system's own texts, filled with %s/%d exactly as written.
#pragma once

#include "platform/FormatString.h"

#include <cstdio>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>

namespace tessaline {

// The general exception class: every failure the system reports derives from it.
class Exception : public std::runtime_error {
public:
    explicit Exception(const std::string& Message) : std::runtime_error(Message) {}
    std::string Message() const { return what(); }
};

// A list or collection index outside 0..count-1.
class EListError : public Exception {
public:
    using Exception::Exception;
};

namespace detail {
inline const char* FormatArg(const std::string& S) {
    return S.c_str();
}
inline const char* FormatArg(const char* S) {
    return S;
}
template <typename T>
requires std::is_arithmetic_v<T> || std::is_enum_v<T> || std::is_pointer_v<T> T FormatArg(T Value) {
    return Value;
}
} // namespace detail

// printf-style filling of a format already checked against its arguments: at
// compile time (Format below), or a translation whose conversions match its
// checked original. std::string arguments stand for %s.
template <typename... Args>
std::string FillCheckedFormat(const char* Checked, const Args&... Arguments) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat-security"
    const int Size = std::snprintf(nullptr, 0, Checked, detail::FormatArg(Arguments)...);
    if (Size <= 0)
        return {};
    std::string Result(static_cast<size_t>(Size), '\0');
    std::snprintf(Result.data(), Result.size() + 1, Checked, detail::FormatArg(Arguments)...);
#pragma GCC diagnostic pop
    return Result;
}

// printf-style formatting of a system message; std::string arguments stand for
// %s. The format must be a literal: it is checked against the arguments when
// the program is compiled (TFormatString).
template <typename... Args>
std::string Format(TFormatString<std::type_identity_t<Args>...> Fmt, const Args&... Arguments) {
    if constexpr (sizeof...(Args) == 0) {
        // No arguments: only "%%" means anything, and the text is never read
        // as a format.
        std::string Result;
        for (const char* P = Fmt.Text(); *P; ++P) {
            Result += *P;
            if (P[0] == '%' && P[1] == '%')
                ++P;
        }
        return Result;
    } else {
        return FillCheckedFormat(Fmt.Text(), Arguments...);
    }
}

} // namespace tessaline
