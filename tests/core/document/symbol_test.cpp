/*
 * Pins down how interning turns text into ids: equal texts share one id, a new text grows the
 * interner by one, and an id without a text reads as empty. The interner is global to the process,
 * so the tests compare its size before and after a step instead of expecting fixed numbers. The
 * last test lets threads race for the same new text.
 */
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "core/document/symbol.h"

namespace kavrin_core::document::symbol {
namespace {

// Ids depend on what was interned before in this process, so these tests use
// texts of their own and compare ids with each other.
TEST(Symbol, SameTextSameIdWithoutGrowing) {
    Symbol a = Symbol::intern("sym-test-font");
    std::size_t before = Interner::global().size();
    Symbol b = Symbol::intern(std::string("sym-test-") + "font");
    EXPECT_EQ(a, b);
    EXPECT_EQ(Interner::global().size(), before);
    EXPECT_EQ(*a.name(), "sym-test-font");
    EXPECT_EQ(Symbol(std::string_view("sym-test-font")), a);
}

TEST(Symbol, NewTextsGetConsecutiveIdsAndCaseMatters) {
    Symbol a = Symbol::intern("sym-test-Arial");
    Symbol b = Symbol::intern("sym-test-arial");
    EXPECT_NE(a, b);
    // Holds because both texts are new to the process and nothing else interns between the two
    // calls.
    EXPECT_EQ(b.id(), a.id() + 1);
}

TEST(Symbol, EmptyTextAndUnknownIds) {
    Symbol empty = Symbol::intern("");
    EXPECT_EQ(*empty.name(), "");
    EXPECT_EQ(Symbol::intern(""), empty);
    Symbol unknown = Symbol::from_id(0xFFFFFFF0u);
    EXPECT_EQ(*unknown.name(), "");
    EXPECT_EQ(unknown.view(), "");
}

TEST(Symbol, DisplayAndDebugForms) {
    Symbol s = Symbol::intern("Times \"New\"\n");
    EXPECT_EQ(fmt::format("{}", s), "Times \"New\"\n");
    EXPECT_EQ(s.debug(), "\"Times \\\"New\\\"\\n\"");
}

TEST(Symbol, ThreadsInterningTheSameNewTextShareOneId) {
    for (int round = 0; round < 20; ++round) {
        std::string text = "sym-race-" + std::to_string(round);
        std::size_t before = Interner::global().size();
        std::vector<std::uint32_t> ids(8);
        // Keeps the threads spinning until all eight exist, so that their first lookups overlap;
        // each thread writes its own slot of ids, which needs no lock.
        std::atomic<bool> go{false};
        std::vector<std::thread> threads;
        for (std::size_t t = 0; t < ids.size(); ++t)
            threads.emplace_back([&, t] {
                while (!go.load()) std::this_thread::yield();
                ids[t] = Symbol::intern(text).id();
            });
        go = true;
        for (auto& th : threads) th.join();
        for (std::uint32_t id : ids) EXPECT_EQ(id, ids[0]);
        EXPECT_EQ(Interner::global().size(), before + 1);
    }
}

}  // namespace
}  // namespace kavrin_core::document::symbol
