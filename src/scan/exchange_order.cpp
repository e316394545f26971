// The order an exchange sort leaves, worked out in n log n without running it.
//
// What the procedure does to the items of one rank r, given the items better than r:
// - A pass over all items moves the items of rank r or better exactly as one
//   pass over those items alone would, so worse items never matter to r.
// - Among those items, pass j starts at the front of what is left. When the
//   front item has rank r and a better item follows, the front item moves to
//   the place of the first better item, behind the run of rank-r items that
//   follow it; that better item goes forward. Otherwise no rank-r item moves.
//   Either way the first better item leaves the rank-r items' pattern.
// - So when x has b(x) better items before it at the start, pass j rotates by
//   one the front run of the rank-r items with b < j, kept in their current
//   order; the others stay in their first order.
// The rank-r items therefore end as: the items with the smallest b, then for
// each further value v of b (after the value p before it), rotate the list by
// v - p and append the items with b = v; last, rotate by the number of better
// items minus the largest b. The rotations move the head of a cyclic list;
// each item enters just before the head, and those entry indices give the
// final places by the usual offline fill of free slots, from the last entry
// back, in a Fenwick tree.
#include "scan/exchange_order.h"

#include <cstdint>
#include <vector>

namespace {

// Fenwick trees over 1-based cells; tree[0] is unused.

// The sum of cells 1..count.
std::uint32_t sumFirstCells(const std::vector<std::uint32_t>& tree, std::uint32_t count) {
    std::uint32_t sum = 0;
    for (std::uint32_t cell = count; cell > 0; cell &= cell - 1) sum += tree[cell];
    return sum;
}

// Adds `delta` (wrapping, so -1 is ~0u) to the given cell of a tree of `size` cells.
void addToCell(std::vector<std::uint32_t>& tree, std::uint32_t size, std::uint32_t cell,
               std::uint32_t delta) {
    for (; cell <= size; cell += cell & (0u - cell)) tree[cell] += delta;
}

// The largest power of two not above size (size >= 1).
std::uint32_t highestBit(std::uint32_t size) {
    std::uint32_t bit = 1;
    while (bit <= size / 2) bit *= 2;
    return bit;
}

// In a tree whose cells hold 1 for a free slot and 0 for a taken one: takes the
// free slot that has `before` free slots ahead of it and returns its 0-based
// index. Such a slot must exist.
std::uint32_t takeFreeSlot(std::vector<std::uint32_t>& tree, std::uint32_t size,
                           std::uint32_t before) {
    std::uint32_t cell = 0;
    for (std::uint32_t step = highestBit(size); step > 0; step /= 2) {
        if (cell + step <= size && tree[cell + step] <= before) {
            cell += step;
            before -= tree[cell];
        }
    }
    addToCell(tree, size, cell + 1, ~0u);
    return cell;
}

// Rearranges order[first .. first + count - 1], the items of one rank in their
// first order, into the order the exchange sort leaves them. betterBefore and
// entryIndex are indexed like order; `cyclic` and `tree` are scratch space.
void orderTiedItems(std::uint32_t* order, std::uint32_t first, std::uint32_t count,
                    const std::vector<std::uint32_t>& betterBefore,
                    std::vector<std::uint32_t>& entryIndex, std::vector<std::uint32_t>& cyclic,
                    std::vector<std::uint32_t>& tree) {
    // Every item better than this rank ends ahead of it.
    const std::uint32_t betterCount = first;

    // The list lives in cyclic[0 .. length - 1] read from `head` (taken modulo
    // length); an item appended to the list enters the cycle just before the head.
    std::uint64_t length = 0;
    std::uint64_t head = 0;
    std::uint32_t previous = betterBefore[first];
    for (std::uint32_t t = 0; t < count; ++t) {
        const std::uint32_t better = betterBefore[first + t];
        if (better != previous) {
            head = (head + (better - previous) % length) % length;
            previous = better;
        }
        entryIndex[first + t] = static_cast<std::uint32_t>(head);
        ++head;
        ++length;
    }
    head = (head + (betterCount - previous) % length) % length;

    for (std::uint32_t cell = 1; cell <= count; ++cell) tree[cell] = cell & (0u - cell);
    for (std::uint32_t t = count; t-- > 0;) {
        cyclic[takeFreeSlot(tree, count, entryIndex[first + t])] = order[first + t];
    }
    for (std::uint32_t p = 0; p < count; ++p) {
        order[first + p] = cyclic[(head + p) % count];
    }
}

}  // namespace

void computeExchangeOrder(const std::uint32_t* rank, std::uint32_t n, std::uint32_t* order) {
    if (n == 0) return;

    // Place the items by rank, keeping their first order within a rank, and
    // count for each tied one the better items that stand before it at the
    // start. Those are counted over the ranks that occur, numbered in order
    // (fewer than the items when many tie, so the tree stays small); an item
    // alone in its rank keeps its place and needs no count.
    std::vector<std::uint32_t> nextPlace(n, 0);
    for (std::uint32_t i = 0; i < n; ++i) ++nextPlace[rank[i]];
    std::vector<std::uint32_t> rankIndex(n, 0);  // by rank: its number among the ranks that occur; tied: + n
    std::uint32_t placed = 0;
    std::uint32_t ranks = 0;
    for (std::uint32_t r = 0; r < n; ++r) {
        const std::uint32_t size = nextPlace[r];
        nextPlace[r] = placed;
        placed += size;
        if (size) rankIndex[r] = ranks++ + (size > 1 ? n : 0);
    }
    std::vector<std::uint32_t> tree(static_cast<std::size_t>(n) + 1, 0);
    std::vector<std::uint32_t> betterBefore(n);
    for (std::uint32_t i = 0; i < n; ++i) {
        const std::uint32_t place = nextPlace[rank[i]]++;
        order[place] = i;
        const std::uint32_t index = rankIndex[rank[i]];
        const std::uint32_t number = index < n ? index : index - n;
        if (index >= n) betterBefore[place] = sumFirstCells(tree, number);
        addToCell(tree, ranks, number + 1, 1);
    }

    std::vector<std::uint32_t>& entryIndex = nextPlace;  // its counting is done
    std::vector<std::uint32_t> cyclic(n);
    for (std::uint32_t first = 0; first < n;) {
        std::uint32_t end = first + 1;
        while (end < n && rank[order[end]] == rank[order[first]]) ++end;
        if (end - first > 1) {
            orderTiedItems(order, first, end - first, betterBefore, entryIndex, cyclic, tree);
        }
        first = end;
    }
}
