// Byte order of fixed-width values in stored and transmitted data, whatever
// the byte order of the machine: little-endian for the data stream,
// big-endian for the tool-server message frame and the handshake integers.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace tessaline {

namespace detail {
// The unsigned integer of the same width, for moving a value's bytes by shifts.
template <typename T>
using TByteOrderBits =
    std::conditional_t<sizeof(T) == 8, uint64_t,
                       std::conditional_t<sizeof(T) == 4, uint32_t,
                                          std::conditional_t<sizeof(T) == 2, uint16_t, uint8_t>>>;
} // namespace detail

template <typename T> inline void StoreLittleEndian(unsigned char* Out, T Value) {
    static_assert(std::is_trivially_copyable_v<T>);
    using U = detail::TByteOrderBits<T>;
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(Out, &Value, sizeof Value);
        return;
    }
    U Bits;
    std::memcpy(&Bits, &Value, sizeof Bits);
    for (size_t I = 0; I < sizeof Bits; ++I)
        Out[I] = static_cast<unsigned char>(Bits >> (8 * I));
}

template <typename T> inline T LoadLittleEndian(const unsigned char* In) {
    static_assert(std::is_trivially_copyable_v<T>);
    using U = detail::TByteOrderBits<T>;
    T Value;
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(&Value, In, sizeof Value);
        return Value;
    }
    U Bits = 0;
    for (size_t I = 0; I < sizeof Bits; ++I)
        Bits |= static_cast<U>(static_cast<U>(In[I]) << (8 * I));
    std::memcpy(&Value, &Bits, sizeof Value);
    return Value;
}

template <typename T> inline void StoreBigEndian(unsigned char* Out, T Value) {
    static_assert(std::is_trivially_copyable_v<T>);
    using U = detail::TByteOrderBits<T>;
    static_assert(sizeof(U) == sizeof(T));
    U Bits;
    std::memcpy(&Bits, &Value, sizeof Bits);
    for (size_t I = 0; I < sizeof Bits; ++I)
        Out[I] = static_cast<unsigned char>(Bits >> (8 * (sizeof Bits - 1 - I)));
}

template <typename T> inline T LoadBigEndian(const unsigned char* In) {
    static_assert(std::is_trivially_copyable_v<T>);
    using U = detail::TByteOrderBits<T>;
    static_assert(sizeof(U) == sizeof(T));
    U Bits = 0;
    for (size_t I = 0; I < sizeof Bits; ++I)
        Bits = static_cast<U>(static_cast<U>(Bits << 8) | In[I]);
    T Value;
    std::memcpy(&Value, &Bits, sizeof Value);
    return Value;
}

} // namespace tessaline
