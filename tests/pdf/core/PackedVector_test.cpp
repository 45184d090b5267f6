// The element array of container stores: room given by the owner first,
// the heap once it grows past it, elements destroyed exactly once.
#include "PackedVector.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Counts live instances, so a leak or a double destruction shows.
struct Tracked {
    explicit Tracked(int AValue, int* ALive) : value(AValue), live(ALive) { ++*live; }
    // A moved-from object still counts as live until its own destructor runs, so moving elements
    // to new storage balances only if the old ones are destroyed too.
    Tracked(Tracked&& AOther) noexcept : value(AOther.value), live(AOther.live) { ++*live; }
    // Assignment starts and ends no lifetime, so the count stays as it is; only the value moves.
    Tracked& operator=(Tracked&& AOther) noexcept {
        value = AOther.value;
        return *this;
    }
    ~Tracked() { --*live; }
    int value;
    int* live;
};

std::vector<int> values(TqzPackedVector<Tracked>& AVector) {
    std::vector<int> out;
    for (auto& t : AVector) out.push_back(t.value);
    return out;
}

TEST(PackedVector, GivenRoomThenHeapKeepsOrderAndLifetimes) {
    struct Case {
        uint32_t room;
        int count;
    } cases[] = {{0, 0}, {0, 5}, {3, 3}, {3, 4}, {4, 17}, {1, 1}};
    for (const auto& c : cases) {
        int live = 0;
        // Raw bytes with the alignment of Tracked, so no element exists until the vector builds
        // one. Eight slots cover the largest room in the cases, 4. The room and the counter are
        // declared outside the inner block because the vector's destructor still uses them.
        alignas(Tracked) unsigned char room[8 * sizeof(Tracked)];
        {
            TqzPackedVector<Tracked> v(reinterpret_cast<Tracked*>(room), c.room);
            std::vector<int> expected;
            for (int i = 0; i < c.count; ++i) {
                v.emplace_back(i, &live);
                expected.push_back(i);
            }
            EXPECT_EQ(values(v), expected);
            EXPECT_EQ(live, c.count);
            EXPECT_GE(v.capacity(), v.size());
            // Insert at the front, in the middle and at the end, then erase.
            v.insert(v.begin(), Tracked(-1, &live));
            expected.insert(expected.begin(), -1);
            // The middle is taken after the front insert, in both containers. With count 5 there
            // are 6 elements and -2 goes to index 3; with count 0 it goes to index 0, ahead of -1.
            v.insert(v.begin() + v.size() / 2, Tracked(-2, &live));
            expected.insert(expected.begin() + static_cast<long>(expected.size() / 2), -2);
            v.insert(v.end(), Tracked(-3, &live));
            expected.push_back(-3);
            EXPECT_EQ(values(v), expected);
            v.erase(v.begin() + 1);
            expected.erase(expected.begin() + 1);
            v.erase(v.end() - 1);
            expected.pop_back();
            EXPECT_EQ(values(v), expected);
            // The temporaries handed to insert are gone by now, so only the elements count: three
            // inserted and two erased leave c.count + 1.
            EXPECT_EQ(live, static_cast<int>(expected.size()));
            v.reserve(100);
            EXPECT_EQ(values(v), expected);
        }
        EXPECT_EQ(live, 0) << c.room << " " << c.count;
    }
}

TEST(PackedVector, OwningPointersAreFreedOnce) {
    auto counter = std::make_shared<int>(0);
    {
        // With no room at all, the first push_back already has to take the heap.
        TqzPackedVector<std::shared_ptr<int>> v(nullptr, 0);
        for (int i = 0; i < 10; ++i) v.push_back(std::shared_ptr<int>(counter));
        EXPECT_EQ(counter.use_count(), 11);
        v.clear();
        EXPECT_EQ(counter.use_count(), 1);
        // Shows that a cleared vector can be filled again, and leaves one element for the
        // destructor to release.
        v.push_back(std::shared_ptr<int>(counter));
    }
    EXPECT_EQ(counter.use_count(), 1);
}

}  // namespace
