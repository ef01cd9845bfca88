/*
 * Rebuilds a number's text from an item's subtree in item order, then converts it.
 */
#include "engine/literal.h"

#include "engine/elements.h"
#include "engine/tables.h"
#include "engine/tree.h"
#include "values/text/text.h"

double NumberLiteralValue(const uint8_t* items, const ItemLink* links, int32_t count, int32_t i) {
    if (i < 0 || i >= count) return 0.0;
    // The size counts the item itself: i = 4 with size 3 reads items 5 and 6.
    int64_t end = int64_t(i) + links[i].subtree_size;
    if (end > count) end = count;
    Text text;
    for (int32_t j = i + 1; j < end; ++j) {
        ProgItem digit = ReadItem(items, j);
        // Skips this item alone; those below it are tested separately.
        if (IsExcluded(digit)) continue;
        char c = LiteralSpelling(digit.function_id);
        if (c != 0) text.Append(c);
    }
    if (text.Length() == 0) text = TextTable.Get(ReadItem(items, i).name);
    // A lone minus sign is the literal -1.
    if (text.View() == "-") return -1.0;
    return TextToNumber(text);
}

double NumberLiteral(int32_t section, int32_t i) {
    if (!ItemExists(section, i)) return 0.0;
    // The index is unchecked here, so the existence test must come first.
    const TreeSection& tree = TreeSections[section - kSectionGlobal];
    return NumberLiteralValue(tree.items, tree.links, tree.count, i);
}
