// The program tree: the items of the GLOBAL, LOCAL and PROGRAM sections, used in place in
// the image, and beside every item a link record built at load with the tree structure
// and the resolved facts the compiler and the variable access need.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "startup/base/image_format.h"

struct ItemLink {
    int32_t parent;        // enclosing item, -1 at the top level
    int32_t subtree_size;  // items of the subtree, the item included; next sibling at +size
    int32_t value_index;   // slot of the value: data_index, a global list block's first
                           // slot, or for sprite properties their sprite's slot
    int32_t list;          // list descriptor of the enclosing list (or its own), -1 outside
    int32_t frame_offset;  // LOCAL variables: distance from the table top once the frame
                           // is complete; -1 otherwise
    int32_t list_offset;   // LOCAL items in a list: distance from the list table's top to
                           // the list's descriptor in the frame; -1 otherwise
    int32_t code_start;    // top-level PROGRAM items: start of the compiled body; -1
};

// Item i of an item array in the image (the caller keeps i within the section).
inline ProgItem ReadItem(const uint8_t* items, int32_t i) {
    ProgItem item;
    std::memcpy(&item, items + size_t(i) * sizeof(ProgItem), sizeof(ProgItem));
    return item;
}

// One tree section: its items in the image and its links.
struct TreeSection {
    const uint8_t* items;
    ItemLink* links;
    int32_t count;
};

// Indexed by section number minus kSectionGlobal; ref_block 2 and 3 and data_block 3 and 4
// name sections by the same numbers.
extern TreeSection TreeSections[3];

// True when `section` is GLOBAL, LOCAL or PROGRAM and i an item of it.
inline bool ItemExists(int32_t section, int32_t i) {
    uint32_t s = uint32_t(section - kSectionGlobal);
    return s < 3 && uint32_t(i) < uint32_t(TreeSections[s].count);
}
inline int32_t ItemCount(int32_t section) {
    uint32_t s = uint32_t(section - kSectionGlobal);
    return s < 3 ? TreeSections[s].count : 0;
}
// Item i of a tree section; an item that does not exist reads as all fields -1 with
// flags 0, so it has no children, no data and no function.
ProgItem Item(int32_t section, int32_t i);
// Link of item i; one that does not exist reads as a detached link of subtree size 1 whose
// writes go nowhere.
ItemLink& Link(int32_t section, int32_t i);

inline int32_t GlobalCount() {
    return TreeSections[0].count;
}
inline int32_t LocalCount() {
    return TreeSections[1].count;
}
inline int32_t ProgramCount() {
    return TreeSections[2].count;
}
inline ProgItem GlobalItem(int32_t i) {
    return Item(kSectionGlobal, i);
}
inline ProgItem LocalItem(int32_t i) {
    return Item(kSectionLocal, i);
}
inline ProgItem ProgramItem(int32_t i) {
    return Item(kSectionProgram, i);
}
inline ItemLink& GlobalLink(int32_t i) {
    return Link(kSectionGlobal, i);
}
inline ItemLink& LocalLink(int32_t i) {
    return Link(kSectionLocal, i);
}
inline ItemLink& ProgramLink(int32_t i) {
    return Link(kSectionProgram, i);
}

inline bool IsExcluded(const ProgItem& item) {
    return (item.flags & kItemExcluded) != 0;
}

// Builds parent and subtree_size and initialises the other fields. Returns -1, or the
// innermost item whose subtree the flags run past the end of the items (its subtree is
// then cut at the end, so the links stay within the section).
int32_t LinkItems(const uint8_t* items, ItemLink* links, int32_t count);
// Creates the list descriptors; with `expand`, also the value blocks of global list
// variables.
void SetUpLists(const uint8_t* items, ItemLink* links, int32_t count, bool expand);
// frame_offset and list_offset for the LOCAL definitions.
void LayOutFrames();
// Gives sprite properties their sprite's slot, list and offsets.
void ShareSpriteSlots(const uint8_t* items, ItemLink* links, int32_t count);
// Mended: a global variable declared without an initial value (data_index -1) would have no
// slot, so its reads would not compile and its assignments would go nowhere; it gets a slot
// of its own at the end of its table, holding the type's empty value.
void GiveGlobalsSlots(const uint8_t* items, ItemLink* links, int32_t count);

// Builds the links of the three sections from the loaded image (GLOBAL, LOCAL, PROGRAM).
// False with one line in `error` naming the section and item when the flags of a section
// run a subtree past its end.
bool BuildProgramTree(char* error, size_t error_size);

// Forgets the tree and frees its links.
void ResetProgramTree();
