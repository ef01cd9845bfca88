#include "engine/operands.h"

#include <algorithm>
#include <cstring>

#include "engine/dump.h"

namespace {

// The registered facts, by handler: process-wide and filled at start-up, so fixed in size.
struct FactsEntry {
    uintptr_t key;
    const HandlerFacts* facts;
};
constexpr int32_t kMaxFacts = 8192;
FactsEntry Facts[kMaxFacts];
int32_t FactsCount = 0;
bool FactsSorted = true;

constexpr int32_t kMaxFactTables = 64;
const HandlerFacts* FactTables[kMaxFactTables];
int32_t FactTableCount = 0;

void SortFacts() {
    // Stable, so that of two entries for one handler the later registered comes last.
    std::stable_sort(Facts, Facts + FactsCount,
                     [](const FactsEntry& x, const FactsEntry& y) { return x.key < y.key; });
    FactsSorted = true;
}

// Names made for instances, kept for the whole run.
char NameArena[96 * 1024];
int32_t NameArenaUsed = 0;

}  // namespace

void RegisterHandlerFacts(std::span<const HandlerFacts> facts) {
    for (int32_t k = 0; k < FactTableCount; ++k) {
        if (FactTables[k] == facts.data()) return;
    }
    if (FactTableCount < kMaxFactTables) FactTables[FactTableCount++] = facts.data();
    for (const HandlerFacts& f : facts) {
        if (FactsCount == kMaxFacts) break;
        Facts[FactsCount++] = {HandlerKey(f.handler), &f};
    }
    FactsSorted = false;
}

const HandlerFacts* FactsOf(HandlerPtr handler) {
    if (!FactsSorted) SortFacts();
    uintptr_t key = HandlerKey(handler);
    // The last entry of the key: the one registered last.
    const FactsEntry* it = std::upper_bound(
        Facts, Facts + FactsCount, key, [](uintptr_t k, const FactsEntry& e) { return k < e.key; });
    if (it == Facts || (it - 1)->key != key) return nullptr;
    return (it - 1)->facts;
}

OperandKind OperandKindAt(int32_t position) {
    const HandlerFacts* facts = FactsOf(ItemAt(position).handler);
    return facts != nullptr ? facts->kind : kOperandAny;
}

const char* KindsName(const char* base, OperandKind a, OperandKind b, const char* suffix) {
    // Formed by hand: start-up names some thousand instances.
    size_t base_bytes = std::strlen(base);
    size_t suffix_bytes = std::strlen(suffix);
    bool kinds = a != kOperandAny || b != kOperandAny;
    size_t bytes = base_bytes + (kinds ? 5 : 0) + suffix_bytes + 1;
    if (bytes > sizeof NameArena - size_t(NameArenaUsed)) return base;
    char* out = NameArena + NameArenaUsed;
    char* p = out;
    std::memcpy(p, base, base_bytes);
    p += base_bytes;
    if (kinds) {
        *p++ = '(';
        *p++ = KindLetter(a);
        *p++ = ',';
        *p++ = KindLetter(b);
        *p++ = ')';
    }
    std::memcpy(p, suffix, suffix_bytes + 1);
    NameArenaUsed += int32_t(bytes);
    return out;
}

void RunPeephole(CompileState& state, int32_t first, int32_t end) {
    for (int32_t p = end - 1; p >= first; --p) {
        const HandlerFacts* facts = FactsOf(ItemAt(p).handler);
        if (facts != nullptr && facts->rule != nullptr) facts->rule(state, p);
    }
}

namespace {

// A parent that takes the operand at `position` as `*kind` runs it as that kind: a double
// form replaces the handler (the parent is the only code that runs it), and an operator of
// two globals or constants is computed by the parent from its code.
void TakeOperand(int32_t position, OperandKind* kind) {
    if (*kind != kOperandDouble) return;
    ExecItem& item = ItemAt(position);
    const HandlerFacts* facts = FactsOf(item.handler);
    item.handler.real = facts->double_form;
    if (facts->arith >= 0 && IsParentArith(facts->arith)) {
        *kind = kOperandArith;
        item.reserved = facts->arith;
    }
}

}  // namespace

bool TakePairKinds(CompileState& state, int32_t head, OperandKind* first, OperandKind* second) {
    int32_t end = ItemEnd(state, head);
    int32_t c1 = head + 1;
    if (c1 >= end || c1 + ItemAt(c1).skip != end) return false;
    int32_t c2 = ItemEnd(state, c1);
    if (c2 >= end || ItemEnd(state, c2) != end) return false;
    *first = OperandKindAt(c1);
    *second = OperandKindAt(c2);
    TakeOperand(c1, first);
    TakeOperand(c2, second);
    return true;
}
