// The order in which the tally table's exchange sort leaves its rows, worked
// out in about n log n steps instead of the sort's n squared comparisons: rows
// that tie keep exactly the order the exchange procedure gives them.
#pragma once

#include <cstdint>

// Computes the order in which an exchange sort leaves n items, given each
// item's rank (smaller is better; equal ranks tie): order[p] is the original
// index of the item that ends at position p. The exchange sort is
//   for each i, for each j > i: swap items i and j when j's rank is smaller,
// so the ranks ascend and items of equal rank end in that procedure's order
// (it is not stable). Every rank must be below n. n of 0 writes nothing.
// Cost about n log n on every input; working memory about 5n words.
void computeExchangeOrder(const std::uint32_t* rank, std::uint32_t n, std::uint32_t* order);
