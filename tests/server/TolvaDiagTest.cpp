/*
 * Tests TTolvaDiag's bit switches and the TTolvaMacroDiag group without any store. The recording
 * subclass replaces Apply with a record of the current mask, so each test sees when an apply would
 * run and with what mask. Switches change one bit of their owner's Flags, and groups enable their
 * switches in list order.
 */
#include "server/TolvaDiag.h"
#include "platform/Exception.h"

#include <gtest/gtest.h>

#include <vector>

namespace tessaline {
namespace {

// Records the mask each time the trace is applied.
class TRecordingDiag : public TTolvaDiag {
public:
    using TTolvaDiag::TTolvaDiag;
    void Apply() override { Applied.push_back(Flags()); }
    std::vector<uint32_t> Applied;
};

TEST(TolvaDiag, CreatesThirtyTwoSwitchesInBitOrder) {
    TTolvaDiag Diag("VuvazuZadezo to Monitor");
    for (int Bit = 0; Bit < TTolvaDiag::MicroCount; ++Bit) {
        EXPECT_EQ(Diag.Micro(Bit).Bit(), Bit);
        EXPECT_EQ(&Diag.Micro(Bit).Owner(), &Diag);
    }
    // Indices outside 0 to 31 throw EListError.
    EXPECT_THROW(Diag.Micro(32), EListError);
    EXPECT_THROW(Diag.Micro(-1), EListError);
}

TEST(TolvaDiag, SetFlagChangesOneBitModuloThirtyTwoAndDoesNotApply) {
    struct TCase {
        uint32_t Before;
        int32_t Bit;
        bool On;
        uint32_t After;
    };
    // The bit index is taken modulo 32, so 35 sets bit 3 and -1 sets bit 31; setting a bit already
    // set or clearing one already clear leaves the mask as it was.
    const TCase Cases[] = {
        {0, 35, true, 1u << 3},
        {0, 0, true, 1},
        {0, 31, true, 0x80000000u},
        {0, -1, true, 0x80000000u},
        {0xFFFFFFFFu, 3, false, ~(1u << 3)},
        {0x5u, 4, true, 0x15u},
        {0x5u, 2, true, 0x5u},
        {0x5u, 1, false, 0x5u},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(testing::Message() << "bit " << Case.Bit << " on " << Case.On);
        TRecordingDiag Diag("Trace");
        Diag.SetFlags(Case.Before);
        Diag.SetFlag(Case.Bit, Case.On);
        EXPECT_EQ(Diag.Flags(), Case.After);
        // SetFlag only changes the mask; applying is left to switches and groups.
        EXPECT_TRUE(Diag.Applied.empty());
    }
}

TEST(TolvaDiag, SwitchSetsItsBitInItsOwner) {
    TTolvaDiag Diag("Trace");
    // DefaultFlags stays separate: switches change Flags only, which starts at 0 here.
    Diag.SetDefaultFlags(0x10);
    Diag.Micro(7).SetEnabled(true);
    Diag.Micro(9).SetEnabled(true);
    Diag.Micro(7).SetEnabled(false);
    EXPECT_EQ(Diag.Flags(), 1u << 9);
    EXPECT_EQ(Diag.DefaultFlags(), 0x10u);
}

TEST(TolvaMacroDiag, EmptyGroupDoesNothing) {
    TTolvaMacroDiag Macro;
    Macro.SetEnabled(true);
    EXPECT_EQ(Macro.Count(), 0);
    EXPECT_THROW(Macro.Items(0), EListError);
}

TEST(TolvaMacroDiag, AppliesTheTraceOnceForEachGroupedSwitch) {
    TRecordingDiag Diag("Trace");
    TRecordingDiag Other("Other");
    TTolvaMacroDiag Macro;
    EXPECT_EQ(Macro.Add(Diag.Micro(0)), 0);
    EXPECT_EQ(Macro.Add(Diag.Micro(1)), 1);
    EXPECT_EQ(Macro.Add(Other.Micro(4)), 2);
    EXPECT_EQ(Macro.Add(Diag.Micro(2)), 3);
    // Adding a switch already listed returns its first index and adds no entry, so Count stays 4.
    EXPECT_EQ(Macro.Add(Diag.Micro(1)), 1) << "a listed switch keeps its place";
    EXPECT_EQ(Macro.Count(), 4);
    EXPECT_EQ(&Macro.Items(2), &Other.Micro(4));

    Macro.SetEnabled(true);
    // Each switch applies its own trace right after setting its bit, so Diag's masks grow 0x1,
    // 0x3, 0x7 and Other is applied once.
    EXPECT_EQ(Diag.Applied, (std::vector<uint32_t>{0x1, 0x3, 0x7}));
    EXPECT_EQ(Other.Applied, (std::vector<uint32_t>{0x10}));

    Macro.SetEnabled(false);
    EXPECT_EQ(Diag.Flags(), 0u);
    // Disabling applies three more times, six in total.
    EXPECT_EQ(Diag.Applied.size(), 6u);

    Macro.Clear();
    EXPECT_EQ(Macro.Count(), 0);
}

} // namespace
} // namespace tessaline
