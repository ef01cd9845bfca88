/*
 * Replays the compile rules over the PROGRAM tree of an image and collects findings for what would
 * be left out, ignored or replaced by a default. A Checker first refuses trees that nest too deep,
 * then indexes parents and children, lays out the value tables as the load does, and walks down
 * from the roots. Sequence handles runs of items and gives single ones to Analyze, which picks a
 * shape and calls the method for it; these call back into both. The Where passed down carries the
 * consequence to report, and the bool passed back says whether the item compiles.
 */
#include "tools/check.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "engine/elements.h"
#include "tools/program_scope.h"

namespace wexel::tools {

namespace {

constexpr int32_t kFidCaseExpr = 12;
constexpr int32_t kFidCaseOn = 13;
constexpr int32_t kFidCaseEqu = 14;
constexpr int32_t kFidDefault = 15;
// Two bits, 0x80 and 0x10. The tests are plain masks, so either bit alone excludes an item.
constexpr int32_t kExcludedFlags = 0x90;

// Value tables by the value-type FunctionId that names them.
enum Table { kNumbers, kTexts, kLogic, kIcons, kMaps, kPictures, kSprites, kSounds, kMusic };
// Sizes length_, which is indexed by Table values, so it has to grow with the enum.
constexpr int kTableCount = 9;

// The -1 doubles as the test for "not a variable type". Callers check for it before they use the
// result as an index into length_.
int TableOfType(int32_t fid) {
    switch (fid) {
        case 43:
            return kNumbers;
        case 51:
            return kTexts;
        case 63:
            return kLogic;
        case 44:
            return kIcons;
        case 48:
            return kMaps;
        case 246:
            return kPictures;
        case 49:
            return kSprites;
        case 45:
            return kSounds;
        case 46:
            return kMusic;
        default:
            return -1;
    }
}

const char* VariableNoun(int32_t fid) {
    switch (fid) {
        case 43:
            return "number";
        case 51:
            return "text";
        case 63:
            return "logic";
        case 44:
            return "icon";
        case 246:
            return "picture";
        default:
            return FindElement(fid) ? FindElement(fid)->name : "value";
    }
}

const char* ContextNoun(Context c) {
    switch (c) {
        case Context::Cmd:
            return "a command";
        case Context::Num:
            return "a number";
        case Context::Bool:
            return "a logic value";
        case Context::Txt:
            return "a text";
        case Context::Icon:
            return "an icon";
        case Context::Map:
            return "a map";
        case Context::Pic:
            return "a picture";
        case Context::Spr:
            return "a sprite";
        case Context::Snd:
            return "a sound";
        case Context::Mus:
            return "music";
    }
    return "a value";
}

// A slot's value when nothing in it compiles, as the table states it.
std::string DefaultText(const SlotInfo& slot) {
    // A null default_value and an empty one are told apart: in a context without a phrase of its
    // own, null reads "0" and the empty string reads "nothing". A non-empty default is quoted as
    // it stands, whatever the context.
    if (slot.default_value && slot.default_value[0] != 0) return slot.default_value;
    switch (slot.context) {
        case Context::Txt:
            return "the empty text";
        case Context::Icon:
            return "the empty icon";
        case Context::Pic:
            return "the empty picture";
        case Context::Snd:
            return "the empty sound";
        case Context::Map:
            return "the main map";
        default:
            return slot.default_value ? "nothing" : "0";
    }
}

// What becomes of an item that does not compile: either a sentence about the item itself
// ("it is left out of '+'") or a fixed one about its owner ("'cond' of 'if' takes its
// default (true)").
struct Where {
    // When set, text is the tail of a sentence and Say puts the subject before it: " is left out"
    // with "it" gives "it is left out". When clear, text is a whole sentence and the subject is
    // dropped, so a fault deep in an operand can state what happens to the item around it.
    bool about_item;
    std::string text;
    std::string Say(const std::string& subject) const { return about_item ? subject + text : text; }
};

Where LeftOut() {
    return {true, " is left out"};
}

class Checker {
public:
    explicit Checker(const ImageFile& image) : im_(image) {}

    std::vector<CheckFinding> Run() {
        // All trees are measured before one is indexed or walked, because Analyze and its helpers
        // recurse as the tree nests and a very deep tree could exhaust the call stack. A single
        // tree over the limit ends the check with that one finding.
        for (int t = 0; t < kTreeSectionCount; ++t) {
            if (TreeDepth(im_.items[t]) > kMaxCheckedDepth) {
                out_.push_back({kTreeSections[t], -1,
                                std::string("the ") + kSectionNames[kTreeSections[t]] +
                                    " tree nests deeper than " + std::to_string(kMaxCheckedDepth) +
                                    " items; it is not checked"});
                return out_;
            }
        }
        // Children are appended in rising item index, and the rules about the "first" item below
        // depend on that order. LayOutTables reads both shape_ and kids_, so this loop has to come
        // before it.
        for (int t = 0; t < kTreeSectionCount; ++t) {
            shape_[t] = ShapeOfTree(im_.items[t]);
            kids_[t].assign(im_.items[t].size(), {});
            for (size_t i = 0; i < im_.items[t].size(); ++i)
                if (shape_[t].parent[i] >= 0)
                    kids_[t][size_t(shape_[t].parent[i])].push_back(int32_t(i));
        }
        LayOutTables();
        if (!IsDefinition(0))
            out_.push_back({kSectionLocal, -1,
                            "there is no main function (LOCAL item 0 is no function definition "
                            "with a body): the run starts with the first body"});
        // A root is only the owner of its commands: its children are walked, but the root itself
        // is never passed to Analyze. Roots are walked whether or not a call leads to them.
        const std::vector<ProgItem>& program = im_.items[2];
        for (size_t r = 0; r < program.size(); ++r)
            if (shape_[2].parent[r] < 0) Sequence(int32_t(r), Context::Cmd, LeftOut());
        return out_;
    }

private:
    // The walks below follow the tree; deeper trees than the text form holds are refused.
    static constexpr int32_t kMaxCheckedDepth = kMaxNestingDepth;

    const ProgItem& P(int32_t i) const { return im_.items[2][size_t(i)]; }
    const std::vector<int32_t>& Kids(int32_t i) const { return kids_[2][size_t(i)]; }
    // Everything that is not a global reference gives 1, even an item that refers to nothing. The
    // result therefore means something only together with IsReference.
    static int SectionSlot(int32_t ref_block) { return ref_block == kRefGlobal ? 0 : 1; }

    // Findings made while quiet_ is above 0 are dropped, but the caller still gets its true or
    // false. Case uses this to try out types.
    void Report(int32_t i, const std::string& message) {
        if (quiet_ == 0) out_.push_back({kSectionProgram, i, message});
    }
    void Report(int32_t i, const std::string& what, const Where& where) {
        Report(i, what + ": " + where.Say("it"));
    }

    // --- what the load makes of GLOBAL and LOCAL ---

    bool ItemExists(int t, int32_t index) const {
        return index >= 0 && size_t(index) < im_.items[t].size();
    }

    bool IsDefinition(int32_t local_index) const {
        // The existence test comes first, so a negative index or an empty LOCAL section gives
        // false. Run relies on this when it asks about item 0.
        if (!ItemExists(1, local_index)) return false;
        // What a call needs of the callee's definition: a LOCAL item whose data is a body.
        const ProgItem& d = im_.items[1][size_t(local_index)];
        return d.data_block == kSectionProgram && d.data_index >= 0 &&
               size_t(d.data_index) < im_.items[2].size();
    }

    // A list's size from its first list_size item: its digit items, or else its name.
    int32_t ListSize(int t, int32_t list) const {
        // The items of a subtree lie next to each other, starting with its root, so this range
        // covers the list and everything below it.
        int32_t end = list + shape_[t].subtree_size[size_t(list)];
        for (int32_t j = list + 1; j < end; ++j) {
            const ProgItem& item = im_.items[t][size_t(j)];
            if (item.function_id != kFidListSize) continue;
            std::string literal;
            for (int32_t c : kids_[t][size_t(j)]) {
                int32_t f = im_.items[t][size_t(c)].function_id;
                // Ids 17 to 26 stand for the digits 0 to 9. Children with ids 18 and 19 build
                // "12", and a 27 followed by a 22 after them makes it "12.5".
                if (f >= 17 && f <= 26) literal += char('0' + (f - 17));
                if (f == 10) literal += '-';
                if (f == 27) literal += '.';
                if (f == 28) literal += 'e';
            }
            if (literal.empty() && item.name >= 0 && size_t(item.name) < im_.texts.size())
                literal = WideToUtf8(im_.texts[size_t(item.name)]);
            double v = std::strtod(literal.c_str(), nullptr);
            // The test is written as a negation so that NaN also ends up as 1, along with zero,
            // negative numbers and text that is no number. Sizes above 1048576 are cut to that,
            // which also keeps the conversion to int32_t in range. Other values round to the
            // nearest whole number, halves upward: 12.5 gives 13.
            if (!(v >= 1)) return 1;
            if (v > 1048576) return 1048576;
            return int32_t(std::floor(v + 0.5));
        }
        return 1;
    }

    void LayOutTables() {
        length_[kNumbers] = int32_t(im_.reals.size());
        length_[kTexts] = int32_t(im_.texts.size());
        length_[kLogic] = int32_t(im_.bools.size());
        // Icons, maps and sprites have a minimum length even in an image without such records.
        // Index 0 for an icon or map, and 0 or 1 for a sprite, therefore passes the slot test in
        // Variable.
        length_[kIcons] = std::max<int32_t>(1, int32_t(im_.records[kSectionPicture].size()));
        length_[kMaps] = std::max<int32_t>(1, int32_t(im_.records[kSectionMap].size()));
        length_[kPictures] = int32_t(im_.records[kSectionBackground].size());
        length_[kSprites] = std::max<int32_t>(2, int32_t(im_.records[kSectionSprite].size()));
        length_[kSounds] = int32_t(im_.records[kSectionSound].size());
        length_[kMusic] = int32_t(im_.records[kSectionMusic].size());
        for (int t = 0; t < 2; ++t) {
            const std::vector<ProgItem>& items = im_.items[t];
            value_index_[t].resize(items.size());
            list_[t].assign(items.size(), -1);
            list_size_[t].assign(items.size(), 1);
            // Every item starts with its stored data_index, and the passes below replace some of
            // these. Items that no pass touches keep it, which is how Call gets from a global
            // function to its definition.
            for (size_t i = 0; i < items.size(); ++i) value_index_[t][i] = items[i].data_index;
            for (size_t i = 0; i < items.size(); ++i) {
                // An item that already belongs to a list is skipped, so a list nested in another
                // one counts as part of the outer list and takes its size.
                if (items[i].function_id != kFidList || (items[i].flags & kExcludedFlags) ||
                    list_[t][i] >= 0)
                    continue;
                int32_t size = ListSize(t, int32_t(i));
                int32_t end = int32_t(i) + shape_[t].subtree_size[i];
                for (int32_t j = int32_t(i); j < end; ++j) {
                    list_[t][size_t(j)] = int32_t(i);
                    list_size_[t][size_t(j)] = size;
                    int table = TableOfType(items[size_t(j)].function_id);
                    // Global list variables get a block of fresh slots at load.
                    if (t == 0 && j > int32_t(i) && table >= 0 && size >= 2) {
                        // The block is appended to the end of the table, and the variable's index
                        // is the first slot of it. With 10 reals and a list of 5 numbers, the
                        // index becomes 10 and the length 15; a second number variable in the same
                        // list starts at 15 and takes the length to 20.
                        value_index_[t][size_t(j)] = length_[table];
                        length_[table] += size;
                    }
                }
            }
            // A global variable without an initial value gets a slot of its own after them (a
            // local one has its entry in every frame).
            for (size_t i = 0; t == 0 && i < items.size(); ++i) {
                int table = TableOfType(items[i].function_id);
                // This runs after the list blocks, whose variables already have an index of 0 or
                // more and are passed over. If the length is 20 by now, the next number without a
                // value gets slot 20 and the length becomes 21.
                if (table >= 0 && value_index_[t][i] < 0) value_index_[t][i] = length_[table]++;
            }
            // Sprite properties address their sprite's slot.
            for (size_t i = 0; i < items.size(); ++i) {
                // This has to be the last pass: the sprite may have received its slot only in the
                // loop above, and copying earlier would give its properties the old -1.
                if (items[i].function_id != kFidSprite) continue;
                int32_t end = int32_t(i) + shape_[t].subtree_size[i];
                for (int32_t j = int32_t(i) + 1; j < end; ++j)
                    value_index_[t][size_t(j)] = value_index_[t][i];
            }
        }
    }

    // --- naming items in messages ---

    std::string TextOf(int32_t index) const {
        if (index < 0 || size_t(index) >= im_.texts.size()) return "";
        return WideToUtf8(im_.texts[size_t(index)]);
    }

    // The name of the GLOBAL or LOCAL item a reference refers to.
    std::string ObjectName(int t, int32_t index) const {
        // The index is used without a range check, so callers have to test ItemExists first.
        const ProgItem& item = im_.items[t][size_t(index)];
        std::string name = TextOf(item.name);
        if (!name.empty()) return "'" + name + "'";
        // A property names itself by its owner, a sprite or a list.
        int32_t p = shape_[t].parent[size_t(index)];
        if (p >= 0 && (IsSpriteProperty(item.function_id) || IsListProperty(item.function_id))) {
            std::string owner = TextOf(im_.items[t][size_t(p)].name);
            if (!owner.empty())
                return "'" + std::string(FindElement(item.function_id)->name) + "' of '" + owner +
                       "'";
        }
        return std::string(t == 0 ? "GLOBAL" : "LOCAL") + " item " + std::to_string(index);
    }

    bool IsReference(const ProgItem& item) const {
        return item.ref_block == kRefGlobal || item.ref_block == kRefLocal;
    }

    // How a message names a PROGRAM item.
    std::string Label(int32_t i) const {
        const ProgItem& item = P(i);
        // The most telling name is tried first: the written number, then the quoted text, then the
        // variable or function referred to, then the element, and last the bare id. A number that
        // has children is not shown by its text.
        if (item.function_id == kFidNum && Kids(i).empty() && !TextOf(item.name).empty())
            return TextOf(item.name);
        if (item.function_id == kFidTextConst && item.name >= 0 &&
            size_t(item.name) < im_.texts.size())
            return QuoteWide(im_.texts[size_t(item.name)]);
        int t = SectionSlot(item.ref_block);
        if (IsReference(item) && ItemExists(t, item.ref_index))
            return ObjectName(t, item.ref_index);
        const ElementInfo* e = FindElement(item.function_id);
        if (e) return "'" + std::string(e->name) + "'";
        return "FunctionId " + std::to_string(item.function_id);
    }

    // What an item is, for "X is ..., not <expected>".
    std::string WhatItIs(int32_t i, const ElementInfo& e) const {
        const ProgItem& item = P(i);
        if (item.function_id == kFidNum) return Label(i) + " is a number";
        if (item.function_id == kFidTextConst) return Label(i) + " is a text";
        // Values first, then command: "a number or a command".
        std::string kinds;
        // Counting from 1 and taking the remainder visits context 0 after all the others. The
        // order in the message thus rests on Cmd being context 0.
        for (int k = 1; k <= kContextCount; ++k) {
            Context c = Context(k % kContextCount);
            if (!(e.contexts & ContextBit(c))) continue;
            kinds += (kinds.empty() ? "" : " or ") + std::string(ContextNoun(c));
        }
        if (IsReference(item) && TableOfType(item.function_id) >= 0)
            return Label(i) + " is a " + VariableNoun(item.function_id) + " variable";
        return Label(i) + " is " + kinds;
    }

    // Items the compiler passes over.
    void Ignored(int32_t i, const std::string& why) { Report(i, why + ": it is ignored"); }

    void IgnoreFrom(int32_t i, size_t first, const std::string& why) {
        // Surplus items are reported without affecting whether the owner compiles. Comments among
        // them are passed over, so a note beside an operand causes no finding.
        const std::vector<int32_t>& kids = Kids(i);
        for (size_t k = first; k < kids.size(); ++k)
            if (P(kids[k]).function_id != kFidComment) Ignored(kids[k], why);
    }

    // --- the compile rules ---

    // The children of `owner` compiled as a sequence in `context`, groups entered. Comments
    // fall out of every sequence silently, as they are meant to.
    int Sequence(int32_t owner, Context context, const Where& where, bool skip_values = false) {
        int compiled = 0;
        // The two stacks run in step: the owners being walked and, for each, the position of its
        // next child. A group is pushed and its children are taken as if they stood in the owner,
        // so groups neither count as compiled nor get a finding of their own.
        std::vector<int32_t> stack{owner};
        std::vector<size_t> next{0};
        while (!stack.empty()) {
            const std::vector<int32_t>& kids = Kids(stack.back());
            if (next.back() >= kids.size()) {
                stack.pop_back();
                next.pop_back();
                continue;
            }
            int32_t c = kids[next.back()++];
            const ProgItem& item = P(c);
            if (item.function_id == kFidGroup) {
                if (!Kids(c).empty()) {
                    stack.push_back(c);
                    next.push_back(0);
                }
                continue;
            }
            if (item.function_id == kFidComment) continue;
            // Case has already checked these values against the selector type. Without this test
            // they would be analysed again here as commands and reported wrongly.
            if (skip_values && item.function_id == kFidCaseEqu) {
                // A value of the branch itself; one inside a group the case never finds.
                if (stack.size() > 1)
                    Ignored(c, Label(c) + " inside a group is not seen by 'case'");
                continue;
            }
            if (Analyze(c, context, where)) ++compiled;
        }
        return compiled;
    }

    bool Analyze(int32_t i, Context context, const Where& where) {
        // The tests run from the outside in: excluded, then unknown id, then no shape for this
        // context. The first that fails gives the finding, and nothing below the item is looked
        // at, so a rejected item does not bring a trail of findings from its children.
        const ProgItem& item = P(i);
        if (item.flags & kExcludedFlags) {
            char flags[16];
            // Only the bits that exclude are shown: an item with flags 0x31 is reported as 0x10.
            std::snprintf(flags, sizeof flags, "0x%X", unsigned(item.flags & kExcludedFlags));
            Report(i, Label(i) + " is excluded (flags " + flags + ")", where);
            return false;
        }
        const ElementInfo* e = FindElement(item.function_id);
        if (!e) {
            Report(i, "FunctionId " + std::to_string(item.function_id) + " is no element", where);
            return false;
        }
        const ElementShape* shape = FindShape(*e, context);
        if (!shape) {
            // An element without a single context cannot be described as "a number" or "a
            // command", so the message names what was wanted instead.
            if (e->contexts == 0)
                Report(i, Label(i) + " has no meaning as " + std::string(ContextNoun(context)),
                       where);
            else
                Report(i, WhatItIs(i, *e) + ", not " + ContextNoun(context), where);
            return false;
        }
        switch (shape->kind) {
            case ShapeKind::Emit:
            case ShapeKind::Constant:
                // The surplus children are reported, but the item still compiles.
                IgnoreFrom(i, 0, Label(i) + " takes nothing");
                return true;
            case ShapeKind::Literal:
                return true;
            case ShapeKind::Operand:
                return Operand(i, *shape, where);
            case ShapeKind::Nary:
                return Nary(i, *shape, where);
            case ShapeKind::Slots:
                // Slots has no result to return, because a slot that is missing or does not
                // compile falls back to its default and the item stays valid.
                Slots(i, *shape);
                return true;
            case ShapeKind::Variable:
                return Variable(i, context, *shape, where);
            case ShapeKind::Call:
                return Call(i, context, where);
            case ShapeKind::Case:
                return Case(i, *shape, where);
        }
        return true;
    }

    bool Operand(int32_t i, const ElementShape& shape, const Where& where) {
        const std::vector<int32_t>& kids = Kids(i);
        const bool has_default = shape.operand_default != nullptr;
        // Without a default, a bad operand takes the whole item with it, so the sentence is built
        // here from the outer Where and the item's own label. If 'x' stands in a sum labelled '+',
        // a bad operand of 'x' is reported with "'x' is left out of '+'", and no second finding is
        // needed for 'x'.
        Where fallback = has_default ? Where{false, Label(i) + " takes its default operand (" +
                                                        shape.operand_default + ")"}
                                     : Where{false, where.Say(Label(i))};
        // An absent operand is a normal way to ask for the default, so it is reported only when
        // there is none.
        if (kids.empty()) {
            if (!has_default) Report(i, Label(i) + " has no operand", where);
            return has_default;
        }
        bool ok = Analyze(kids[0], shape.operand, fallback);
        IgnoreFrom(i, 1, "only the first item is the operand of " + Label(i));
        return ok || has_default;
    }

    bool Nary(int32_t i, const ElementShape& shape, const Where& where) {
        if (Kids(i).empty()) {
            Report(i, Label(i) + " has no operands", where);
            return false;
        }
        // One operand that compiles is enough; the bad ones are reported and dropped one by one.
        // When all fail, a further finding tells what becomes of the item itself.
        if (Sequence(i, shape.operand, {true, " is left out of " + Label(i)}) > 0) return true;
        Report(i, Label(i) + " has no operand that compiles", where);
        return false;
    }

    // The parameter slots in fetch order; the first slot item with content that compiles is
    // the slot's value, else its default.
    void Slots(int32_t i, const ElementShape& shape) {
        const std::vector<int32_t>& kids = Kids(i);
        // Slots are taken in table order, whatever order the children have. Slot items without
        // content are not candidates, so an empty one just leaves the next candidate or the
        // default in force, without a finding.
        for (const SlotInfo& slot : shape.slots) {
            std::vector<int32_t> candidates;
            for (int32_t c : kids)
                if (P(c).function_id == slot.slot && !Kids(c).empty()) candidates.push_back(c);
            const std::string name = "'" + std::string(slot.name) + "' of " + Label(i);
            bool given = false;
            for (size_t k = 0; k < candidates.size(); ++k) {
                int32_t c = candidates[k];
                if (given) {
                    Ignored(c, name + " is given already");
                    continue;
                }
                if (slot.context == Context::Cmd) {
                    // A command slot counts as given once at least one command in it compiles. If
                    // none does, the next candidate for the same slot gets its turn.
                    given = Sequence(c, Context::Cmd, LeftOut()) > 0;
                    continue;
                }
                Where fallback{false, k + 1 < candidates.size() ? "the next " + name + " is used"
                                                                : name + " takes its default (" +
                                                                      DefaultText(slot) + ")"};
                given = Analyze(Kids(c)[0], slot.context, fallback);
                IgnoreFrom(c, 1, "only the first item of " + name + " counts");
            }
        }
        // Children that match no slot of the shape were not touched by the loop above and are
        // reported here.
        for (int32_t c : kids) {
            int32_t f = P(c).function_id;
            bool is_slot = std::any_of(shape.slots.begin(), shape.slots.end(),
                                       [&](const SlotInfo& s) { return s.slot == f; });
            if (!is_slot && f != kFidComment)
                Ignored(c, Label(c) + " is not a slot of " + Label(i));
        }
    }

    // Reads and assignments of variables, list properties and sprite properties.
    bool Variable(int32_t i, Context context, const ElementShape& shape, const Where& where) {
        const ProgItem& item = P(i);
        // Analyze has found the element before it calls this method, so the lookup cannot give
        // null here.
        const std::string element = FindElement(item.function_id)->name;
        if (!IsReference(item) || !ItemExists(SectionSlot(item.ref_block), item.ref_index)) {
            Report(i, "'" + element + "' refers to no variable", where);
            return false;
        }
        int t = SectionSlot(item.ref_block);
        const ProgItem& target = im_.items[t][size_t(item.ref_index)];
        const std::string name = ObjectName(t, item.ref_index);
        // FunctionId 0 reads an icon variable as its own id does.
        const int32_t expected_id = item.function_id == 0 ? 44 : item.function_id;
        if (target.function_id != expected_id) {
            Report(i, "'" + element + "' refers to " + name + ", which is no " + element, where);
            return false;
        }
        // A list property is judged by its list alone and has no slot of its own to test.
        // Everything else has to fit the table of its type.
        if (IsListProperty(item.function_id)) {
            if (list_[t][size_t(item.ref_index)] < 0) {
                Report(i, name + " belongs to no list", where);
                return false;
            }
        } else {
            int table =
                IsSpriteProperty(item.function_id) ? kSprites : TableOfType(item.function_id);
            int32_t slot = value_index_[t][size_t(item.ref_index)];
            // A global needs an index from 0 up to the table's length, as laid out by
            // LayOutTables; with a length of 10, index 12 fails. A negative index is accepted for
            // a local, which has its entry in the frame instead.
            if (table >= 0 && (slot >= length_[table] || (t == 0 && slot < 0))) {
                Report(i,
                       name + " has no value slot (its value index " + std::to_string(slot) +
                           " lies outside its table)",
                       where);
                return false;
            }
        }
        const std::vector<int32_t>& kids = Kids(i);
        // The same element reads in a value context and assigns in a command context. A read
        // compiles even if it has children, while an assignment needs a first child that compiles
        // in the type's own context.
        if (context != Context::Cmd) {
            IgnoreFrom(i, 0, name + " is read here");
            return true;
        }
        const std::string assignment = "the assignment to " + name;
        if (kids.empty()) {
            Report(i, assignment + " has no value", where);
            return false;
        }
        bool ok = Analyze(kids[0], shape.operand, {false, where.Say(assignment)});
        IgnoreFrom(i, 1, "only the first item is assigned to " + name);
        return ok;
    }

    // The value context of a variable type, from its read shape.
    static bool ReadContext(int32_t fid, Context* context) {
        // The first variable shape that is not a command decides the type. On false *context is
        // left unset, so the caller must not read it.
        const ElementInfo* e = FindElement(fid);
        if (!e) return false;
        for (const ElementShape& s : e->shapes) {
            if (s.kind == ShapeKind::Variable && s.context != Context::Cmd) {
                *context = s.context;
                return true;
            }
        }
        return false;
    }

    // Checks the reference, the callee and the arguments but does not walk into the callee's body,
    // so functions that call themselves or each other cannot make the check loop. A bad argument
    // never makes the call fail; the parameter keeps its initial value.
    bool Call(int32_t i, Context context, const Where& where) {
        const ProgItem& item = P(i);
        const std::vector<int32_t>& kids = Kids(i);
        int t = SectionSlot(item.ref_block);
        if (!IsReference(item) || !ItemExists(t, item.ref_index)) {
            Report(i, "'function' refers to no function", where);
            return false;
        }
        const std::string name = ObjectName(t, item.ref_index);
        const ProgItem& target = im_.items[t][size_t(item.ref_index)];
        if (t == 1) {
            // A local function runs in its caller's frame: a command without arguments.
            if (target.data_block != kSectionProgram || target.data_index < 0 ||
                size_t(target.data_index) >= im_.items[2].size()) {
                Report(i, "function " + name + " has no body", where);
                return false;
            }
            if (context != Context::Cmd) {
                Report(i, "local function " + name + " has no result: it runs only as a command",
                       where);
                return false;
            }
            IgnoreFrom(i, 0, "a local function takes no arguments");
            return true;
        }
        if (target.data_block != kSectionLocal) {
            Report(i, name + " is no function", where);
            return false;
        }
        // A global function is reached in steps: the call names a GLOBAL item, that item's index
        // names the LOCAL definition, and the definition's data_index names the body in PROGRAM.
        // IsDefinition checks the last two.
        int32_t def = value_index_[0][size_t(item.ref_index)];
        if (!IsDefinition(def)) {
            Report(i, "function " + name + " has no definition with a body", where);
            return false;
        }
        if (context != Context::Cmd && !HasResult(def, context)) {
            Report(i, "function " + name + " has no result that is " + ContextNoun(context), where);
            return false;
        }
        // Arguments: for each plain variable of the definition, the first child that refers
        // to it and has a value.
        std::vector<bool> used(kids.size(), false);
        // The range starts at the definition itself and covers all of its subtree, so nested
        // variables are candidates for arguments too.
        int32_t end = def + shape_[1].subtree_size[size_t(def)];
        for (int32_t j = def; j < end; ++j) {
            const ProgItem& var = im_.items[1][size_t(j)];
            Context value_context;
            // The order of the two tests matters: value_context is set only when ReadContext
            // returns true, and otherwise the loop moves on before it is used.
            if (TableOfType(var.function_id) < 0 || !ReadContext(var.function_id, &value_context))
                continue;
            // Variables in a list of two or more entries cannot be set by an argument. One in a
            // list of size 1 is treated like a plain variable.
            if (list_[1][size_t(j)] >= 0 && list_size_[1][size_t(j)] > 1) continue;
            for (size_t k = 0; k < kids.size(); ++k) {
                const ProgItem& arg = P(kids[k]);
                if (arg.ref_block != kRefLocal || arg.ref_index != j || Kids(kids[k]).empty())
                    continue;
                // Marked even if the value turns out not to compile, since the child was still
                // meant for this variable. A second child for the same variable stays unmarked and
                // is reported below as no argument.
                used[k] = true;
                const std::string argument = ObjectName(1, j) + " of " + name;
                Analyze(Kids(kids[k])[0], value_context,
                        {false, argument + " starts from its initial value"});
                IgnoreFrom(kids[k], 1, "only the first item is the value of " + argument);
                break;
            }
        }
        for (size_t k = 0; k < kids.size(); ++k)
            if (!used[k] && P(kids[k]).function_id != kFidComment)
                Ignored(kids[k], Label(kids[k]) + " is no argument of " + name);
        return true;
    }

    // The callee's result of the context's type: in its first oparam, a variable (every one
    // has its entry in the frame).
    bool HasResult(int32_t def, Context context) const {
        for (int32_t c : kids_[1][size_t(def)]) {
            if (im_.items[1][size_t(c)].function_id != kFidOparam) continue;
            int32_t end = c + shape_[1].subtree_size[size_t(c)];
            // The result is the first item of the context's own type (43 for numbers, ...).
            const int32_t type = kContextSlotIds[int(context)] - 20000;
            for (int32_t j = c; j < end; ++j)
                if (im_.items[1][size_t(j)].function_id == type) return true;
            // The search ends with the first oparam: a fitting variable in a later one does not
            // count as the result.
            return false;
        }
        return false;
    }

    bool Case(int32_t i, const ElementShape& shape, const Where& where) {
        const std::vector<int32_t>& kids = Kids(i);
        // The order settles ties: a selector that would compile as more than one type takes the
        // one listed first, and all branch values are then checked against that type.
        static constexpr Context kSelectorOrder[] = {Context::Num, Context::Bool, Context::Icon,
                                                     Context::Map, Context::Spr,  Context::Mus,
                                                     Context::Pic, Context::Snd,  Context::Txt};
        bool typed = false;
        Context type = Context::Num;
        std::vector<int32_t> passed;  // selectors that compile as no type, before the one taken
        for (int32_t c : kids) {
            if (P(c).function_id != kFidCaseExpr || Kids(c).empty() || typed) continue;
            passed.push_back(c);
            for (Context candidate : kSelectorOrder) {
                // A counter and not a flag, so that a case met inside a selector under trial can
                // raise and lower it without turning the outer trial loud.
                ++quiet_;
                bool ok = Analyze(Kids(c)[0], candidate, LeftOut());
                --quiet_;
                if (ok) {
                    typed = true;
                    type = candidate;
                    passed.pop_back();
                    // The trial that succeeded was silent, so the same item is analysed once more
                    // with reporting on. Failed trials are not repeated, as a mismatch with a type
                    // that was not chosen is no finding.
                    Analyze(Kids(c)[0], candidate, LeftOut());  // what it ignores, said once
                    break;
                }
            }
        }
        if (!typed) {
            Report(i, Label(i) + " has no selector that compiles", where);
            return false;
        }
        // Reported only once a later selector has been taken. Without one, the finding above
        // already covers them all.
        for (int32_t c : passed) Ignored(c, Label(c) + " has no value that compiles as a selector");
        for (int32_t on : kids) {
            if (P(on).function_id != kFidCaseOn) continue;
            // Only direct children of the branch are looked at for values. Sequence then walks the
            // same branch for its commands, passes over these values and reports the ones hidden
            // in groups.
            for (int32_t value : Kids(on)) {
                if (P(value).function_id != kFidCaseEqu || Kids(value).empty()) continue;
                Analyze(Kids(value)[0], type, {true, " is left out of the values of 'case'"});
            }
            Sequence(on, Context::Cmd, LeftOut(), true);
        }
        for (const SlotInfo& slot : shape.slots) {
            // The break leaves only the inner loop: the first item for the slot with a command
            // that compiles is taken, and one where everything fails gives way to the next.
            for (int32_t c : kids)
                if (P(c).function_id == slot.slot && !Kids(c).empty())
                    if (Sequence(c, Context::Cmd, LeftOut()) > 0) break;
        }
        for (int32_t c : kids) {
            int32_t f = P(c).function_id;
            if (f != kFidCaseExpr && f != kFidCaseOn && f != kFidDefault && f != kFidComment)
                Ignored(c, Label(c) + " is no part of 'case'");
        }
        return true;
    }

    // Held by reference, so the image has to outlive the checker and stay unchanged while it runs.
    const ImageFile& im_;
    TreeShape shape_[kTreeSectionCount];
    std::vector<std::vector<int32_t>> kids_[kTreeSectionCount];
    // Table lengths as they are after the load, with the added slots for lists and unset globals,
    // and not the sizes stored in the image.
    int32_t length_[kTableCount] = {};
    // Indexed by section, 0 for GLOBAL and 1 for LOCAL, then by item. PROGRAM items have no entry.
    std::vector<int32_t> value_index_[2];
    std::vector<int32_t> list_[2];       // per item: the list item it belongs to, or -1
    std::vector<int32_t> list_size_[2];  // per item: its list's size
    int quiet_ = 0;                      // above 0 while a case tries selector types
    std::vector<CheckFinding> out_;
};

}  // namespace

std::vector<CheckFinding> CheckProgram(const ImageFile& image) {
    // The checker gathers its state and findings over a single Run, so each check gets a fresh
    // one.
    return Checker(image).Run();
}

std::string FormatFinding(const CheckFinding& finding, const std::string& file,
                          const ItemPositions* positions, const std::string& prefix) {
    // This turns a section number into an index of positions->items, which relies on the tree
    // sections being numbered in a row from GLOBAL.
    int t = finding.section - kSectionGlobal;
    // Index -1 marks a finding about a whole section or the program, which has no item to point
    // at.
    if (finding.index < 0) return file + ": " + prefix + finding.message;
    // With a known position the result starts like "a.wxs:12:5: ". Without positions, or with
    // fewer of them than items, it falls back to the section name and item index, so a finding can
    // be formatted for an image that has no source text.
    if (positions && t >= 0 && t < kTreeSectionCount &&
        size_t(finding.index) < positions->items[t].size()) {
        const SourcePos& pos = positions->items[t][size_t(finding.index)];
        return file + ":" + std::to_string(pos.line) + ":" + std::to_string(pos.column) + ": " +
               prefix + finding.message;
    }
    return file + ": " + kSectionNames[finding.section] + " item " + std::to_string(finding.index) +
           ": " + prefix + finding.message;
}

}  // namespace wexel::tools
