// Collections of setting items over the registry.
#include "platform/Exception.h"
#include "settings/UtlGlobalSettings.h"

#include "support/ExceptionMessage.h"

#include <gtest/gtest.h>

namespace tessaline {
namespace {

using test::MessageOf;

// Item type with an extra field, so a test can tell by dynamic_cast which factory built an item.
class TTaggedItem : public TGlobalSettingItem {
public:
    int Tag = 7;
};

TEST(GlobalSettingCollectionTest, ItemsShareTheRegistrySettings) {
    TGlobalSettingCollection A;
    TGlobalSettingCollection B;
    TGlobalSettingItem* InA = A.AddInteger("Shared", "Coll", 5);
    TGlobalSettingItem* InB = B.AddInteger("Shared", "Coll", 6);
    // Items in different collections with the same name and section share one registry setting, so
    // a value set through B is read through A.
    EXPECT_EQ(InA->Setting, InB->Setting);
    InB->Setting->SetInteger(9);
    EXPECT_EQ(A.GetInteger("Shared", "Coll"), 9);
    EXPECT_EQ(InA->GetName(), "Shared");
    EXPECT_EQ(InA->GetSection(), "Coll");
    // Adding a key the collection already holds returns the held item instead of a second one.
    EXPECT_EQ(A.AddInteger("Shared", "Coll", 4), InA) << "the existing item is reused";
    EXPECT_EQ(A.Count(), 1);
}

TEST(GlobalSettingCollectionTest, FindItemComparesLetterCaseUnlikeTheRegistry) {
    TGlobalSettingCollection Settings;
    TGlobalSettingItem* Item = Settings.AddInteger("MaxWindowsTraces", "Logging", 2000);
    EXPECT_EQ(Settings.FindItem("MaxWindowsTraces", "Logging", false), Item);
    // FindItem matches name and section with exact letter case, while the registry lookup ignores
    // it; passing true makes a miss throw.
    EXPECT_EQ(Settings.FindItem("maxwindowstraces", "logging", false), nullptr);
    EXPECT_NE(FindGlobalSetting("maxwindowstraces", "logging"), nullptr);
    EXPECT_EQ(MessageOf([&] { Settings.FindItem("maxwindowstraces", "logging", true); }),
              "Setting [maxwindowstraces][logging] was not found in the collection");
}

TEST(GlobalSettingCollectionTest, TypedLookUpsCheckTheType) {
    TGlobalSettingCollection Settings;
    Settings.AddBoolean("Flag", "Typed", true);
    Settings.AddString("Text", "Typed", "abc");
    EXPECT_TRUE(Settings.GetBoolean("Flag", "Typed"));
    EXPECT_EQ(Settings.GetString("Text", "Typed"), "abc");
    // Typed getters throw when the setting's type differs, naming both types.
    EXPECT_EQ(MessageOf([&] { Settings.GetInteger("Flag", "Typed"); }),
              "Collection setting [Flag][Typed] is not a Integer setting, but a Boolean setting");
    EXPECT_NE(Settings.FindTypedItem("Flag", "Typed", false, gstInteger), nullptr)
        << "without errors the item is returned whatever its type";
    EXPECT_EQ(MessageOf([&] { Settings.GetString("Missing", "Typed"); }),
              "Setting [Missing][Typed] was not found in the collection");
}

TEST(GlobalSettingCollectionTest, AFailedAddLeavesNoItem) {
    RegisterStringSetting("HeldAsString", "Coll", "x", false);
    TGlobalSettingCollection Settings;
    Settings.AddBoolean("Other", "Coll", false);
    // The registry refuses the type change, and the collection adds no item for the failed key.
    EXPECT_EQ(MessageOf([&] { Settings.AddInteger("HeldAsString", "Coll", 1); }),
              "Already created setting [HeldAsString | Coll] is not a Integer setting, but a "
              "String setting");
    EXPECT_EQ(Settings.Count(), 1);
    EXPECT_EQ(Settings.Items(0)->GetName(), "Other");

    // An item the collection already held stays when the same name is added
    // again with another type.
    TGlobalSettingItem* Held = Settings.AddString("HeldAsString", "Coll", "x");
    EXPECT_THROW(Settings.AddInteger("HeldAsString", "Coll", 1), Exception);
    EXPECT_EQ(Settings.Count(), 2);
    EXPECT_EQ(Settings.FindItem("HeldAsString", "Coll", false), Held);
}

TEST(GlobalSettingCollectionTest, InvalidItemsAndIndexesAreRefused) {
    TGlobalSettingCollection Settings([] { return std::make_unique<TTaggedItem>(); });
    // FindOrAdd builds the item with the collection's factory and binds no setting, so the item is
    // invalid and its name and section can't be read.
    TGlobalSettingItem* Empty = Settings.FindOrAdd("Unbound", "Coll");
    ASSERT_NE(dynamic_cast<TTaggedItem*>(Empty), nullptr) << "the collection's item class";
    EXPECT_FALSE(Empty->IsValid(false));
    EXPECT_EQ(MessageOf([&] { Empty->GetName(); }), "Attempting to access and invalid setting");
    EXPECT_EQ(MessageOf([&] { Empty->GetSection(); }), "Attempting to access and invalid setting");
    TGlobalSettingItem* Second = Settings.FindOrAdd("Unbound", "Coll");
    EXPECT_EQ(Second, Settings.Items(1)) << "invalid items are never found, so another is added";
    TGlobalSettingItem* Plain =
        Settings.FindOrAdd("Plain", "Coll", [] { return std::make_unique<TGlobalSettingItem>(); });
    EXPECT_EQ(dynamic_cast<TTaggedItem*>(Plain), nullptr) << "the given item class wins";
    // The answer depends on the list passed: Plain is held by the collection yet is not found in a
    // list without it.
    EXPECT_TRUE(Settings.ContainsItem(Plain, {Empty, Plain}));
    EXPECT_FALSE(Settings.ContainsItem(Plain, {Empty}));
    // Three items are held, so valid indexes are 0 to 2, and both 3 and -1 throw EListError.
    EXPECT_THROW(Settings.Items(3), EListError);
    EXPECT_THROW(Settings.Items(-1), EListError);
    // Deleting index 0 shifts the rest down: Plain moves from 2 to 1, and the item's own Index
    // follows.
    Settings.Delete(0);
    EXPECT_EQ(Settings.IndexOf(Plain), 1);
    EXPECT_EQ(Plain->Index(), 1);
}

} // namespace
} // namespace tessaline
