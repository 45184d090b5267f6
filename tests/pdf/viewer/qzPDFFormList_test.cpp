// The list of form-field wrappers owns them: an item deleted or extracted
// is freed at once, the others with the list.

#include "qzPDFFormList.h"

#include <gtest/gtest.h>

namespace {

// A wrapper that counts its own end.
class Counted : public TqzPDFFormField {
public:
    Counted(int* AFreed, uint32_t AObjNum) : TqzPDFFormField(nullptr, 1, AObjNum), FFreed(AFreed) {}
    ~Counted() override { ++*FFreed; }

private:
    int* FFreed;
};

}  // namespace

TEST(qzPDFFormList, ItemsAreFreedWhenTakenOut) {
    int freed = 0;
    {
        TqzPDFFormList list;
        for (uint32_t n = 1; n <= 4; ++n) EXPECT_EQ(list.Add(std::make_unique<Counted>(&freed, n)), int32_t(n - 1));
        EXPECT_EQ(list.Add(nullptr), -1);
        ASSERT_EQ(list.Count(), 4);
        TqzPDFFormField* second = list.GetItem(1);
        TqzPDFFormField* third = list.GetItem(2);

        list.Delete(1);
        EXPECT_EQ(freed, 1);
        EXPECT_EQ(list.Count(), 3);
        EXPECT_EQ(list.GetItem(1), third);

        EXPECT_TRUE(list.Extract(third));
        EXPECT_EQ(freed, 2);
        EXPECT_FALSE(list.Extract(second));  // gone already: nothing happens
        EXPECT_FALSE(list.Extract(nullptr));
        EXPECT_EQ(freed, 2);
        EXPECT_EQ(list.Count(), 2);

        list.Delete(7);  // outside: nothing
        list.Delete(-1);
        EXPECT_EQ(freed, 2);
        EXPECT_THROW(list.GetItem(2), std::out_of_range);
        EXPECT_THROW(list.GetItem(-1), std::out_of_range);
    }
    EXPECT_EQ(freed, 4);
}
