// computeExchangeOrder against the exchange procedure itself, run literally,
// over random and structured rank arrays with many ties.
#include "scan/exchange_order.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

using Ranks = std::vector<std::uint32_t>;

// The procedure as the table sorts run it: quadratic, the reference.
std::vector<std::uint32_t> exchangeOrderLiterally(const Ranks& rank) {
    std::vector<std::uint32_t> order(rank.size());
    for (std::uint32_t i = 0; i < order.size(); ++i) order[i] = i;
    for (std::size_t i = 0; i < order.size(); ++i) {
        for (std::size_t j = i + 1; j < order.size(); ++j) {
            if (rank[order[j]] < rank[order[i]]) std::swap(order[i], order[j]);
        }
    }
    return order;
}

std::vector<std::uint32_t> exchangeOrderFast(const Ranks& rank) {
    std::vector<std::uint32_t> order(rank.size(), ~0u);
    computeExchangeOrder(rank.data(), static_cast<std::uint32_t>(rank.size()), order.data());
    return order;
}

std::string describe(const Ranks& rank) {
    std::string text = "ranks:";
    for (std::uint32_t r : rank) text.append(" ").append(std::to_string(r));
    return text;
}

// Checks one input; returns false (after reporting it) on a mismatch so that a
// loop can stop at the first failing input.
bool matchesProcedure(const Ranks& rank) {
    const std::vector<std::uint32_t> expected = exchangeOrderLiterally(rank);
    const std::vector<std::uint32_t> got = exchangeOrderFast(rank);
    EXPECT_EQ(expected, got) << describe(rank);
    return expected == got;
}

TEST(ExchangeOrder, RandomSmallArraysWithFewRanks) {
    std::mt19937 random(20240917);
    for (int round = 0; round < 40000; ++round) {
        const std::uint32_t n = random() % 41;
        const std::uint32_t distinct = 1 + random() % 6;
        Ranks rank(n);
        for (std::uint32_t& r : rank) r = n == 0 ? 0 : random() % std::min(distinct, n);
        if (!matchesProcedure(rank)) return;
    }
}

TEST(ExchangeOrder, RandomSmallArraysWithSparseRanks) {
    // Ranks spread below n with gaps, as a caller with sparse ranks gives them.
    std::mt19937 random(7);
    for (int round = 0; round < 10000; ++round) {
        const std::uint32_t n = 1 + random() % 40;
        Ranks rank(n);
        for (std::uint32_t& r : rank) r = (random() % 4) * (n / 4);
        if (!matchesProcedure(rank)) return;
    }
}

// Structured shapes for every n up to 40.
struct Shape {
    const char* name;
    std::uint32_t (*rankAt)(std::uint32_t index, std::uint32_t n);
};

const Shape kShapes[] = {
    {"all equal", [](std::uint32_t, std::uint32_t) { return 0u; }},
    {"ascending", [](std::uint32_t i, std::uint32_t) { return i; }},
    {"descending", [](std::uint32_t i, std::uint32_t n) { return n - 1 - i; }},
    {"ascending in pairs", [](std::uint32_t i, std::uint32_t) { return i / 2; }},
    {"descending in pairs", [](std::uint32_t i, std::uint32_t n) { return (n - 1 - i) / 2; }},
    {"descending in threes", [](std::uint32_t i, std::uint32_t n) { return (n - 1 - i) / 3; }},
    {"alternating", [](std::uint32_t i, std::uint32_t) { return i % 2; }},
    {"alternating worse first", [](std::uint32_t i, std::uint32_t) { return 1 - i % 2; }},
    {"one better at the end", [](std::uint32_t i, std::uint32_t n) { return i + 1 < n ? 1u : 0u; }},
    {"one worse at the front", [](std::uint32_t i, std::uint32_t) { return i == 0 ? 1u : 0u; }},
    {"saw of three", [](std::uint32_t i, std::uint32_t) { return 2 - i % 3; }},
};

TEST(ExchangeOrder, StructuredShapes) {
    for (const Shape& shape : kShapes) {
        SCOPED_TRACE(shape.name);
        for (std::uint32_t n = 0; n <= 40; ++n) {
            Ranks rank(n);
            bool belowN = true;  // what computeExchangeOrder requires
            for (std::uint32_t i = 0; i < n; ++i) {
                rank[i] = shape.rankAt(i, n);
                belowN = belowN && rank[i] < n;
            }
            if (belowN && !matchesProcedure(rank)) break;
        }
    }
}

TEST(ExchangeOrder, MediumArrays) {
    constexpr std::uint32_t kSize = 2000;
    std::mt19937 random(99);
    struct Case {
        const char* name;
        std::uint32_t distinct;  // 0: descending groups of `group` items
        std::uint32_t group;
    };
    const Case cases[] = {
        {"two ranks", 2, 0},          {"five ranks", 5, 0},         {"forty ranks", 40, 0},
        {"many ranks", kSize / 2, 0}, {"descending in pairs", 0, 2}, {"descending in sevens", 0, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Ranks rank(kSize);
        for (std::uint32_t i = 0; i < kSize; ++i) {
            rank[i] = c.distinct > 0 ? random() % c.distinct : (kSize - 1 - i) / c.group;
        }
        EXPECT_EQ(exchangeOrderLiterally(rank), exchangeOrderFast(rank));
    }
}

TEST(ExchangeOrder, CountOrderOfThreeRows) {
    // Rows (5, b), (5, A), (7, c) by count, then key: (7, c) ranks first, then
    // (5, A), then (5, b); they end as (7, c), (5, A), (5, b).
    EXPECT_EQ((std::vector<std::uint32_t>{2, 1, 0}), exchangeOrderFast({2, 1, 0}));
}

TEST(ExchangeOrder, TiesAreNotKeptStable) {
    // Worked by hand: pass 0 swaps the 0 forward and sends the first 1 behind
    // the second; pass 1 swaps nothing.
    EXPECT_EQ((std::vector<std::uint32_t>{2, 1, 0}), exchangeOrderFast({1, 1, 0}));
}

}  // namespace
