/*
 * Turns ranges of the global ExecCode into text, with HandlerNameOf supplying the name in each
 * listed item. That lookup tries operand facts, then the tables filled by RegisterHandlerNames,
 * then the element bindings. Modules therefore register their tables before a listing is made, or
 * their handlers may print as "?".
 */
#include "engine/dump.h"

#include <cstdio>

#include "engine/bindings.h"
#include "engine/operands.h"

namespace {

// The registered name tables.
constexpr int32_t kMaxNameTables = 64;
std::span<const HandlerName> NameTables[kMaxNameTables];
int32_t NameTableCount = 0;

}  // namespace

void RegisterHandlerNames(std::span<const HandlerName> names) {
    for (int32_t k = 0; k < NameTableCount; ++k) {
        // Only the start address is compared, so a copy with equal entries counts as a new table.
        if (NameTables[k].data() == names.data()) return;
    }
    if (NameTableCount < kMaxNameTables) NameTables[NameTableCount++] = names;
}

const char* HandlerNameOf(HandlerPtr handler) {
    const HandlerFacts* facts = FactsOf(handler);
    if (facts != nullptr && facts->name != nullptr) return facts->name;
    uintptr_t key = HandlerKey(handler);
    for (int32_t t = 0; t < NameTableCount; ++t) {
        for (const HandlerName& n : NameTables[t]) {
            if (HandlerKey(n.handler) == key) return n.name;
        }
    }
    // A handler bound to an element shows under the element's name.
    struct Search {
        uintptr_t key;
        const char* name;
    } search = {key, nullptr};
    // The lambda captures nothing; the key and the result travel through the data pointer. Later
    // calls return early once a name is set, so the first match wins.
    ForEachBinding(
        [](const ElementBinding& binding, void* data) {
            auto* s = static_cast<Search*>(data);
            if (s->name != nullptr || binding.compile != nullptr) return;
            if (HandlerKey(binding.handler) == s->key || HandlerKey(binding.alternate) == s->key) {
                const ElementInfo* element = FindElement(binding.function_id);
                if (element != nullptr) s->name = element->name;
            }
        },
        &search);
    return search.name != nullptr ? search.name : "?";
}

std::string DumpCode(int32_t first, int32_t count) {
    std::string out;
    char line[160];
    for (int32_t i = first; i < first + count && i < ExecCode.count; ++i) {
        const ExecItem& item = ExecCode.items[i];
        if (item.handler.num == NumConstant) {
            // 17 significant digits identify a double exactly: 0.1 prints as 0.10000000000000001.
            std::snprintf(line, sizeof line, "%d %s %.17g %d\n", i, HandlerNameOf(item.handler),
                          ConstantOf(&item), item.skip);
        } else {
            std::snprintf(line, sizeof line, "%d %s %d %d %d\n", i, HandlerNameOf(item.handler),
                          item.a, item.b, item.skip);
        }
        out += line;
    }
    return out;
}

std::string DumpNames(int32_t first, int32_t count) {
    std::string out;
    // A range past the end is cut: with 10 items, first 8 and count 5 list items 8 and 9.
    for (int32_t i = first; i < first + count && i < ExecCode.count; ++i) {
        if (!out.empty()) out += ' ';
        out += HandlerNameOf(ExecCode.items[i].handler);
    }
    return out;
}
