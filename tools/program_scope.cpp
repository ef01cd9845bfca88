/*
 * Rebuilds the item tree from per-item flags and answers name and ownership questions on it. The
 * tree shape comes first: parents and subtree sizes let the rest climb to enclosing items or scan
 * a subtree as one index range. The scope object computes shapes, owners and name tables once in
 * its constructor, and its lookups then only read them. Free helpers translate between
 * FunctionIds, slots and their names.
 */
#include "tools/program_scope.h"

#include <algorithm>

#include "engine/elements.h"

namespace wexel::tools {

// Items are stored parent first, so a subtree is a contiguous range. Example: A (children, sibling
// follows), B (sibling follows), C, D gives parents -1, 0, 0, -1 and sizes 3, 1, 1, 1.
TreeShape ShapeOfTree(const std::vector<ProgItem>& items) {
    // The same walk as the loader's LinkItems, so the tools see the tree the run-time sees.
    TreeShape shape;
    int32_t n = int32_t(items.size());
    shape.parent.assign(size_t(n), -1);
    shape.subtree_size.assign(size_t(n), 1);
    std::vector<int32_t> stack;                // open parents
    std::vector<bool> sibling_follows{false};  // per depth
    for (int32_t i = 0; i < n; ++i) {
        shape.parent[size_t(i)] = stack.empty() ? -1 : stack.back();
        sibling_follows.back() = (items[size_t(i)].flags & kItemSiblingFollows) != 0;
        if (items[size_t(i)].flags & kItemHasChildren) {
            stack.push_back(i);
            sibling_follows.push_back(false);
        } else {
            // A leaf with no following sibling ends its parent, which may in turn be the last
            // sibling, so several levels can close at once. sibling_follows keeps one entry more
            // than stack, so back() stays valid after each pop.
            while (!stack.empty() && !sibling_follows.back()) {
                sibling_follows.pop_back();
                int32_t p = stack.back();
                stack.pop_back();
                shape.subtree_size[size_t(p)] = i - p + 1;
            }
        }
    }
    // Parents left open by a truncated tree run to the end of the section.
    for (int32_t p : stack) shape.subtree_size[size_t(p)] = n - p;
    return shape;
}

// One forward pass is enough; the four-item example at ShapeOfTree gives 2.
int32_t TreeDepth(const std::vector<ProgItem>& items) {
    TreeShape shape = ShapeOfTree(items);
    std::vector<int32_t> depth(items.size(), 1);
    int32_t deepest = 0;
    for (size_t i = 0; i < items.size(); ++i) {
        int32_t p = shape.parent[i];
        if (p >= 0) depth[i] = depth[size_t(p)] + 1;  // a parent always precedes its children
        deepest = std::max(deepest, depth[i]);
    }
    return deepest;
}

int32_t ValueSectionOfType(int32_t fid) {
    switch (fid) {
        case 43:
            return kSectionReal;
        case 44:
            return kSectionPicture;
        case 45:
            return kSectionSound;
        case 46:
            return kSectionMusic;
        case 48:
            return kSectionMap;
        case 49:
            return kSectionSprite;
        case 51:
            return kSectionText;
        case 63:
            return kSectionBool;
        case 246:
            return kSectionBackground;
        default:
            return -1;
    }
}

bool IsListProperty(int32_t fid) {
    return fid >= 255 && fid <= 257;
}
bool IsSpriteProperty(int32_t fid) {
    return (fid >= 250 && fid <= 254) || fid == 636 || fid == 637;
}
bool IsNameValued(int32_t fid) {
    return fid == kFidNum || fid == kFidTextConst || fid == kFidComment || fid == kFidListSize;
}

// The shapes are searched in order, so where several define the slot, the first one's name wins.
std::string SlotName(int32_t parent_fid, int32_t slot) {
    const ElementInfo* parent = FindElement(parent_fid);
    if (!parent) return "";
    for (const ElementShape& shape : parent->shapes)
        if (const SlotInfo* s = FindSlot(shape, slot)) return s->name;
    return "";
}

int32_t SlotByName(int32_t parent_fid, const std::string& name) {
    const ElementInfo* parent = FindElement(parent_fid);
    if (!parent) return -1;
    for (const ElementShape& shape : parent->shapes)
        for (const SlotInfo& s : shape.slots)
            if (name == s.name) return s.slot;
    return -1;
}

// The element's own name takes precedence. Otherwise the item's FunctionId is used as the slot
// number within its parent.
std::string ImportNameFor(int32_t fid, int32_t parent_fid) {
    if (const ElementInfo* e = FindElement(fid)) return e->name;
    return SlotName(parent_fid, fid);
}

// The two item vectors and local_idents are kept by reference: they must outlive this object and
// stay unchanged, since shapes, owners and names are computed only here.
ProgramScope::ProgramScope(const std::vector<ProgItem>& global, const std::vector<ProgItem>& local,
                           const std::vector<std::string>& global_idents,
                           const std::vector<std::string>& local_idents)
    : global_(global),
      local_(local),
      global_shape_(ShapeOfTree(global)),
      local_shape_(ShapeOfTree(local)),
      local_idents_(local_idents) {
    // emplace keeps the first entry, so of several global items with one name the lowest index
    // wins. An identifier list shorter than the items is accepted.
    for (size_t i = 0; i < global.size() && i < global_idents.size(); ++i)
        if (!global_idents[i].empty()) global_names_.emplace(global_idents[i], int32_t(i));
    owner_.assign(local.size(), -1);
    for (size_t i = 0; i < local.size(); ++i) {
        int32_t p = local_shape_.parent[i];
        // The innermost enclosing definition; a definition itself belongs to its parent's.
        int32_t owner = -1;
        for (int32_t a = p; a >= 0; a = local_shape_.parent[size_t(a)]) {
            if (IsDefinition(a)) {
                owner = a;
                break;
            }
        }
        owner_[i] = owner;
        // With definition 5 nested in definition 2, the name of 5 goes into the table of 2. Named
        // items outside any definition enter no table, so Lookup does not find them.
        if (owner >= 0 && i < local_idents.size() && !local_idents[i].empty())
            def_names_[owner].emplace(local_idents[i], int32_t(i));
    }
}

// Indexes without a bounds check, so callers must pass a valid LOCAL index.
bool ProgramScope::IsDefinition(int32_t i) const {
    const ProgItem& item = local_[size_t(i)];
    return item.function_id == kFidFunction && item.data_block == kSectionProgram;
}

int32_t ProgramScope::OwningDefinition(int32_t local_index) const {
    if (local_index < 0 || size_t(local_index) >= owner_.size()) return -1;
    return owner_[size_t(local_index)];
}

// An inner name hides an outer one: for definition 5 inside 2 the order is 5, 2, global. A def of
// zero or more must be a valid LOCAL index. The climb ends because an owner always has a lower
// index than what it owns.
ItemRef ProgramScope::Lookup(int32_t def, const std::string& name) const {
    for (int32_t d = def; d >= 0; d = owner_[size_t(d)]) {
        auto names = def_names_.find(d);
        // A definition without named items has no table; the loop still moves on to its owner.
        if (names == def_names_.end()) continue;
        auto it = names->second.find(name);
        if (it != names->second.end()) return {kSectionLocal, it->second};
    }
    auto it = global_names_.find(name);
    if (it != global_names_.end()) return {kSectionGlobal, it->second};
    return {};
}

ItemRef ProgramScope::LookupArgument(int32_t def, const std::string& name) const {
    if (def < 0 || size_t(def) >= local_.size()) return {};
    // The range takes in the definition itself and anything nested in it, which Lookup would skip.
    int32_t end = def + local_shape_.subtree_size[size_t(def)];
    for (int32_t i = def; i < end; ++i)
        if (size_t(i) < local_idents_.size() && local_idents_[size_t(i)] == name)
            return {kSectionLocal, i};
    return {};
}

ItemRef ProgramScope::PropertyOf(ItemRef object, int32_t fid) const {
    if (!object.Valid()) return {};
    const std::vector<ProgItem>& items = Items(object.section);
    const TreeShape& shape = Shape(object.section);
    int32_t owner = object.index;
    int32_t wanted_owner_fid = IsSpriteProperty(fid) ? kFidSprite : kFidList;
    // A sprite property needs the sprite itself. Any other FunctionId counts as a list property,
    // so a member climbs to its nearest enclosing list.
    if (items[size_t(owner)].function_id != wanted_owner_fid) {
        if (wanted_owner_fid != kFidList) return {};
        while (owner >= 0 && items[size_t(owner)].function_id != kFidList)
            owner = shape.parent[size_t(owner)];
        if (owner < 0) return {};
    }
    int32_t end = owner + shape.subtree_size[size_t(owner)];
    for (int32_t i = owner + 1; i < end; ++i)
        if (items[size_t(i)].function_id == fid) return {object.section, i};
    return {};
}

int32_t ProgramScope::DefinitionOf(ItemRef object) const {
    if (!object.Valid()) return -1;
    const ProgItem& item = Items(object.section)[size_t(object.index)];
    if (item.function_id != kFidFunction) return -1;
    if (object.section == kSectionLocal) return IsDefinition(object.index) ? object.index : -1;
    // The item's data index is the link to the definition. It is range-checked first because
    // IsDefinition does not check.
    if (item.data_block != kSectionLocal || item.data_index < 0 ||
        size_t(item.data_index) >= local_.size() || !IsDefinition(item.data_index))
        return -1;
    return item.data_index;
}

}  // namespace wexel::tools
