/*
 * Derives the server's grid time from local time and the zone bias, and packs that date-time into
 * eight little-endian bytes or unpacks it from them.
 */
#include "server/DiagnosticGridTime.h"

#include "platform/ByteOrder.h"

#include <ctime>

namespace tessaline {

int32_t LocalTimeZoneBias() {
    const std::time_t Seconds = std::time(nullptr);
    std::tm Local{};
    if (localtime_r(&Seconds, &Local) == nullptr)
        return 0;
    // tm_gmtoff counts seconds east of UTC, daylight saving included; the
    // bias counts the other way.
    return static_cast<int32_t>(-Local.tm_gmtoff / 60);
}

TDateTime DiagnosticGridTime(TDateTime LocalNow, int32_t BiasMinutes) {
    // The integer division happens before the conversion, so a half hour is dropped. Dividing by
    // 24.0 turns hours into days.
    return LocalNow + static_cast<double>(BiasMinutes / 60) / 24.0;
}

std::string DiagnosticGridTimeBytes(TDateTime Value) {
    unsigned char Bytes[sizeof(double)];
    StoreLittleEndian(Bytes, Value);
    return std::string(reinterpret_cast<const char*>(Bytes), sizeof Bytes);
}

std::optional<TDateTime> DecodeDiagnosticGridTime(std::string_view Bytes) {
    if (Bytes.size() != sizeof(double))
        return std::nullopt;
    return LoadLittleEndian<double>(reinterpret_cast<const unsigned char*>(Bytes.data()));
}

} // namespace tessaline
