/*
 * Tests a port's switching through a recording port whose Calls list shows, in order, each kind
 * turned on or off and each start or stop. Kinds set while the port is disabled are only stored.
 * Enabling applies them in kind order and then starts, and disabling undoes them and stops. A kind
 * the source refuses is skipped when enabling, but it ends a change of kinds on an enabled port.
 * The last tests cover the idle flag the monitor counts and the one-byte form of a kind set.
 */
#include "PortTestSupport.h"
#include "core/PortMonitorBase.h"

#include <gtest/gtest.h>

using namespace tessaline;
using tessaline::test::TRecordingPort;
using Calls = std::vector<std::string>;

namespace {

TEST(PortItem, EnablingAppliesTheRequestedKindsInOrderThenStarts) {
    TRecordingPort Port;
    Port.SetMessageKinds({pmkConversation, pmkApplication});
    EXPECT_TRUE(Port.Calls.empty()) << "a disabled port only records its kinds";
    Port.LastDisplayText = "old";
    Port.SetEnabled(true);
    // Application comes before Conversation although they were requested the other way round, so
    // the order follows the kinds, not the request.
    EXPECT_EQ(Port.Calls, (Calls{"on Appl", "on Conv", "Started"}));
    EXPECT_TRUE(Port.GetEnabled());
    // Enabling cleared the last display text that was set before.
    EXPECT_EQ(Port.LastDisplayText, "");

    Port.Calls.clear();
    Port.SetEnabled(true);
    // Enabling a port that is already enabled makes no calls.
    EXPECT_TRUE(Port.Calls.empty());
    Port.SetEnabled(false);
    EXPECT_EQ(Port.Calls, (Calls{"off Appl", "off Conv", "Stopped"}));
    EXPECT_FALSE(Port.GetEnabled());
}

TEST(PortItem, AKindTheSourceRefusesIsSkippedWhenEnabling) {
    TRecordingPort Port;
    Port.FailKind = pmkApplication;
    Port.SetMessageKinds({pmkApplication, pmkDisplay});
    Port.SetEnabled(true);
    // The refused kind is still tried and listed, and the port still starts.
    EXPECT_EQ(Port.Calls, (Calls{"on Appl", "on Disp", "Started"}));
    EXPECT_TRUE(Port.GetEnabled());
}

TEST(PortItem, ChangingKindsAppliesOnlyTheDifferenceAndStopsAtTheFirstFailure) {
    TRecordingPort Port;
    Port.SetMessageKinds({pmkApplication});
    Port.SetEnabled(true);
    Port.Calls.clear();
    Port.SetMessageKinds({pmkDisplay, pmkCall});
    // Only the difference is applied: Application is no longer wanted and goes off, while Display
    // and Call go on.
    EXPECT_EQ(Port.Calls, (Calls{"off Appl", "on Disp", "on Call"}));

    Port.Calls.clear();
    Port.FailKind = pmkApplication;
    Port.SetMessageKinds({pmkApplication, pmkConversation});
    EXPECT_EQ(Port.Calls, (Calls{"on Appl"})) << "the walk ends at the refused kind";
    // The stored kinds are the requested ones, even though only the first was tried.
    EXPECT_EQ(Port.GetMessageKinds(), (TPortMessageKinds{pmkApplication, pmkConversation}));
}

TEST(PortItem, FailingStartOrStopLeavesThePortDisabled) {
    TRecordingPort Port;
    Port.FailStarted = true;
    // A throwing start leaves the port disabled, and so does a throwing stop below.
    EXPECT_THROW(Port.SetEnabled(true), Exception);
    EXPECT_FALSE(Port.GetEnabled());

    Port.FailStarted = false;
    Port.SetEnabled(true);
    Port.FailStopped = true;
    EXPECT_THROW(Port.SetEnabled(false), Exception);
    EXPECT_FALSE(Port.GetEnabled());
}

TEST(PortItem, IdleFollowsAnyOfTheLastTextsWhenAKindChanges) {
    TCustomPortMonitor Monitor;
    auto* Port = static_cast<TRecordingPort*>(Monitor.AddPort(std::make_unique<TRecordingPort>()));
    Port->LastDisplayText = "Idle";
    Port->SetMessageKind(pmkApplication, true);
    EXPECT_TRUE(Port->GetIdle());
    // The monitor's idle count follows the port's idle flag.
    EXPECT_EQ(Monitor.GetIdleCount(), 1);
    Port->SetIdle(true);
    EXPECT_EQ(Monitor.GetIdleCount(), 1) << "setting the same value changes nothing";

    Port->LastDisplayText = "Busy";
    Port->SetMessageKind(pmkApplication, false);
    EXPECT_FALSE(Port->GetIdle());
    EXPECT_EQ(Monitor.GetIdleCount(), 0);
}

TEST(PortItem, MessageKindsFitInOneByteBitNForKindN) {
    TPortMessageKinds Kinds{pmkDisplay, pmkCall};
    // Display and Call give 0x0A, bits 1 and 3. After Call is taken out and Application put in,
    // 0x03 shows Application at bit 0 and Display at bit 1.
    EXPECT_EQ(Kinds.ToByte(), 0x0A);
    Kinds.Exclude(pmkCall);
    Kinds.Include(pmkApplication);
    EXPECT_EQ(Kinds.ToByte(), 0x03);
    EXPECT_TRUE(TPortMessageKinds::FromByte(0x0F).Contains(pmkCall));
    EXPECT_STREQ(PortMessageKindShortName(pmkConversation), "Conv");
}

} // namespace
