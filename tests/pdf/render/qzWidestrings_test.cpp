// The wide-string list: forgiving indexes, objects freed exactly when their
// entry goes, case-blind look-up of ASCII letters, sorting, and the bytes it
// saves.

#include "PlatformStream.h"
#include "TestSupport.h"
#include "qzWidestrings.h"

#include <gtest/gtest.h>

using namespace orivant::test;

namespace {

// Counts live instances through a counter the test owns, so a test can see exactly when a list
// destroys an object. The tests push lists through out-of-range indexes, owned and borrowed
// objects, searches, sorts and saving, and check whole contents through All, which joins the
// entries. The counter must outlive the objects, because the destructor still writes through the
// reference.
class Counted : public TqzObject {
public:
    explicit Counted(int& Alive) : alive(Alive) { ++alive; }
    ~Counted() override { --alive; }
    int& alive;
};

// Ends each entry with a bar so that blank entries stay visible: three blanks give "|||", while an
// empty list gives an empty string.
std::u16string All(const TqzWideStringList& L) {
    std::u16string s;
    for (int32_t i = 0; i < L.GetCount(); ++i) s += L.Get(i) + u"|";
    return s;
}

TEST(WideStringList, IndexesOutsideTheListAreForgiven) {
    TqzWideStringList l;
    // Inserting past the end pads with blanks: index 5 in an empty list gives five blanks and then
    // x, six entries in all.
    l.Insert(5, u"x");
    EXPECT_EQ(l.GetCount(), 6);
    EXPECT_EQ(l.Get(5), u"x");
    EXPECT_EQ(l.Get(0), u"");
    l.Insert(-1, u"no");
    l.Insert(0, u"first");
    EXPECT_EQ(All(l), u"first||||||x|");
    // Put at exactly the count appends, taking 7 entries to 8; one place further, or a negative
    // index, changes nothing.
    l.Put(l.GetCount(), u"appended");
    l.Put(l.GetCount() + 1, u"ignored");
    l.Put(-1, u"ignored");
    EXPECT_EQ(l.GetCount(), 8);
    EXPECT_EQ(l.Get(7), u"appended");
    EXPECT_EQ(l.Get(8), u"");
    EXPECT_EQ(l.Get(-1), u"");
    EXPECT_EQ(l.qzGetObject(99), nullptr);
    EXPECT_EQ(l.Delete(99), u"");
    EXPECT_EQ(l.Delete(0), u"");
    EXPECT_EQ(l.Get(0), u"");
    EXPECT_EQ(l.GetCount(), 7);
    l.Swap(0, 99);
    l.Swap(5, 6);
    EXPECT_EQ(l.Get(5), u"appended");
    EXPECT_EQ(l.Get(6), u"x");
}

TEST(WideStringList, DeleteKeepsOrderAndFreesOwnedObjects) {
    int alive = 0;
    {
        TqzWideStringList l(true);
        l.AddObject(u"a", std::make_unique<Counted>(alive));
        l.AddObject(u"b", std::make_unique<Counted>(alive));
        Counted mine(alive);
        // Ownership is settled per entry: a unique_ptr hands the object over, a raw pointer only
        // lends it, even in a list built with true.
        l.AddObject(u"c", &mine);  // stays the caller's
        EXPECT_EQ(alive, 3);
        l.Delete(0);
        EXPECT_EQ(alive, 2);
        EXPECT_EQ(All(l), u"b|c|");
        EXPECT_EQ(l.qzGetObject(1), &mine);
        // Replacing an object frees the one it owned; putting the same again frees nothing.
        TqzObject* b = l.qzGetObject(0);
        // The new object is built while the old one still lives, so the two addresses must differ;
        // the count touches 3 and returns to 2.
        l.qzPutObject(0, std::make_unique<Counted>(alive));
        EXPECT_NE(l.qzGetObject(0), b);
        EXPECT_EQ(alive, 2);
        l.qzPutObject(0, l.qzGetObject(0));
        EXPECT_EQ(alive, 2);
        l.qzPutObject(l.GetCount(), std::make_unique<Counted>(alive));
        EXPECT_EQ(l.GetCount(), 3);
        EXPECT_EQ(l.Get(2), u"");
        EXPECT_EQ(alive, 3);
        l.Clear();
        EXPECT_EQ(alive, 1);  // only mine
        l.AddObject(u"d", std::make_unique<Counted>(alive));
        EXPECT_EQ(alive, 2);
    }
    EXPECT_EQ(alive, 0);
}

TEST(WideStringList, LookUpAndSort) {
    TqzWideStringList l(false);
    for (const char16_t* s : {u"delta", u"ABC", u"alpha", u"Zulu", u"alpha", u"b\u00C9"}) l.Add(s);
    EXPECT_EQ(l.IndexOf(u"abc"), -1);
    EXPECT_EQ(l.IndexOfIgnoreCase(u"abc"), 1);
    EXPECT_EQ(l.IndexOf(u"alpha"), 2);
    EXPECT_EQ(l.IndexOfIgnoreCase(u"B\u00E9"), -1) << "only ASCII letters ignore case";
    // Comparing code units puts capitals before small letters, so Zulu comes ahead of alpha.
    l.CustomSort([](TqzWideStringList& L, int32_t A, int32_t B) { return L.Get(A).compare(L.Get(B)); });
    EXPECT_EQ(All(l), u"ABC|Zulu|alpha|alpha|b\u00C9|delta|");
    // A compare function that makes no sense still leaves every entry in the list.
    int calls = 0;
    // The results cycle through 0, 1 and -1 whatever the entries are, so no order is expected,
    // only that nothing is lost.
    l.CustomSort([&](TqzWideStringList&, int32_t, int32_t) { return (++calls % 3) - 1; });
    EXPECT_EQ(l.GetCount(), 6);
    EXPECT_NE(l.IndexOf(u"Zulu"), -1);
}

TEST(WideStringList, SavesUtf16LinesAndAnsiLines) {
    TqzWideStringList l;
    l.Add(u"a");
    l.Add(u"b");
    TqzPlatformMemoryStream out;
    l.SaveToStream(out);
    // The length is given because the literal holds zero bytes: two lines of three UTF-16 units,
    // two bytes each, make 12, with no byte order mark.
    EXPECT_EQ(out.View(), std::string_view("a\0\r\0\n\0b\0\r\0\n\0", 12));
    TempDir dir;
    ASSERT_TRUE(l.SaveToFile(dir / "lines.txt"));
    EXPECT_EQ(readFile(dir / "lines.txt"), std::string(out.View()));

    TqzWideStringList a;
    a.Add(u"caf\u00E9 \u20AC \u4E2D");
    TqzPlatformMemoryStream ansi;
    a.SaveToStreamA(ansi);
    // One byte per character as in Windows-1252: the euro sign becomes 80 hex, and the Chinese
    // character, which has no place there, becomes a question mark.
    EXPECT_EQ(ansi.View(), "caf\xE9 \x80 ?\r\n");
}

}  // namespace
