// Component base, page elements and the list that owns them, and the
// component's encryption settings.

#include "CryptComponentSettings.h"
#include "qzPDFClasses.h"

#include <gtest/gtest.h>

#include <QPointer>

namespace {

// The constructor writes FAbout and FVersion as fields because the public setters leave both texts
// alone, so SetAbout and SetVersion could not fill them in.
class BrandedComponent : public TqzPDFBaseComponent {
public:
    using TqzPDFBaseComponent::TqzPDFBaseComponent;
    BrandedComponent() {
        FAbout = "about text";
        FVersion = "5.0";
    }
};

// Counts how many elements were freed.
int gFreed = 0;
// Elements are handed over as unique_ptr to the base type, so the count rises on deletion only
// because the base destructor is virtual; override makes the compiler insist on that.
class CountedText : public TqzPDFTextElement {
public:
    ~CountedText() override { ++gFreed; }
};

std::unique_ptr<TqzPDFPageElement> counted(int line) {
    auto e = std::make_unique<CountedText>();
    e->FLineNum = line;
    return e;
}

}  // namespace

TEST(qzPDFClasses, AboutAndVersionCannotBeWritten) {
    BrandedComponent c;
    c.SetAbout("other");
    c.SetVersion("9.9");
    EXPECT_EQ(c.GetAbout(), "about text");
    EXPECT_EQ(c.GetVersion(), "5.0");
}

TEST(qzPDFClasses, ComponentIsFreedWithItsOwner) {
    auto* owner = new QObject;
    // QPointer turns null when Qt destroys its object, which a plain pointer would not show.
    QPointer<QObject> child = new BrandedComponent;
    child->setParent(owner);
    delete owner;
    EXPECT_TRUE(child.isNull());
}

TEST(qzPDFClasses, ElementsKnowTheirType) {
    TqzPDFTextElement text;
    TqzPDFImageElement image;
    EXPECT_EQ(text.GetElementType(), TqzPDFElementType::etText);
    EXPECT_EQ(image.GetElementType(), TqzPDFElementType::etImage);
    EXPECT_EQ(image.GetImage().GetSize(), 0);
    const std::string jpeg = "\xFF\xD8\xFF";
    image.GetImage().Write(std::span(reinterpret_cast<const uint8_t*>(jpeg.data()), jpeg.size()));
    EXPECT_EQ(image.GetImage().View(), jpeg);
}

TEST(qzPDFClasses, ListOwnsItsElements) {
    // The counter is shared by the whole program, so it starts from zero here and the counts below
    // do not depend on what ran before.
    gFreed = 0;
    {
        TqzPDFPageElementList list;
        for (int i = 0; i < 5; ++i) EXPECT_EQ(list.Add(counted(i)), static_cast<std::size_t>(i));
        ASSERT_EQ(list.Count(), 5u);

        list.Delete(1);  // frees it
        EXPECT_EQ(gFreed, 1);
        EXPECT_EQ(static_cast<TqzPDFTextElement*>(list.Items(1))->FLineNum, 2);

        // Extracting takes the element out; it is freed when the taker drops it.
        TqzPDFPageElement* third = list.Items(1);
        {
            auto taken = list.Extract(third);
            ASSERT_EQ(taken.get(), third);
            EXPECT_EQ(list.Count(), 3u);
            EXPECT_EQ(list.IndexOf(third), -1);
            EXPECT_EQ(gFreed, 1);
        }
        EXPECT_EQ(gFreed, 2);
        EXPECT_EQ(list.Extract(third), nullptr);  // no longer in the list

        EXPECT_THROW(list.Items(3), std::out_of_range);
        EXPECT_THROW(list.Delete(3), std::out_of_range);
        list.Clear();
        // Two were freed before, one by Delete and one by the dropped extract, and Clear frees the
        // remaining three: 2 + 3 = 5.
        EXPECT_EQ(gFreed, 5);
        list.Add(counted(9));
    }
    EXPECT_EQ(gFreed, 6);  // the list's destruction frees the rest
}

TEST(qzPDFClasses, ComponentEncryptionSettingsDefaults) {
    TqzPDFEncryptionSettings s;
    EXPECT_FALSE(s.GetEnabled());
    EXPECT_EQ(s.GetLevel(), qzCrypt::TqzPDFEncryptionLevel::el128bit);
    EXPECT_EQ(s.GetLevel(), TqzPDFEncryptionSettings::kDefaultLevel);
    EXPECT_TRUE(s.GetOwnerPassword().empty());
    EXPECT_TRUE(s.GetUserPassword().empty());
    EXPECT_TRUE(s.GetUserPermissions().Empty());
    s.SetLevel(qzCrypt::TqzPDFEncryptionLevel::el40bit);
    s.SetUserPermissions({TqzUserPermissionsType::AllowPrint, TqzUserPermissionsType::AllowCopy});
    s.SetOwnerPassword(u"\u0645\u0627\u0644\u06A9");
    EXPECT_EQ(s.GetLevel(), qzCrypt::TqzPDFEncryptionLevel::el40bit);
    // One bit per permission: these two take bits 0 and 2, which gives 1 + 4 = 5.
    EXPECT_EQ(s.GetUserPermissions().ToByte(), 0b101);
    // The size counts UTF-16 units, one for each of the four letters, not UTF-8 bytes.
    EXPECT_EQ(s.GetOwnerPassword().size(), 4u);
}
