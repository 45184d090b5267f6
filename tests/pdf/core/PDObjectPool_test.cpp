// The object pool: blocks of every size keep their bytes apart, freed blocks
// are reused, and blocks cross threads (allocated on one, freed on another,
// threads ending while others go on) without loss or corruption.
#include "PDArray.h"
#include "PDDictionary.h"
#include "PDInteger.h"
#include "PDName.h"
#include "PDObjectPool.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

namespace {

struct Block {
    unsigned char* data;
    size_t size;
    unsigned char mark;
};

Block fill(size_t ASize, unsigned char AMark) {
    auto* p = static_cast<unsigned char*>(TqzPDObjectPool::Allocate(ASize));
    std::memset(p, AMark, ASize);
    return {p, ASize, AMark};
}

bool intact(const Block& ABlock) {
    for (size_t i = 0; i < ABlock.size; ++i)
        if (ABlock.data[i] != ABlock.mark) return false;
    return true;
}

TEST(PDObjectPool, BlocksOfEverySizeStayApartAndAreReused) {
    std::vector<Block> blocks;
    for (int round = 0; round < 40; ++round)
        for (size_t size = 1; size <= TqzPDObjectPool::kMaxPooled + 40; ++size) {
            Block b = fill(size, static_cast<unsigned char>(size * 7 + round));
            EXPECT_EQ(reinterpret_cast<uintptr_t>(b.data) % 8, 0u) << size;
            blocks.push_back(b);
        }
    for (const Block& b : blocks) ASSERT_TRUE(intact(b)) << b.size;
    // Every other block freed, then as many taken again: the survivors
    // keep their bytes.
    std::vector<Block> kept;
    for (size_t i = 0; i < blocks.size(); ++i) {
        if (i % 2) TqzPDObjectPool::Free(blocks[i].data, blocks[i].size);
        else kept.push_back(blocks[i]);
    }
    for (size_t i = 0; i < blocks.size() / 2; ++i) kept.push_back(fill(blocks[i].size, 0xA5));
    for (const Block& b : kept) ASSERT_TRUE(intact(b)) << b.size;
    for (const Block& b : kept) TqzPDObjectPool::Free(b.data, b.size);
    // A freed block is the next one of its size (sizes rounded to 8 bytes),
    // where the pool is in use; either way each block is freed once.
    void* p = TqzPDObjectPool::Allocate(20);
    TqzPDObjectPool::Free(p, 20);
    void* again = TqzPDObjectPool::Allocate(24);
    if (TqzPDObjectPool::kReusesBlocks) {
        EXPECT_EQ(again, p);
    }
    TqzPDObjectPool::Free(again, 24);
    TqzPDObjectPool::Free(nullptr, 16);  // nothing to do
}

TEST(PDObjectPool, ObjectsCrossThreadsAndOutliveTheThreadThatMadeThem) {
    // Objects built on short-lived threads, checked and freed on others.
    std::vector<std::unique_ptr<TqzPDDictionary>> made(8);
    std::vector<std::thread> makers;
    for (size_t t = 0; t < made.size(); ++t)
        makers.emplace_back([&made, t] {
            auto d = std::make_unique<TqzPDDictionary>();
            for (int i = 0; i < 2000; ++i) {
                auto a = std::make_unique<TqzPDArray>();
                a->Add(std::make_unique<TqzPDInteger>(i));
                a->Add(std::make_unique<TqzPDName>(i % 2 ? "Page" : "Own" + std::to_string(t)));
                d->Add("K" + std::to_string(i), std::move(a));
            }
            made[t] = std::move(d);
        });
    for (auto& m : makers) m.join();
    std::vector<std::thread> checkers;
    std::vector<int> bad(made.size(), 0);
    for (size_t t = 0; t < made.size(); ++t)
        checkers.emplace_back([&made, &bad, t] {
            for (int i = 0; i < 2000; ++i) {
                auto* a = dynamic_cast<TqzPDArray*>(made[t]->LookUp("K" + std::to_string(i)));
                auto* n = a ? dynamic_cast<TqzPDInteger*>(a->Get(0)) : nullptr;
                auto* s = a ? dynamic_cast<TqzPDName*>(a->Get(1)) : nullptr;
                if (!n || n->GetValue() != i || !s ||
                    s->GetValue() != (i % 2 ? std::string("Page") : "Own" + std::to_string(t)))
                    ++bad[t];
            }
            made[t].reset();  // freed on a thread other than the maker
        });
    for (auto& c : checkers) c.join();
    for (size_t t = 0; t < bad.size(); ++t) EXPECT_EQ(bad[t], 0) << t;

    // Threads allocating and freeing at the same time, some handing
    // blocks to each other through the shared lists.
    std::vector<std::thread> workers;
    std::vector<int> broken(4, 0);
    for (int w = 0; w < 4; ++w)
        workers.emplace_back([&broken, w] {
            std::vector<Block> live;
            for (int i = 0; i < 30000; ++i) {
                live.push_back(fill(8 + (i * 13 + w) % 150, static_cast<unsigned char>(i + w)));
                if (live.size() > 500) {
                    for (size_t k = 0; k < live.size(); k += 2) {
                        if (!intact(live[k])) ++broken[w];
                        TqzPDObjectPool::Free(live[k].data, live[k].size);
                    }
                    std::vector<Block> rest;
                    for (size_t k = 1; k < live.size(); k += 2) rest.push_back(live[k]);
                    live.swap(rest);
                }
            }
            for (const Block& b : live) {
                if (!intact(b)) ++broken[w];
                TqzPDObjectPool::Free(b.data, b.size);
            }
        });
    for (auto& w : workers) w.join();
    for (int w = 0; w < 4; ++w) EXPECT_EQ(broken[w], 0) << w;
}

}  // namespace
