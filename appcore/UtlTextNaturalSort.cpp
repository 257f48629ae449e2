// The natural text order of port names.
#include "appcore/UtlTextNaturalSort.h"

namespace tessaline {

namespace {

// A position past the end reads this mark: neither a blank nor a digit, and
// below every byte, so a text that ends first sorts first.
constexpr int EndMark = -1;

std::string_view Trimmed(std::string_view Text) {
    while (!Text.empty() && static_cast<unsigned char>(Text.front()) <= ' ')
        Text.remove_prefix(1);
    while (!Text.empty() && static_cast<unsigned char>(Text.back()) <= ' ')
        Text.remove_suffix(1);
    return Text;
}

int At(std::string_view Text, size_t Index) {
    return Index < Text.size() ? static_cast<unsigned char>(Text[Index]) : EndMark;
}

bool IsDigit(int C) {
    return C >= '0' && C <= '9';
}

int Sign(int Difference) {
    return Difference < 0 ? -1 : (Difference > 0 ? 1 : 0);
}

// Both rests start with a digit: the longer digit run wins; for runs of the
// same length the first differing digit decides.
int CompareRightAligned(std::string_view A, size_t I, std::string_view B, size_t J) {
    int Bias = 0;
    for (;; ++I, ++J) {
        const int CA = At(A, I);
        const int CB = At(B, J);
        const bool DigitA = IsDigit(CA);
        const bool DigitB = IsDigit(CB);
        if (!DigitA && !DigitB)
            return Bias;
        if (!DigitA)
            return -1;
        if (!DigitB)
            return 1;
        if (Bias == 0)
            Bias = Sign(CA - CB);
    }
}

// A run that starts with 0: its digits compare as a fraction, from the left.
int CompareLeftAligned(std::string_view A, size_t I, std::string_view B, size_t J) {
    for (;; ++I, ++J) {
        const int CA = At(A, I);
        const int CB = At(B, J);
        const bool DigitA = IsDigit(CA);
        const bool DigitB = IsDigit(CB);
        if (!DigitA && !DigitB)
            return 0;
        if (!DigitA)
            return -1;
        if (!DigitB)
            return 1;
        if (CA != CB)
            return Sign(CA - CB);
    }
}

int UpperLatin(int C) {
    return C >= 'a' && C <= 'z' ? C - ('a' - 'A') : C;
}

} // namespace

int NaturalCompareText(std::string_view A, std::string_view B, bool CaseSensitive) {
    A = Trimmed(A);
    B = Trimmed(B);
    size_t I = 0;
    size_t J = 0;
    for (;;) {
        while (At(A, I) == ' ')
            ++I;
        while (At(B, J) == ' ')
            ++J;
        int CA = At(A, I);
        int CB = At(B, J);
        if (IsDigit(CA) && IsDigit(CB))
            return CA == '0' || CB == '0' ? CompareLeftAligned(A, I, B, J)
                                          : CompareRightAligned(A, I, B, J);
        if (CA == EndMark && CB == EndMark)
            return 0;
        if (!CaseSensitive) {
            CA = UpperLatin(CA);
            CB = UpperLatin(CB);
        }
        if (CA != CB)
            return Sign(CA - CB);
        // Equal characters, neither the end mark: both texts go on.
        ++I;
        ++J;
    }
}

} // namespace tessaline
