// Name resolution of the program text form, shared by the assembler (which resolves the
// names it reads) and the disassembler (which checks that the names it writes resolve back to
// the same items). Works on finished item arrays plus one identifier per item.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "startup/base/image_format.h"

namespace wexel::tools {

struct ItemRef {
    int32_t section = -1;  // kSectionGlobal or kSectionLocal
    int32_t index = -1;
    bool Valid() const { return section >= 0; }
};

// Parent index and subtree size of every item of one section, by the run-time's own rule.
struct TreeShape {
    std::vector<int32_t> parent;
    std::vector<int32_t> subtree_size;
};
TreeShape ShapeOfTree(const std::vector<ProgItem>& items);
// The number of items on the longest path from a top-level item down (0 for no items).
int32_t TreeDepth(const std::vector<ProgItem>& items);

// FunctionId facts the text form relies on.
inline constexpr int32_t kFidGroup = 1;
inline constexpr int32_t kFidNum = 16;
inline constexpr int32_t kFidFunction = 47;
inline constexpr int32_t kFidIparam = 53;
inline constexpr int32_t kFidOparam = 54;
inline constexpr int32_t kFidList = 56;
inline constexpr int32_t kFidTextConst = 64;
inline constexpr int32_t kFidCommandLine = 244;
inline constexpr int32_t kFidReturnCode = 245;
inline constexpr int32_t kFidSprite = 49;
inline constexpr int32_t kFidListSize = 255;
inline constexpr int32_t kFidComment = 402;

// The section holding a variable's value for a value-type FunctionId, or -1.
int32_t ValueSectionOfType(int32_t function_id);
bool IsListProperty(int32_t function_id);    // list_size, list_index, list_auto
bool IsSpriteProperty(int32_t function_id);  // sprite_x … sprite_status
// Elements whose literal lives in the item's name: number and text literals, comments and
// the list size.
bool IsNameValued(int32_t function_id);
// The name a built-in item is listed under in IMPORT: its element's name, or for a slot item
// without an element of its own the slot's name in its parent; "" when it has none.
std::string ImportNameFor(int32_t function_id, int32_t parent_function_id);
// The slot number of a slot name within an element, or -1.
int32_t SlotByName(int32_t parent_function_id, const std::string& name);
// The slot name of slot `slot` within an element, or "".
std::string SlotName(int32_t parent_function_id, int32_t slot);

class ProgramScope {
public:
    // `idents` are per item of GLOBAL and LOCAL ("" for none).
    ProgramScope(const std::vector<ProgItem>& global, const std::vector<ProgItem>& local,
                 const std::vector<std::string>& global_idents,
                 const std::vector<std::string>& local_idents);

    // A name seen in the body of the function defined at LOCAL index `def` (-1: no function):
    // the items of that definition (not of local functions nested in it), then of the
    // definitions enclosing it, then the global items.
    ItemRef Lookup(int32_t def, const std::string& name) const;
    // A name given as an argument of a call of the function defined at LOCAL index `def`:
    // any item of the definition's subtree, the first in order.
    ItemRef LookupArgument(int32_t def, const std::string& name) const;
    // The list or sprite property `function_id` that belongs to the object: the first such
    // descendant of the sprite or list, or of the list that the object is a member of.
    ItemRef PropertyOf(ItemRef object, int32_t function_id) const;
    // The LOCAL definition a call of the object reaches, or -1: a GLOBAL function item's
    // definition, or a LOCAL definition itself.
    int32_t DefinitionOf(ItemRef object) const;
    // The definition whose own items include LOCAL item `index`, or -1.
    int32_t OwningDefinition(int32_t local_index) const;

    const std::vector<ProgItem>& Items(int32_t section) const {
        return section == kSectionGlobal ? global_ : local_;
    }
    const TreeShape& Shape(int32_t section) const {
        return section == kSectionGlobal ? global_shape_ : local_shape_;
    }

private:
    bool IsDefinition(int32_t local_index) const;

    const std::vector<ProgItem>& global_;
    const std::vector<ProgItem>& local_;
    TreeShape global_shape_;
    TreeShape local_shape_;
    std::unordered_map<std::string, int32_t> global_names_;
    // Per definition: its own names.
    std::unordered_map<int32_t, std::unordered_map<std::string, int32_t>> def_names_;
    std::vector<int32_t> owner_;  // per LOCAL item: the innermost definition containing it
    const std::vector<std::string>& local_idents_;
};

}  // namespace wexel::tools
