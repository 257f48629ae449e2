/*
 * Checks that Format fills printf-style markers from plain values and std::string arguments alike.
 * It passes 8-bit bytes through, honours widths and alignment, and returns a 5000-character result
 * whole.
 */
#include "platform/Exception.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace tessaline {
namespace {

// With no arguments, %% still becomes % but %s is left as it stands.
TEST(FormatTest, FillsStringsAndNumbersAsPrintfDoes) {
    const std::string Port = "Line 12";
    const std::string Empty;
    const std::string Bytes = "\xc4rger\xff"; // 8-bit bytes, not UTF-8
    struct TCase {
        std::string Got, Expected;
    };
    const TCase Cases[] = {
        {Format("Port %d is not available", 3), "Port 3 is not available"},
        {Format("%s: %d of %d", Port, -1, 24), "Line 12: -1 of 24"},
        {Format("[%s]", Empty), "[]"},
        {Format("%s", Bytes), Bytes},
        {Format("%s and %s", "text", Port), "text and Line 12"},
        {Format("%5d|%-4s|", 42, std::string("ab")), "   42|ab  |"},
        {Format("%u %ld", 4000000000u, static_cast<long>(INT64_C(-5000000000))),
         "4000000000 -5000000000"},
        {Format("100%% %s", Port), "100% Line 12"},
        {Format("no arguments"), "no arguments"},
        {Format("100%% done, %s stays"), "100% done, %s stays"},
        {Format("%s", std::string(5000, 'x')), std::string(5000, 'x')},
    };
    for (const auto& C : Cases) {
        // Only the first 40 characters label a case, so the 5000-character case stays readable.
        SCOPED_TRACE(C.Expected.substr(0, 40));
        EXPECT_EQ(C.Got, C.Expected);
    }
}

} // namespace
} // namespace tessaline
