// Dictionary keys: well-known names shared from one table, any other key
// owning its bytes; both read back exactly and copy independently.
#include "PDDictionary.h"
#include "PDInteger.h"
#include "PDKey.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(PDKey, ReadsBackEveryKeyAndSharesOnlyWellKnownNames) {
    const std::string longKey(300, 'k');
    struct Case {
        std::string text;
        bool shared;
    } cases[] = {
        {"Type", true},        {"MediaBox", true},  {"Resources", true},      {"Parent", true},
        {"", true},            {"type", false},     {"MediaBox2", false},     {"F29", false},
        {"A B", false},        {longKey, false},    {std::string("K\0y", 3), false},
        {"\xE9\xFF", false},   {"Identity-H", true}, {"XRefStm", true},
    };
    for (const auto& c : cases) {
        TqzPDKey key(c.text);
        EXPECT_EQ(key.View(), c.text);
        EXPECT_EQ(key.Str(), c.text);
        EXPECT_EQ(key.IsShared(), c.shared) << c.text;
        EXPECT_EQ(FindWellKnownName(c.text) != nullptr, c.shared && !c.text.empty()) << c.text;
        // Copies and moves keep the bytes; the source of a move is empty.
        TqzPDKey copy(key);
        TqzPDKey assigned;
        assigned = copy;
        EXPECT_EQ(assigned.View(), c.text);
        TqzPDKey moved(std::move(copy));
        EXPECT_EQ(moved.View(), c.text);
        EXPECT_EQ(copy.View(), "");
        moved = TqzPDKey("Other");
        EXPECT_EQ(moved.View(), "Other");
        EXPECT_EQ(key.View(), c.text);
        assigned = assigned;
        EXPECT_EQ(assigned.View(), c.text);
    }
    // One shared copy for every key spelling a well-known name.
    EXPECT_EQ(FindWellKnownName("Kids"), FindWellKnownName(std::string("Kids")));
}

TEST(PDKey, DictionariesKeepOrderAndLookupsAcrossBothKindsOfKey) {
    TqzPDDictionary d;
    const char* keys[] = {"Type", "Zeta", "MediaBox", "\xE9t\xE9", "Alpha", "Kids", "Type"};
    int v = 0;
    for (const char* k : keys) d.Add(k, std::make_unique<TqzPDInteger>(v++));
    ASSERT_EQ(d.GetLength(), 7);
    EXPECT_EQ(d.GetKey(3), "\xE9t\xE9");  // insertion order before the first lookup
    EXPECT_EQ(static_cast<TqzPDInteger*>(d.LookUp("Type"))->GetValue(), 6);
    // Sorted by bytes from then on, shared and owned keys alike.
    std::string previous;
    for (int i = 0; i < d.GetLength(); ++i) {
        EXPECT_LE(previous, d.GetKey(i));
        previous = d.GetKey(i);
    }
    EXPECT_EQ(static_cast<TqzPDInteger*>(d.LookUp("\xE9t\xE9"))->GetValue(), 3);
    d.SetKey(0, "Renamed");
    EXPECT_EQ(d.LookUp("Alpha"), nullptr);
    EXPECT_EQ(static_cast<TqzPDInteger*>(d.LookUp("Renamed"))->GetValue(), 4);
    auto clone = d.Clone();
    auto* c = static_cast<TqzPDDictionary*>(clone.get());
    d.Remove("Renamed");
    EXPECT_EQ(static_cast<TqzPDInteger*>(c->LookUp("Renamed"))->GetValue(), 4);
    EXPECT_EQ(c->GetLength(), 7);
}

}  // namespace
