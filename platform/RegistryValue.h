// One value of the registry store: a string, a 32-bit integer (the server's
// DWORD values) or raw bytes. A plain record; copy it freely.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

namespace tessaline {

enum class TRegistryValueType { String, Integer, Bytes };

struct TRegistryValue {
    TRegistryValueType Type = TRegistryValueType::String;
    // String: the text (8-bit bytes); Bytes: the raw bytes. Empty for Integer.
    std::string Data;
    // Integer only; 0 for the other types.
    uint32_t Integer = 0;

    static TRegistryValue FromString(std::string Text) {
        return {TRegistryValueType::String, std::move(Text), 0};
    }
    static TRegistryValue FromInteger(uint32_t Value) {
        return {TRegistryValueType::Integer, {}, Value};
    }
    static TRegistryValue FromBytes(std::string Raw) {
        return {TRegistryValueType::Bytes, std::move(Raw), 0};
    }

    bool operator==(const TRegistryValue&) const = default;
};

} // namespace tessaline
