// The format text of a system message, checked against its arguments when the
// program is compiled: a conversion that does not fit its argument (a number
// for %s, a 64-bit value for %d, too many or too few arguments) does not
// compile. Texts without arguments are never read as formats.
#pragma once

#include <concepts>
#include <cstddef>
#include <string>
#include <type_traits>

namespace tessaline {

namespace detail {

// Deliberately not constexpr: reaching it while checking a format makes the
// call fail to compile, and the compiler names it in its message.
void FormatArgumentDoesNotMatchItsConversion();
void FormatHasMoreConversionsThanArguments();
void FormatHasMoreArgumentsThanConversions();
void FormatConversionIsNotSupported();

enum class TFormatArg { Int32, Int64, Floating, Text, Pointer, Other };

template <typename T> consteval TFormatArg FormatArgClass() {
    using U = std::remove_cvref_t<T>;
    if constexpr (std::is_same_v<U, std::string> || std::is_same_v<std::decay_t<U>, const char*> ||
                  std::is_same_v<std::decay_t<U>, char*>)
        return TFormatArg::Text;
    else if constexpr (std::is_enum_v<U>)
        return sizeof(U) <= 4 ? TFormatArg::Int32 : TFormatArg::Int64;
    else if constexpr (std::is_integral_v<U>)
        return sizeof(U) <= 4 ? TFormatArg::Int32 : TFormatArg::Int64;
    else if constexpr (std::is_floating_point_v<U>)
        return std::is_same_v<U, long double> ? TFormatArg::Other : TFormatArg::Floating;
    else if constexpr (std::is_pointer_v<U>)
        return TFormatArg::Pointer;
    else
        return TFormatArg::Other;
}

consteval bool IsDigit(char C) {
    return C >= '0' && C <= '9';
}

// Walks the conversions of Text and matches each against the next argument.
template <size_t N> consteval void CheckFormat(const char* Text, const TFormatArg (&Args)[N]) {
    size_t Next = 0;
    const auto Take = [&]() {
        if (Next >= N)
            FormatHasMoreConversionsThanArguments();
        return Args[Next++];
    };
    for (const char* P = Text; *P; ++P) {
        if (*P != '%')
            continue;
        ++P;
        if (*P == '%')
            continue;
        while (*P == '-' || *P == '+' || *P == ' ' || *P == '#' || *P == '0')
            ++P;
        if (*P == '*') {
            if (Take() != TFormatArg::Int32)
                FormatArgumentDoesNotMatchItsConversion();
            ++P;
        }
        while (IsDigit(*P))
            ++P;
        if (*P == '.') {
            ++P;
            if (*P == '*') {
                if (Take() != TFormatArg::Int32)
                    FormatArgumentDoesNotMatchItsConversion();
                ++P;
            }
            while (IsDigit(*P))
                ++P;
        }
        bool Long = false;
        if (*P == 'h') {
            ++P;
            if (*P == 'h')
                ++P;
        } else if (*P == 'l' || *P == 'j' || *P == 'z' || *P == 't') {
            Long = true;
            if (*P == 'l' && P[1] == 'l')
                ++P;
            ++P;
        }
        switch (*P) {
        case 'd':
        case 'i':
        case 'u':
        case 'x':
        case 'X':
        case 'o':
            if (Take() != (Long ? TFormatArg::Int64 : TFormatArg::Int32))
                FormatArgumentDoesNotMatchItsConversion();
            break;
        case 'c':
            if (Long || Take() != TFormatArg::Int32)
                FormatArgumentDoesNotMatchItsConversion();
            break;
        case 'f':
        case 'F':
        case 'e':
        case 'E':
        case 'g':
        case 'G':
        case 'a':
        case 'A':
            if (Take() != TFormatArg::Floating)
                FormatArgumentDoesNotMatchItsConversion();
            break;
        case 's':
            if (Long || Take() != TFormatArg::Text)
                FormatArgumentDoesNotMatchItsConversion();
            break;
        case 'p':
            if (Take() != TFormatArg::Pointer)
                FormatArgumentDoesNotMatchItsConversion();
            break;
        default:
            FormatConversionIsNotSupported();
        }
    }
    if (Next != N)
        FormatHasMoreArgumentsThanConversions();
}

} // namespace detail

// Built implicitly from a string literal at each call; the check runs then.
template <typename... Args> class TFormatString {
public:
    template <typename S>
    requires std::convertible_to<const S&, const char*>
    consteval TFormatString(const S& Literal) : FText(Literal) {
        if constexpr (sizeof...(Args) > 0) {
            const detail::TFormatArg Classes[] = {detail::FormatArgClass<Args>()...};
            detail::CheckFormat(FText, Classes);
        }
    }
    const char* Text() const { return FText; }

private:
    const char* FText;
};

} // namespace tessaline
