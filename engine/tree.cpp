#include "engine/tree.h"

#include <cmath>
#include <cstdio>

#include "engine/elements.h"
#include "engine/literal.h"
#include "engine/tables.h"
#include "startup/base/image_sections.h"
#include "startup/base/int_conversion.h"
#include "startup/base/memory.h"

TreeSection TreeSections[3] = {};

static constexpr ProgItem kNoItem = {0, -1, -1, -1, -1, -1, -1, -1};
static ItemLink detached_link;

ProgItem Item(int32_t section, int32_t i) {
    if (!ItemExists(section, i)) return kNoItem;
    return ReadItem(TreeSections[section - kSectionGlobal].items, i);
}

ItemLink& Link(int32_t section, int32_t i) {
    if (!ItemExists(section, i)) {
        detached_link = {-1, 1, -1, -1, -1, -1, -1};
        return detached_link;
    }
    return TreeSections[section - kSectionGlobal].links[i];
}

int32_t LinkItems(const uint8_t* items, ItemLink* links, int32_t count) {
    if (count <= 0) return -1;
    // Open parents by depth (bottom entry -1) and, per depth, whether a sibling is still
    // to come at that depth.
    int32_t* parents = static_cast<int32_t*>(Allocate((count + 1) * int32_t(sizeof(int32_t))));
    uint8_t* sibling_follows = static_cast<uint8_t*>(Allocate(count + 1));
    int32_t depth = 0;
    parents[0] = -1;
    sibling_follows[0] = 0;
    for (int32_t i = 0; i < count; ++i) {
        ProgItem item = ReadItem(items, i);
        int32_t flags = item.flags & 0xFF;
        links[i] = {parents[depth], 1, item.data_index, -1, -1, -1, -1};
        sibling_follows[depth] = (flags & kItemSiblingFollows) != 0;
        if (flags & kItemHasChildren) {
            ++depth;
            parents[depth] = i;
            sibling_follows[depth] = 0;
        } else {
            while (depth > 0 && !sibling_follows[depth]) {
                int32_t p = parents[depth--];
                links[p].subtree_size = i - p + 1;
            }
        }
    }
    // Parents still open claim items past the end: cut their subtrees at the end so that
    // nothing that walks a subtree leaves the section, and report the innermost one.
    int32_t open = depth > 0 ? parents[depth] : -1;
    while (depth > 0) {
        int32_t p = parents[depth--];
        links[p].subtree_size = count - p;
    }
    Free(parents);
    Free(sibling_follows);
    return open;
}

// A list's size from its list_size value: below 1 or NaN is 1, the integer part of v + 0.5,
// at most kMaxListSize.
static int32_t ListSizeOf(double v) {
    if (!(v >= 1.0)) v = 1.0;
    if (v > 2147483647.0) v = 2147483647.0;
    double size = std::trunc(v + 0.5);
    return size > kMaxListSize ? kMaxListSize : int32_t(size);
}

// A starting list index: rounded half away from zero, cut to 32 bits (a NaN or a value
// beyond 64 bits is the integer indefinite, whose low 32 bits are 0), reduced into
// 0 .. size - 1.
static int32_t ListIndexOf(double v, int32_t size) {
    double r = std::round(v);
    int64_t wide =
        (r >= -9223372036854775808.0 && r < 9223372036854775808.0) ? int64_t(r) : INT64_MIN;
    int64_t cut = int32_t(uint32_t(uint64_t(wide)));
    int64_t index = cut % size;
    if (index < 0) index += size;
    return int32_t(index);
}

void SetUpLists(const uint8_t* items, ItemLink* links, int32_t count, bool expand) {
    for (int32_t i = 0; i < count; ++i) {
        ProgItem item = ReadItem(items, i);
        if (item.function_id != kElementList || IsExcluded(item) || links[i].list != -1) {
            continue;
        }
        int32_t d = ListTable.Append(SlotTraits<ListDescriptor>::Empty());
        links[i].list = d;
        int32_t end = i + links[i].subtree_size;
        int32_t size = 1;
        for (int32_t j = i + 1; j < end; ++j) {
            if (ReadItem(items, j).function_id == kElementListSize) {
                size = ListSizeOf(NumberLiteralValue(items, links, count, j));
                break;
            }
        }
        ListTable.slots[d].size = size;
        for (int32_t j = i + 1; j < end; ++j) {
            links[j].list = d;
            int32_t function_id = ReadItem(items, j).function_id;
            int32_t type = ValueTypeOfFunction(function_id);
            if (type >= 0) {
                if (expand && size >= 2) {
                    links[j].value_index = AppendCopiesOf(type, links[j].value_index, size);
                }
            } else if (function_id == kElementListIndex) {
                ListTable.slots[d].index = ListIndexOf(NumberTable.Get(links[j].value_index), size);
            } else if (function_id == kElementListAuto) {
                ListTable.slots[d].step = NumToInt(NumberTable.Get(links[j].value_index));
            }
        }
    }
}

void LayOutFrames() {
    const uint8_t* items = TreeSections[1].items;
    ItemLink* links = TreeSections[1].links;
    int32_t count = TreeSections[1].count;
    if (count <= 0) return;
    // The lists open at an item, innermost last: their offsets and where their subtrees end.
    int32_t* open_offsets = static_cast<int32_t*>(Allocate(count * int32_t(sizeof(int32_t))));
    int32_t* open_ends = static_cast<int32_t*>(Allocate(count * int32_t(sizeof(int32_t))));
    for (int32_t r = 0; r < count; ++r) {
        if (links[r].parent != -1) continue;
        int32_t end = r + links[r].subtree_size;
        // Slots and descriptors counted from the top of each table; the counts cannot
        // reach int32's end in any frame that can be pushed, so they stop there.
        int64_t type_counts[kValueTypeCount] = {};
        int64_t list_count = 0;
        for (int32_t j = end - 1; j >= r; --j) {
            int32_t function_id = ReadItem(items, j).function_id;
            if (function_id == kElementList) {
                if (list_count < INT32_MAX) ++list_count;
                links[j].list_offset = int32_t(list_count);
                continue;
            }
            int32_t type = ValueTypeOfFunction(function_id);
            // A variable without an initial slot takes its entry too: every call pushes one
            // for it (the empty value), so the variables before it lie one further down.
            if (type < 0) continue;
            int64_t m = links[j].list >= 0 ? ListTable.Get(links[j].list).size : 1;
            type_counts[type] += m;
            if (type_counts[type] > INT32_MAX) type_counts[type] = INT32_MAX;
            links[j].frame_offset = int32_t(type_counts[type]);
        }
        // Every item of a list's subtree gets the list's offset. Mended: the items of a list
        // that follow a list nested in it take the enclosing list's offset again once the
        // nested list's subtree ends, instead of none (which left them unusable).
        int32_t open = 0;
        for (int32_t j = r; j < end; ++j) {
            while (open > 0 && open_ends[open - 1] <= j) --open;
            if (ReadItem(items, j).function_id == kElementList) {
                open_offsets[open] = links[j].list_offset;
                open_ends[open] = j + links[j].subtree_size;
                ++open;
            }
            if (open > 0) links[j].list_offset = open_offsets[open - 1];
        }
    }
    Free(open_offsets);
    Free(open_ends);
}

void GiveGlobalsSlots(const uint8_t* items, ItemLink* links, int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
        int32_t type = ValueTypeOfFunction(ReadItem(items, i).function_id);
        if (type < 0 || links[i].value_index >= 0) continue;
        links[i].value_index = AppendCopiesOf(type, -1, 1);
    }
}

void ShareSpriteSlots(const uint8_t* items, ItemLink* links, int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
        if (ReadItem(items, i).function_id != kElementSprite) continue;
        int32_t end = i + links[i].subtree_size;
        for (int32_t j = i + 1; j < end; ++j) {
            links[j].value_index = links[i].value_index;
            links[j].list = links[i].list;
            links[j].frame_offset = links[i].frame_offset;
            links[j].list_offset = links[i].list_offset;
        }
    }
}

bool BuildProgramTree(char* error, size_t error_size) {
    ResetProgramTree();
    for (int32_t s = 0; s < 3; ++s) {
        int32_t section = kSectionGlobal + s;
        TreeSection& tree = TreeSections[s];
        tree.items = SectionPayload(section);
        tree.count = SectionCount(section);
        if (tree.count < 0 || tree.items == nullptr) tree.count = 0;
        // The loader has checked that count items lie in the section and that their links
        // fit one block.
        tree.links = tree.count > 0
                         ? static_cast<ItemLink*>(Allocate(tree.count * int32_t(sizeof(ItemLink))))
                         : nullptr;
        int32_t open = LinkItems(tree.items, tree.links, tree.count);
        if (open >= 0) {
            if (error != nullptr && error_size > 0) {
                std::snprintf(error, error_size,
                              "section %s, item %d: its subtree runs past the end of the section",
                              kSectionNames[section], open);
            }
            ResetProgramTree();
            return false;
        }
    }
    TreeSection& global = TreeSections[0];
    SetUpLists(global.items, global.links, global.count, true);
    GiveGlobalsSlots(global.items, global.links, global.count);
    ShareSpriteSlots(global.items, global.links, global.count);
    TreeSection& local = TreeSections[1];
    SetUpLists(local.items, local.links, local.count, false);
    LayOutFrames();
    ShareSpriteSlots(local.items, local.links, local.count);
    return true;
}

void ResetProgramTree() {
    for (TreeSection& tree : TreeSections) {
        Free(tree.links);
        tree = {};
    }
}
