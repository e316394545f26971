// Times computeExchangeOrder on a million items for the rank shapes that real
// tally tables and hostile logs give, and checks that each result is sorted.
// Prints one line per shape: the best of a few runs, in milliseconds.
#include "scan/exchange_order.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <random>
#include <vector>

namespace {

constexpr std::uint32_t kItems = 1000000;
constexpr int kRuns = 3;
constexpr std::uint32_t kKey2PerKey = 4;  // rows per key1 in the reverse-order log
static_assert(kItems % kKey2PerKey == 0);

struct Shape {
    const char* name;
    std::uint32_t (*rankAt)(std::uint32_t index, std::mt19937& random);
};

const Shape kShapes[] = {
    {"random, 1000 ranks", [](std::uint32_t, std::mt19937& random) { return std::uint32_t(random() % 1000); }},
    {"random, n/8 ranks", [](std::uint32_t, std::mt19937& random) { return std::uint32_t(random() % (kItems / 8)); }},
    {"all ties", [](std::uint32_t, std::mt19937&) { return 0u; }},
    {"strictly descending", [](std::uint32_t i, std::mt19937&) { return kItems - 1 - i; }},
    {"descending in pairs", [](std::uint32_t i, std::mt19937&) { return (kItems - 1 - i) / 2; }},
    // Every count 1 and key1 in descending order, each key1 met again with
    // other key2 values in later passes over the same pages.
    {"reverse order, same count, 4 rows per key",
     [](std::uint32_t i, std::mt19937&) {
         constexpr std::uint32_t keys = kItems / kKey2PerKey;
         return keys - 1 - i % keys;
     }},
};

}  // namespace

int main() {
    std::vector<std::uint32_t> rank(kItems);
    std::vector<std::uint32_t> order(kItems);
    for (const Shape& shape : kShapes) {
        std::mt19937 random(1);
        for (std::uint32_t i = 0; i < kItems; ++i) rank[i] = shape.rankAt(i, random);
        double bestMs = 0;
        for (int run = 0; run < kRuns; ++run) {
            const auto start = std::chrono::steady_clock::now();
            computeExchangeOrder(rank.data(), kItems, order.data());
            const auto stop = std::chrono::steady_clock::now();
            const double ms = std::chrono::duration<double, std::milli>(stop - start).count();
            if (run == 0 || ms < bestMs) bestMs = ms;
        }
        bool sorted = true;
        for (std::uint32_t p = 1; p < kItems; ++p) sorted = sorted && rank[order[p - 1]] <= rank[order[p]];
        std::printf("%-44s %9.1f ms%s\n", shape.name, bestMs, sorted ? "" : "  NOT SORTED");
    }
    return 0;
}
