// The play thread's event queue and the play-event ring: what survives an
// overflow, and how bursts of one kind collapse into the latest.

#include "FFEventQueue.h"

#include <gtest/gtest.h>

#include <vector>

namespace orivant::media::test {
namespace {

// Fills the play thread's queue and the play-event ring from a single thread, empties them again
// and compares what comes out with what went in. Each pushed item carries a number, so the drained
// list shows both which items survived and in what order. The two Drain overloads do the emptying:
// the one for TEventQueue stops when Popup returns false, the one for the ring at a peNone entry.
// Draining consumes the contents, so counts are checked before it and the wait event after it.
std::vector<int> Drain(TEventQueue& q) {
    std::vector<int> kinds;
    TPlayThreadEvent e;
    while (q.Popup(e)) kinds.push_back(e.Data1);
    return kinds;
}

TEST(EventQueue, FullQueueKeepsTheNewest127) {
    TEventQueue q;
    // The third field is Data1, the one Drain collects, so the events are numbered 0 to 127, one
    // more than the queue holds.
    for (int i = 0; i < 128; ++i) q.Push({FF_REFRESH_EVENT, 0, i, 0, nullptr});
    EXPECT_EQ(q.Count(), 127);
    const auto got = Drain(q);
    ASSERT_EQ(got.size(), 127u);
    EXPECT_EQ(got.front(), 1);  // event 0 was dropped
    EXPECT_EQ(got.back(), 127);
    EXPECT_FALSE(q.Event().WaitFor(0)) << "an empty queue is not signalled";
}

TEST(EventQueue, EventTellsWhetherSomethingMayBeQueued) {
    TEventQueue q;
    EXPECT_FALSE(q.Event().WaitFor(0));
    q.Push({FF_QUIT_EVENT, 0, 0, 0, nullptr});
    EXPECT_TRUE(q.Event().WaitFor(0));
    TPlayThreadEvent e;
    ASSERT_TRUE(q.Popup(e));
    EXPECT_EQ(e.Kind, FF_QUIT_EVENT);
    EXPECT_FALSE(q.Popup(e));
    q.Reset();
    EXPECT_EQ(q.Count(), 0);
}

TEST(EventQueue, GetTakesTheFirstOfAKindAndKeepsTheOrderOfTheRest) {
    struct Case {
        std::vector<std::uint32_t> kinds;
        std::uint32_t wanted;
        bool found;
        // In the first case the events carry 0, 1 and 2; taking the quit event, number 1, leaves
        // {0, 2}.
        std::vector<int> rest;  // Data1 of what stays, in order
    };
    // The wanted kind sits in the middle, at the front, at the end and nowhere; in the last case
    // Get must leave the queue as it was.
    const std::vector<Case> cases = {
        {{FF_REFRESH_EVENT, FF_QUIT_EVENT, FF_REFRESH_EVENT}, FF_QUIT_EVENT, true, {0, 2}},
        {{FF_QUIT_EVENT, FF_REFRESH_EVENT}, FF_QUIT_EVENT, true, {1}},
        {{FF_REFRESH_EVENT, FF_QUIT_EVENT}, FF_QUIT_EVENT, true, {0}},
        {{FF_REFRESH_EVENT}, FF_QUIT_EVENT, false, {0}},
    };
    for (const Case& c : cases) {
        TEventQueue q;
        // Start near the end of the ring, so that moving the rest wraps.
        for (int i = 0; i < 126; ++i) q.Push({FF_ALLOC_EVENT, 0, -1, 0, nullptr});
        TPlayThreadEvent e;
        // The fillers must all be gone before the case starts; one left behind would show up as -1
        // in the drained list.
        while (q.Popup(e)) {
        }
        for (std::size_t i = 0; i < c.kinds.size(); ++i) q.Push({c.kinds[i], 0, static_cast<int>(i), 0, nullptr});
        EXPECT_EQ(q.Get(e, c.wanted), c.found);
        EXPECT_EQ(Drain(q), c.rest);
    }
}

std::vector<TPlayEventEntry> Drain(TPlayEventRing& ring) {
    std::vector<TPlayEventEntry> out;
    for (TPlayEventEntry e = ring.Pop(); e.Kind != peNone; e = ring.Pop()) out.push_back(e);
    return out;
}

// Only neighbours collapse: position 2 replaces position 1, but the state in between keeps
// position 3 from replacing position 2.
TEST(PlayEventRing, BurstsOfOneKindCollapseIntoTheLatest) {
    struct Case {
        const char* name;
        std::vector<TPlayEventEntry> pushed;
        std::vector<TPlayEventEntry> delivered;
    };
    const std::vector<Case> cases = {
        {"positions around a state",
         {{pePosition, 1}, {pePosition, 2}, {peState, 1}, {pePosition, 3}},
         {{pePosition, 2}, {peState, 1}, {pePosition, 3}}},
        {"states collapse too", {{peState, 0}, {peState, 1}, {peState, 4}}, {{peState, 4}}},
        {"alternating kinds all stay",
         {{pePosition, 1}, {peState, 0}, {pePosition, 2}, {peQuit, 0}},
         {{pePosition, 1}, {peState, 0}, {pePosition, 2}, {peQuit, 0}}},
    };
    for (const Case& c : cases) {
        TPlayEventRing ring;
        for (const auto& e : c.pushed) ring.Push(e);
        const auto got = Drain(ring);
        // This has to stop the test on a mismatch, because the loop below indexes both lists by
        // the size of got.
        ASSERT_EQ(got.size(), c.delivered.size()) << c.name;
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].Kind, c.delivered[i].Kind) << c.name << " #" << i;
            EXPECT_EQ(got[i].Value, c.delivered[i].Value) << c.name << " #" << i;
        }
    }
}

TEST(PlayEventRing, OverflowLosesTheOldest) {
    TPlayEventRing ring;
    // The kinds alternate so that nothing collapses. Of the twelve entries 0 to 11, the first
    // three are lost and 3 to 11 remain.
    for (int i = 0; i < 12; ++i) ring.Push({i % 2 ? peState : pePosition, i});
    const auto got = Drain(ring);
    ASSERT_EQ(got.size(), 9u);  // ten slots hold nine entries
    EXPECT_EQ(got.front().Value, 3);
    EXPECT_EQ(got.back().Value, 11);
    EXPECT_FALSE(ring.Event().WaitFor(0));
}

}  // namespace
}  // namespace orivant::media::test
