/*
 * Turns four integers into comma-separated text and back, and builds names tagged with a screen
 * size.
 */
#include "settings/WindowPlacement.h"

#include "platform/Exception.h"
#include "platform/NumberText.h"

namespace tessaline {

std::string FourIntegersText(int32_t A, int32_t B, int32_t C, int32_t D) {
    return Format("%d,%d,%d,%d", A, B, C, D);
}

bool ParseFourIntegers(const std::string& Text, int32_t& A, int32_t& B, int32_t& C, int32_t& D) {
    int32_t* Targets[4] = {&A, &B, &C, &D};
    int32_t Values[4] = {};
    size_t Start = 0;
    for (int I = 0; I < 4; ++I) {
        // Only the last field runs to the end of the text, so "1,2,3,4,5" makes the fourth field
        // "4,5". The outputs change only after all four fields parse.
        const size_t Comma = I < 3 ? Text.find(',', Start) : Text.size();
        if (Comma == std::string::npos)
            return false;
        if (!TextToNumber(Text.substr(Start, Comma - Start), Values[I]))
            return false;
        Start = Comma + 1;
    }
    for (int I = 0; I < 4; ++I)
        *Targets[I] = Values[I];
    return true;
}

std::string ScreenSizedName(const std::string& Name, const TScreenMetrics& Screen) {
    return Name + Format("(%dx%d)", Screen.Width, Screen.Height);
}

} // namespace tessaline
