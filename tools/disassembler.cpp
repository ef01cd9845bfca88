/*
 * Turns a decoded program image into the assembler's text and hands it out only if assembling that
 * text gives the same bytes again. Disassemble tries a structured form before a plain sectioned
 * one. For each try a Disassembler classifies the items, replays how constants and imports would
 * be laid out, picks identifiers and builds a tree of Doc nodes that Render prints. The passes
 * share vectors indexed by section and item, so they must run in the order Run gives them. Words
 * the assembler would produce by itself are left out, and the others are spelled out as keys.
 */
#include "tools/disassembler.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <set>
#include <unordered_set>

#include "engine/elements.h"
#include "tools/assembler.h"
#include "tools/media.h"
#include "tools/media_records.h"
#include "tools/program_scope.h"
#include "tools/sexpr.h"

namespace wexel::tools {

namespace {

// A printed form: `text` is an atom, or the opening of a list ("(head atoms :keys") whose
// children follow on their own lines.
struct Doc {
    // For a list this lacks the closing parenthesis, which the renderer adds after the children.
    // An atom's text is printed untouched and may itself be a complete parenthesised form, such as
    // "(png ...)".
    std::string text;
    bool atom = false;
    std::vector<Doc> kids;
};

Doc Atom(std::string t) {
    return {std::move(t), true, {}};
}
// `t` may already hold several words and keys: "set x :icon 3" opens the list "(set x :icon 3".
Doc Form(const std::string& t) {
    // Built by appending: GCC 12 at -O3 warns falsely about "(" + std::string&&.
    std::string text = "(";
    text += t;
    return {std::move(text), false, {}};
}

// The form on one line, or "" when it is longer than `limit` characters.
std::string OneLine(const Doc& d, size_t limit) {
    std::string s = d.text;
    for (const Doc& k : d.kids) {
        // Stopping here bounds the work on a big tree by the line limit, and it keeps the
        // subtraction below from wrapping, since s.size() is less than `limit` from here on.
        if (s.size() >= limit) return "";
        std::string sub = k.atom ? k.text : OneLine(k, limit - s.size());
        // An empty string means "too long" all the way up, so one child that does not fit makes
        // the whole form break into lines.
        if (sub.empty()) return "";
        s += " " + sub;
    }
    if (!d.atom) s += ")";
    return s.size() <= limit ? s : "";
}

// Each form is first tried on one line and broken up only if that fails. The 96 characters cover
// the indent and the form itself. Closing parentheses of the enclosing lists are added afterwards,
// so a line can end a little beyond the limit.
void Render(const Doc& d, int indent, std::string* out) {
    if (d.atom) {
        *out += d.text;
        return;
    }
    // Short forms stay on one line; longer ones put each child on its own.
    constexpr size_t kLineLimit = 96;
    // The indent starts at 0 and is capped at 64 further down, so this holds with the present
    // constants. It protects the unsigned subtraction if either constant is changed.
    if (size_t(indent) < kLineLimit) {
        std::string line = OneLine(d, kLineLimit - size_t(indent));
        if (!line.empty()) {
            *out += line;
            return;
        }
    }
    *out += d.text;
    // Deep trees stop indenting further, so the text grows with the items, not with the
    // square of the depth.
    constexpr int kMaxIndent = 64;
    const int inner = std::min(indent + 2, kMaxIndent);
    for (const Doc& k : d.kids) {
        *out += '\n';
        out->append(size_t(inner), ' ');
        Render(k, inner, out);
    }
    *out += ')';
}

std::string Int(int64_t v) {
    return std::to_string(v);
}

// Drops the success flag. A caller that must know whether a text survives the conversion compares
// the result with the original wide string, as ChooseIdents does.
std::u16string Utf8ToWideOk(const std::string& s) {
    bool ok = true;
    return Utf8ToWide(s, &ok);
}

std::string Hex(uint32_t v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%X", v);
    return buf;
}

// Prints a real so that the same 64 bits can be read back. Only one NaN pattern is written as
// "nan"; one with another sign or payload, such as 0xFFF8000000000000, goes out as its bits,
// because the word alone would lose them.
std::string RealText(uint64_t bits) {
    double d;
    std::memcpy(&d, &bits, sizeof d);
    if (std::isnan(d)) {
        if (bits == 0x7FF8000000000000ull) return "nan";
        char buf[32];
        std::snprintf(buf, sizeof buf, "(bits 0x%016llX)", static_cast<unsigned long long>(bits));
        return buf;
    }
    if (std::isinf(d)) return d > 0 ? "inf" : "-inf";
    char buf[64];
    // Without a precision argument to_chars gives the shortest text that reads back as the same
    // double, so 0.1 prints as "0.1". That takes at most 24 characters, which is why the error
    // code can be ignored with a 64-byte buffer.
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, d);
    (void)ec;
    return std::string(buf, end);
}

// Words that a name given by the program cannot take as its identifier, because the text
// form gives them another meaning where names are read.
const std::unordered_set<std::string>& ReservedWords() {
    // Built once, on first use: the fixed words plus the name of every element.
    static const std::unordered_set<std::string> words = [] {
        std::unordered_set<std::string> w = {"set",    "call", "inf",       "-inf",
                                             "nan",    "bits", "params",    "result",
                                             "locals", "body", "definition"};
        // Slot names stay usable: where one would be read as a slot, the name is written
        // as (set name) or (call name ...).
        for (const ElementInfo& e : AllElements()) w.insert(e.name);
        return w;
    }();
    return words;
}

enum class Kind {
    Generic,         // any element, by name
    Variable,        // a value-type declaration
    List,            // a list declaration
    MainEntry,       // GLOBAL item of the main function
    GlobalFunction,  // GLOBAL item of a function
    Definition,      // LOCAL definition (of a global or a local function)
    Body,            // top-level PROGRAM item
};

class Disassembler {
public:
    // Only references to `image` and `options` are kept, so both must outlive this object.
    Disassembler(const ImageFile& image, const DisassemblyOptions& options, bool sectioned)
        : im_(image), options_(options), sectioned_(sectioned) {}

    bool Run(Disassembly* out);

private:
    const std::vector<ProgItem>& Items(int t) const { return im_.items[t]; }
    bool Classify();
    void DecideConstants();
    void DecideImports(bool explicit_list);
    void ChooseIdents();
    std::string Keys(int t, int32_t i, const ProgItem& expected, bool name_implied_alloc,
                     const std::u16string* implied_text, bool data_implied);
    std::string NameKey(int t, int32_t i, bool implied_alloc, const std::u16string* implied_text);
    std::string DataKey(int t, int32_t i, int32_t implied_block, int32_t implied_index,
                        bool implied_alloc);
    std::string CommonKeys(int t, int32_t i, int32_t expected_fid, bool builtin);
    std::string HeadFor(int t, int32_t i, int32_t parent_fid, bool decl);
    Doc Decl(int t, int32_t i);
    Doc DeclGeneric(int t, int32_t i);
    Doc FunctionDoc(int32_t global_index, int32_t def);
    void DefinitionParts(int32_t def, Doc* into, bool main);
    Doc BodyItem(int32_t i, int32_t def, int32_t parent_fid, bool no_bare_literal);
    Doc RawItem(int t, int32_t i);
    void Media(std::vector<Doc>* forms, Disassembly* out);
    bool EditableMedia(int32_t section, size_t index, Doc* entry, Disassembly* out);
    std::vector<std::string> GridRows(const Bytes& record);
    void Container(std::vector<Doc>* forms);

    const ImageFile& im_;
    const DisassemblyOptions& options_;
    bool sectioned_;
    // In this and the following arrays the first index is the tree: 0 GLOBAL, 1 LOCAL, 2 PROGRAM.
    // The vectors inside are indexed by item number.
    TreeShape shape_[kTreeSectionCount];
    std::vector<std::vector<int32_t>> kids_[kTreeSectionCount];
    std::vector<Kind> kind_[kTreeSectionCount];
    // True where the item's name word is the next free text record, so the text itself can be
    // printed and the assembler will number it the same way. data_alloc_ says the same of the data
    // words.
    std::vector<bool> name_alloc_[kTreeSectionCount];
    std::vector<bool> data_alloc_[kTreeSectionCount];
    // True where a built-in's reference index is the one that import numbering gives anyway, so no
    // :ref key is needed. It stays false for items that are not built-ins.
    std::vector<bool> ref_natural_[kTreeSectionCount];
    // How many records of each pool the items have claimed so far. Claims are made strictly in
    // order, so each count is also the next free index and, at the end, the start of the leftovers
    // that Container lists.
    size_t text_used_ = 0, real_used_ = 0, bool_used_ = 0;
    bool explicit_imports_ = false;
    // Identifiers of global and local items; an empty string means the item has none.
    std::vector<std::string> idents_[2];
    // Set by ChooseIdents, so it is null in the sectioned form. BodyItem relies on it and is
    // reached only through FunctionDoc, which the sectioned form does not use.
    std::unique_ptr<ProgramScope> scope_;
    std::vector<int32_t> defs_;              // LOCAL definitions in order
    std::vector<int32_t> global_functions_;  // GLOBAL function items in order
};

// Builds the shape and child lists of each tree, then checks that the items follow the layout the
// structured form can express. False means they do not, and Disassemble moves on to the sectioned
// form. In sectioned mode the layout is not checked and every kind stays Generic.
bool Disassembler::Classify() {
    for (int t = 0; t < kTreeSectionCount; ++t) {
        shape_[t] = ShapeOfTree(Items(t));
        kids_[t].assign(Items(t).size(), {});
        for (size_t i = 0; i < Items(t).size(); ++i) {
            int32_t p = shape_[t].parent[i];
            // Children are added in item order, so back() of a child list is the last sibling;
            // CommonKeys depends on that.
            if (p >= 0) kids_[t][size_t(p)].push_back(int32_t(i));
        }
        kind_[t].assign(Items(t).size(), Kind::Generic);
    }
    if (sectioned_) return true;
    const std::vector<ProgItem>& g = Items(0);
    const std::vector<ProgItem>& l = Items(1);
    const std::vector<ProgItem>& p = Items(2);
    if (g.empty() || l.empty()) return false;
    auto is_def = [&](int32_t i) {
        return l[size_t(i)].function_id == kFidFunction &&
               l[size_t(i)].data_block == kSectionProgram;
    };
    // GLOBAL: the main function's item first, function items without children.
    if (g[0].function_id != kFidFunction || g[0].data_block != kSectionLocal ||
        g[0].data_index != 0 || !kids_[0][0].empty() || shape_[0].parent[0] != -1)
        return false;
    kind_[0][0] = Kind::MainEntry;
    for (size_t i = 1; i < g.size(); ++i) {
        const ProgItem& it = g[i];
        // A function item whose data does not point into LOCAL stays Generic, and HeadFor then
        // writes it by number so that it is not read as a function declaration.
        if (it.function_id == kFidFunction && it.data_block == kSectionLocal) {
            if (!kids_[0][i].empty()) return false;
            kind_[0][i] = Kind::GlobalFunction;
            global_functions_.push_back(int32_t(i));
        } else if (ValueSectionOfType(it.function_id) >= 0) {
            kind_[0][i] = Kind::Variable;
        } else if (it.function_id == kFidList) {
            kind_[0][i] = Kind::List;
        }
    }
    // LOCAL: definitions at the top level, main first, then one per global function in order.
    std::vector<int32_t> top;
    for (size_t i = 0; i < l.size(); ++i) {
        if (shape_[1].parent[i] < 0) {
            if (!is_def(int32_t(i))) return false;
            top.push_back(int32_t(i));
        }
    }
    // With two global functions there must be three top-level definitions: top[0] for main, top[1]
    // for the first function and top[2] for the second. The text has no way to state another
    // pairing.
    if (top.empty() || top[0] != 0 || top.size() != global_functions_.size() + 1) return false;
    for (size_t k = 0; k < global_functions_.size(); ++k)
        if (g[size_t(global_functions_[k])].data_index != top[k + 1]) return false;
    for (size_t i = 0; i < l.size(); ++i) {
        const ProgItem& it = l[i];
        // Unlike `top`, defs_ takes nested definitions too, in item order. If main holds a local
        // function g and a global function f follows, the order is main, g, f, and the bodies
        // below must come in that order as well.
        if (is_def(int32_t(i))) {
            kind_[1][i] = Kind::Definition;
            defs_.push_back(int32_t(i));
        } else if (ValueSectionOfType(it.function_id) >= 0) {
            kind_[1][i] = Kind::Variable;
        } else if (it.function_id == kFidList) {
            kind_[1][i] = Kind::List;
        }
    }
    // PROGRAM: one body per definition, in the order of the definitions.
    std::vector<int32_t> bodies;
    for (size_t i = 0; i < p.size(); ++i)
        if (shape_[2].parent[i] < 0) bodies.push_back(int32_t(i));
    if (bodies.size() != defs_.size()) return false;
    for (size_t k = 0; k < defs_.size(); ++k) {
        // A definition names its body by the body's PROGRAM item index.
        if (l[size_t(defs_[k])].data_index != bodies[k]) return false;
        kind_[2][size_t(bodies[k])] = Kind::Body;
    }
    // The main definition needs its markers unless they are written out.
    bool has_holder = false;
    // The assembler adds params and result markers to a main function written without any. An
    // image whose main has neither would therefore come back with extra items, so it is refused
    // here.
    for (int32_t c : kids_[1][0]) {
        int32_t f = l[size_t(c)].function_id;
        if (f == kFidIparam || f == kFidOparam) has_holder = true;
    }
    return has_holder;
}

// Replays the assembler's layout: items in section order, name before data. A word that
// equals the next free record is written as a literal, which the assembler puts there again.
void Disassembler::DecideConstants() {
    // The counters run on across all three trees, so the order of this walk decides what is
    // claimed. With two texts, the first item naming text 0 claims it and prints the string. A
    // later item that names text 0 again finds the counter at 1 and is written with ":name 0".
    for (int t = 0; t < kTreeSectionCount; ++t) {
        name_alloc_[t].assign(Items(t).size(), false);
        data_alloc_[t].assign(Items(t).size(), false);
        for (size_t i = 0; i < Items(t).size(); ++i) {
            const ProgItem& it = Items(t)[i];
            // The sectioned form claims nothing, neither names nor data. Its items carry plain
            // numbers, and Container lists all the records.
            if (!sectioned_ && it.name >= 0 && size_t(it.name) == text_used_ &&
                text_used_ < im_.texts.size()) {
                name_alloc_[t][i] = true;
                ++text_used_;
            }
            if (sectioned_ || t == 2 || it.data_index < 0) continue;
            Kind k = kind_[t][i];
            bool literal_ok = false;
            if (k == Kind::Variable) {
                int32_t s = ValueSectionOfType(it.function_id);
                // A variable can show a literal only if its data lies in the pool of its own type.
                // Data in another pool is written as a :data key.
                literal_ok = it.data_block == s &&
                             (s == kSectionReal || s == kSectionText || s == kSectionBool);
            } else if (k == Kind::Generic && !IsNameValued(it.function_id)) {
                // A literal in a declaration is a plain number or a string.
                literal_ok =
                    it.data_block == kSectionText ||
                    (it.data_block == kSectionReal && size_t(it.data_index) < im_.reals.size() &&
                     IsNumberToken(RealText(im_.reals[size_t(it.data_index)])));
            }
            if (!literal_ok) continue;
            size_t* used = it.data_block == kSectionReal   ? &real_used_
                           : it.data_block == kSectionText ? &text_used_
                                                           : &bool_used_;
            size_t available = it.data_block == kSectionReal   ? im_.reals.size()
                               : it.data_block == kSectionText ? im_.texts.size()
                                                               : im_.bools.size();
            // The second test matters once a pool is used up: with three reals all claimed, an
            // index of 3 equals the counter but no record stands behind it, so it must stay a
            // number.
            if (size_t(it.data_index) == *used && *used < available) {
                data_alloc_[t][i] = true;
                ++*used;
            }
        }
    }
}

// The first pass rebuilds the import list that the items imply by first use. If that differs from
// the image's list, a second pass measures the items against the image's own list, which Run then
// writes out as an imports form. The second pass does not recurse again.
void Disassembler::DecideImports(bool explicit_list) {
    std::vector<std::string> list;
    for (int t = 0; t < kTreeSectionCount; ++t) {
        ref_natural_[t].assign(Items(t).size(), false);
        for (size_t i = 0; i < Items(t).size(); ++i) {
            const ProgItem& it = Items(t)[i];
            if (it.ref_block != kRefBuiltIn) continue;
            int32_t p = shape_[t].parent[i];
            std::string name =
                ImportNameFor(it.function_id, p < 0 ? -1 : Items(t)[size_t(p)].function_id);
            const std::vector<std::string>& names = explicit_list ? im_.imports : list;
            // Stays -1 for an element without an import name, so such an item counts as natural
            // only if its stored index is -1.
            int32_t expected = -1;
            if (!name.empty()) {
                auto found = std::find(names.begin(), names.end(), name);
                if (found != names.end())
                    expected = int32_t(found - names.begin());
                else if (!explicit_list)
                    expected = int32_t(list.size());
            }
            // Take imports A, B where an item using B (index 1) comes before one using A (index
            // 0). B would be expected at 0, does not match and is not added; A matches and is
            // added. The list ends as just A, which differs from the image's, and the explicit
            // pass follows.
            if (it.ref_index == expected) {
                ref_natural_[t][i] = true;
                if (!explicit_list && expected == int32_t(list.size())) list.push_back(name);
            }
        }
    }
    explicit_imports_ = explicit_list;
    // The second call overwrites ref_natural_ completely, so nothing of the first attempt remains.
    if (!explicit_list && list != im_.imports) DecideImports(true);
}

// Gives declarations the names used in the text. It needs the kinds from Classify and the claims
// from DecideConstants, because a program's own name is used only where its text record would be
// laid out again.
void Disassembler::ChooseIdents() {
    const std::unordered_set<std::string>& reserved = ReservedWords();
    for (int t = 0; t < 2; ++t) {
        idents_[t].assign(Items(t).size(), "");
        std::set<std::pair<int32_t, std::string>> used;  // (scope, ident)
        for (size_t i = 0; i < Items(t).size(); ++i) {
            Kind k = kind_[t][i];
            // Top-level definitions get no identifier here: main is written as "main", and the
            // others go under the name of their GLOBAL item.
            bool wants = k == Kind::Variable || k == Kind::List || k == Kind::GlobalFunction ||
                         (k == Kind::Definition && t == 1 && shape_[1].parent[i] >= 0);
            if (!wants) continue;
            // Scope: global items share one; local items their innermost definition's.
            int32_t scope = -1;
            // The walk starts at the parent, so a local function's own name belongs to the
            // definition around it and not to itself. For globals the loop does not run, and the
            // scope stays -1.
            for (int32_t a = shape_[t].parent[i]; t == 1 && a >= 0; a = shape_[1].parent[size_t(a)])
                if (kind_[1][size_t(a)] == Kind::Definition) {
                    scope = a;
                    break;
                }
            const ProgItem& it = Items(t)[i];
            std::string ident;
            if (name_alloc_[t][i]) {
                std::string text = WideToUtf8(im_.texts[size_t(it.name)]);
                // The stored name is used only if it reads as a symbol, does not begin with the
                // "$" of generated names, has no other meaning in the text, converts back to the
                // same wide string and is still free in its scope. Of two locals called x in one
                // definition, the second gets a generated name.
                if (IsSymbolToken(text) && text[0] != '$' && !reserved.count(text) &&
                    Utf8ToWideOk(text) == im_.texts[size_t(it.name)] && !used.count({scope, text}))
                    ident = text;
            }
            if (ident.empty()) {
                // Lists need no identifier of their own; their members name them.
                if (k == Kind::List && !name_alloc_[t][i]) continue;
                // The item number makes this unique within its tree: global item 7 becomes $g7.
                // Stored names beginning with "$" were refused above, so the two sorts cannot
                // collide.
                ident = std::string(t == 0 ? "$g" : "$l") + Int(int64_t(i));
            }
            used.insert({scope, ident});
            idents_[t][i] = ident;
        }
    }
    // Built last, because the lookups in BodyItem have to see the final identifiers.
    scope_ = std::make_unique<ProgramScope>(Items(0), Items(1), idents_[0], idents_[1]);
}

// Returns keys for those item words that differ from what the form's head and position imply. An
// empty result means the form needs no extra keys, which callers use to decide on a shorter
// spelling.
std::string Disassembler::CommonKeys(int t, int32_t i, int32_t expected_fid, bool builtin) {
    const ProgItem& it = Items(t)[size_t(i)];
    std::string k;
    if (it.function_id != expected_fid) k += " :id " + Int(it.function_id);
    // The two lowest flag bits are handled apart as links. Flags of 0x13 print here as ":flags
    // 0x10", and the remaining 3 is compared with the tree further down.
    if (it.flags & ~3) k += " :flags " + Hex(uint32_t(it.flags & ~3));
    int32_t p = shape_[t].parent[size_t(i)];
    bool later_sibling;
    if (p >= 0) {
        later_sibling = kids_[t][size_t(p)].back() != i;
    } else {
        later_sibling = false;
        // Top-level items have no parent whose child list could be asked, so the rest of the tree
        // is searched for another root.
        for (size_t j = size_t(i) + 1; j < Items(t).size(); ++j)
            if (shape_[t].parent[j] < 0) {
                later_sibling = true;
                break;
            }
    }
    int32_t links = (kids_[t][size_t(i)].empty() ? 0 : kItemHasChildren) |
                    (later_sibling ? kItemSiblingFollows : 0);
    // The link bits follow from the tree, so they are written only where the stored bits disagree
    // with its shape.
    if ((it.flags & 3) != links) k += " :links " + Int(it.flags & 3);
    // With `builtin` false the reference is not reported at all. The caller must then express it,
    // either through the object's name or by its own :ref key.
    if (builtin ? !ref_natural_[t][size_t(i)] : false)
        k += " :ref " + Int(it.ref_block) + " " + Int(it.ref_index);
    if (it.icon != 0) k += " :icon " + Int(it.icon);
    return k;
}

// `implied_alloc` says that the form makes the assembler lay out a name by itself, and
// `implied_text` is the text it would use. If the item claimed that very text nothing is written,
// and if it claimed another the text is quoted.
std::string Disassembler::NameKey(int t, int32_t i, bool implied_alloc,
                                  const std::u16string* implied_text) {
    const ProgItem& it = Items(t)[size_t(i)];
    if (name_alloc_[t][size_t(i)]) {
        const std::u16string& text = im_.texts[size_t(it.name)];
        if (implied_alloc && implied_text && *implied_text == text) return "";
        return " :name " + QuoteWide(text);
    }
    // A name word of -1 can be left out only where no name is implied. For a variable the
    // identifier implies one, so ":name -1" has to be written to suppress it.
    if (!implied_alloc && it.name == -1) return "";
    return " :name " + Int(it.name);
}

std::string Disassembler::DataKey(int t, int32_t i, int32_t implied_block, int32_t implied_index,
                                  bool implied_alloc) {
    const ProgItem& it = Items(t)[size_t(i)];
    // A claimed literal is printed by the caller, next to the head of the form, so it needs no key
    // here.
    if (data_alloc_[t][size_t(i)]) return "";
    if (!implied_alloc && it.data_block == implied_block && it.data_index == implied_index)
        return "";
    return " :data " + Int(it.data_block) + " " + Int(it.data_index);
}

// Picks the word that makes the reader arrive at this function id: the slot name under the parent
// if it maps back to the same id, then the element's name, and the plain number where neither is
// unambiguous.
std::string Disassembler::HeadFor(int t, int32_t i, int32_t parent_fid, bool decl) {
    int32_t fid = Items(t)[size_t(i)].function_id;
    std::string slot = SlotName(parent_fid, fid);
    if (!slot.empty() && SlotByName(parent_fid, slot) == fid) return slot;
    const ElementInfo* e = FindElement(fid);
    // If the parent has a slot with the element's name, the word would be read as that slot, so
    // the number is used.
    if (!e || SlotByName(parent_fid, e->name) >= 0) return Int(fid);
    std::string name = e->name;
    // In a declaration these words open the structured forms for functions, lists and variables.
    // An item that did not classify as one of them must not look like one.
    if (decl && (name == "function" || name == "list" || ValueSectionOfType(fid) >= 0))
        return Int(fid);
    // The text would be read as an id, not as a name.
    if (sectioned_ && IsNumberToken(name)) return Int(fid);
    return name;
}

Doc Disassembler::Decl(int t, int32_t i) {
    const ProgItem& it = Items(t)[size_t(i)];
    Kind k = kind_[t][size_t(i)];
    // A global function is printed together with its LOCAL definition, which its data index names
    // and Classify has checked. The -1 in the next call marks a local function, which has no
    // GLOBAL item.
    if (k == Kind::GlobalFunction) return FunctionDoc(i, it.data_index);
    if (k == Kind::Definition) return FunctionDoc(-1, i);
    if (k == Kind::Generic) return DeclGeneric(t, i);
    const std::string& ident = idents_[t][size_t(i)];
    std::u16string ident_text = Utf8ToWideOk(ident);
    std::string text;
    // The item's own function id is passed as the expected one, since the head word already states
    // the type; no :id key can come out of this call.
    std::string keys = CommonKeys(t, i, it.function_id, true);
    if (k == Kind::List) {
        text = "list";
        if (!ident.empty()) text += " " + ident;
        keys += NameKey(t, i, !ident.empty(), &ident_text);
        keys += DataKey(t, i, -1, -1, false);
    } else {
        int32_t s = ValueSectionOfType(it.function_id);
        text = std::string(FindElement(it.function_id)->name) + " " + ident;
        if (data_alloc_[t][size_t(i)]) {
            if (s == kSectionReal) {
                text += " " + RealText(im_.reals[size_t(it.data_index)]);
            } else if (s == kSectionText) {
                text += " " + QuoteWide(im_.texts[size_t(it.data_index)]);
            } else {
                uint8_t b = im_.bools[size_t(it.data_index)];
                // Bytes other than 0 and 1 are kept as numbers: a stored 2 prints as 2, because
                // "true" would come back as 1.
                text += b == 0 ? " false" : b == 1 ? " true" : " " + Int(b);
            }
        } else if (s == kSectionReal || s == kSectionText || s == kSectionBool) {
            // Without a literal the assembler would lay out a default value.
            keys += " :data " + Int(it.data_block) + " " + Int(it.data_index);
        } else if (it.data_block == s) {
            // An index with a record behind it is written as that record's label. One outside the
            // section, except -1, stays a number so that it is preserved as stored.
            if (it.data_index >= 0 && size_t(it.data_index) < im_.records[s].size())
                text += " " + MediaLabel(s, size_t(it.data_index));
            else if (it.data_index != -1)
                text += " " + Int(it.data_index);
            else  // without media the assembler would give the variable a record of its own
                keys += " :data " + Int(it.data_block) + " -1";
        } else {
            keys += " :data " + Int(it.data_block) + " " + Int(it.data_index);
        }
        // Called with an implied name because the identifier itself becomes the name record. If
        // the name differs, as it does with generated identifiers, a :name key carries the real
        // one.
        keys += NameKey(t, i, true, &ident_text);
    }
    Doc d = Form(text + keys);
    for (int32_t c : kids_[t][size_t(i)]) d.kids.push_back(Decl(t, c));
    return d;
}

Doc Disassembler::DeclGeneric(int t, int32_t i) {
    const ProgItem& it = Items(t)[size_t(i)];
    int32_t p = shape_[t].parent[size_t(i)];
    int32_t parent_fid = p < 0 ? -1 : Items(t)[size_t(p)].function_id;
    std::string text = HeadFor(t, i, parent_fid, true);
    std::string keys = CommonKeys(t, i, it.function_id, true);
    // These elements keep their value in the name word, so the claimed text is printed as the
    // literal after the head and no :name key is wanted.
    if (IsNameValued(it.function_id) && name_alloc_[t][size_t(i)]) {
        const std::u16string& name = im_.texts[size_t(it.name)];
        std::string utf8 = WideToUtf8(name);
        // A bare number is allowed only if the token is not hexadecimal and converts back to the
        // same wide text; otherwise the value is quoted. A name of "12" prints as 12.
        text += " " + ((IsNumberToken(utf8) && !IsHexToken(utf8) && Utf8ToWideOk(utf8) == name)
                           ? utf8
                           : QuoteWide(name));
        keys += DataKey(t, i, -1, -1, false);
    } else {
        if (data_alloc_[t][size_t(i)]) {
            // DecideConstants lets generic items claim only reals and texts, so choosing between
            // these two is enough.
            text +=
                " " + (it.data_block == kSectionReal ? RealText(im_.reals[size_t(it.data_index)])
                                                     : QuoteWide(im_.texts[size_t(it.data_index)]));
        }
        keys += NameKey(t, i, false, nullptr);
        keys += DataKey(t, i, -1, -1, false);
    }
    Doc d = Form(text + keys);
    for (int32_t c : kids_[t][size_t(i)]) d.kids.push_back(Decl(t, c));
    return d;
}

// Sorts the children of a LOCAL definition into params, result and locals forms without changing
// their order.
void Disassembler::DefinitionParts(int32_t def, Doc* into, bool main) {
    const std::vector<int32_t>& kids = kids_[1][size_t(def)];
    size_t start = 0;
    const std::vector<ProgItem>& l = Items(1);
    // True for an item that would be printed without a single key, meaning that all its words are
    // the ones the assembler fills in.
    auto plain = [&](int32_t i, int32_t fid) {
        return l[size_t(i)].function_id == fid && CommonKeys(1, i, fid, true).empty() &&
               NameKey(1, i, false, nullptr).empty() && DataKey(1, i, -1, -1, false).empty();
    };
    if (main && kids.size() >= 2 && plain(kids[0], kFidIparam) && plain(kids[1], kFidOparam) &&
        kids_[1][size_t(kids[0])].size() == 1 && kids_[1][size_t(kids[1])].size() == 1 &&
        plain(kids_[1][size_t(kids[0])][0], kFidCommandLine) &&
        plain(kids_[1][size_t(kids[1])][0], kFidReturnCode)) {
        // If a further params or result holder follows, the standard pair has to be written too: a
        // main that shows any holder no longer gets the pair added.
        bool more_holders = false;
        for (size_t k = 2; k < kids.size(); ++k) {
            int32_t f = l[size_t(kids[k])].function_id;
            if (f == kFidIparam || f == kFidOparam) more_holders = true;
        }
        // The assembler adds exactly these markers to a main function written without them.
        if (!more_holders) start = 2;
    }
    // Neighbouring children that are not holders share one locals form, and a holder ends the run.
    // Variable a, params, variable b become (locals a) (params) (locals b), so the item order
    // survives.
    Doc* locals = nullptr;
    for (size_t k = start; k < kids.size(); ++k) {
        int32_t c = kids[k];
        int32_t f = l[size_t(c)].function_id;
        if (f == kFidIparam || f == kFidOparam) {
            std::string keys = CommonKeys(1, c, f, true) + NameKey(1, c, false, nullptr) +
                               DataKey(1, c, -1, -1, false);
            Doc holder = Form(std::string(f == kFidIparam ? "params" : "result") + keys);
            for (int32_t g : kids_[1][size_t(c)]) holder.kids.push_back(Decl(1, g));
            into->kids.push_back(std::move(holder));
            locals = nullptr;
        } else {
            if (!locals) {
                into->kids.push_back(Form("locals"));
                // The pointer leads into into->kids, which may move when it grows. It stays valid
                // because it is cleared whenever a holder is added and replaced when a new locals
                // form is.
                locals = &into->kids.back();
            }
            locals->kids.push_back(Decl(1, c));
        }
    }
}

// `global_index` selects the form: 0 is main, a positive value a function with a GLOBAL item, and
// -1 a local function. `def` is the LOCAL definition in all three cases.
Doc Disassembler::FunctionDoc(int32_t global_index, int32_t def) {
    bool main = global_index == 0;
    const ProgItem& d = Items(1)[size_t(def)];
    std::string def_keys = CommonKeys(1, def, kFidFunction, true);
    Doc doc;
    if (main) {
        doc = Form("main" + def_keys + NameKey(1, def, false, nullptr));
    } else if (global_index > 0) {
        const std::string& ident = idents_[0][size_t(global_index)];
        std::u16string text = Utf8ToWideOk(ident);
        doc = Form("function " + ident + CommonKeys(0, global_index, kFidFunction, true) +
                   NameKey(0, global_index, true, &text));
        // A global function has two items, and the keys on the head describe the GLOBAL one. Words
        // that differ in the definition therefore go into a child form of their own.
        std::string dk = def_keys + NameKey(1, def, false, nullptr);
        if (!dk.empty()) doc.kids.push_back(Form("definition" + dk));
    } else {
        const std::string& ident = idents_[1][size_t(def)];
        std::u16string text = Utf8ToWideOk(ident);
        doc = Form("function " + ident + def_keys + NameKey(1, def, true, &text));
    }
    DefinitionParts(def, &doc, main);
    // The body is the top-level PROGRAM item the definition names (checked when the layout
    // was recognised).
    const int32_t body = d.data_index;
    std::string keys = CommonKeys(2, body, kFidFunction, true) + NameKey(2, body, false, nullptr) +
                       DataKey(2, body, -1, -1, false);
    Doc b = Form("body" + keys);
    // The body's items are resolved from inside `def`, because a name may mean something else in
    // another function.
    for (int32_t c : kids_[2][size_t(body)])
        b.kids.push_back(BodyItem(c, def, Items(2)[size_t(body)].function_id, false));
    doc.kids.push_back(std::move(b));
    return doc;
}

// The identifier under which a body of definition `def` reaches a global or local item, or
// "" when its identifier resolves elsewhere.
Doc Disassembler::BodyItem(int32_t i, int32_t def, int32_t parent_fid, bool no_bare_literal) {
    // Writes one PROGRAM item with its subtree by the first route that fits: the name of the
    // global or local object it refers to, a literal, or the element with its words as keys. Names
    // are used only after a lookup from `def` has led back to the same item.
    const ProgItem& it = Items(2)[size_t(i)];
    const std::vector<int32_t>& kids = kids_[2][size_t(i)];
    std::string plain_keys = NameKey(2, i, false, nullptr) + DataKey(2, i, -1, -1, false);
    if (it.ref_block == kRefGlobal || it.ref_block == kRefLocal) {
        ItemRef target{it.ref_block == kRefGlobal ? kSectionGlobal : kSectionLocal, it.ref_index};
        int tt = target.section == kSectionGlobal ? 0 : 1;
        // A reference outside its section has no object to name and goes on to the numeric :ref
        // form further down.
        if (it.ref_index >= 0 && size_t(it.ref_index) < Items(tt).size()) {
            const ProgItem& obj = Items(tt)[size_t(it.ref_index)];
            // The id of the object is the expected one, so an :id key appears where the item's
            // function differs from that of the object it refers to.
            std::string keys = CommonKeys(2, i, obj.function_id, false) + plain_keys;
            const std::string& ident = idents_[tt][size_t(it.ref_index)];
            std::string name;
            if (!ident.empty()) {
                // If a local x hides a global x, looking up "x" finds the local. The identifier is
                // then not used for the global, which keeps its numeric reference.
                ItemRef found = scope_->Lookup(def, ident);
                if (found.section == target.section && found.index == target.index) name = ident;
            }
            // Properties often have no identifier. The search climbs from the item through its
            // ancestors and tries each ancestor, then the items below it, as the owner; the first
            // owner whose property resolves to this exact item wins.
            if (name.empty() &&
                (IsListProperty(obj.function_id) || IsSpriteProperty(obj.function_id))) {
                // A property is named through its owner or, for lists, a member.
                for (int32_t a = shape_[tt].parent[size_t(it.ref_index)]; a >= 0 && name.empty();
                     a = shape_[tt].parent[size_t(a)]) {
                    std::vector<int32_t> candidates{a};
                    // A subtree occupies consecutive item numbers: for an ancestor at 4 with a
                    // subtree of 3 items, the candidates are 4, 5 and 6.
                    int32_t end = a + shape_[tt].subtree_size[size_t(a)];
                    for (int32_t m = a + 1; m < end; ++m) candidates.push_back(m);
                    for (int32_t c : candidates) {
                        const std::string& owner = idents_[tt][size_t(c)];
                        if (owner.empty()) continue;
                        ItemRef found =
                            scope_->PropertyOf(scope_->Lookup(def, owner), obj.function_id);
                        if (found.section == target.section && found.index == target.index) {
                            name = "(" + std::string(FindElement(obj.function_id)->name) + " " +
                                   owner + ")";
                            break;
                        }
                    }
                }
            }
            if (!name.empty()) {
                int32_t callee = scope_->DefinitionOf(target);
                // A name beginning with a parenthesis is the "(property owner)" spelling made
                // above, which is not called.
                bool is_call = callee >= 0 && name[0] != '(';
                // If the parent has a slot of the same name, the bare word would select that slot.
                // The name then goes behind "call" or "set".
                bool slot_word = SlotByName(parent_fid, name) >= 0;
                std::string call_head = slot_word ? "call " + name : name;
                // With nothing more to say, a function still needs its parentheses, as in (f),
                // while a variable is the bare word x, or (set x) if x is also a slot here.
                if (kids.empty() && keys.empty()) {
                    if (is_call) return Form(call_head);
                    if (name[0] == '(' || !slot_word) return Atom(name);
                    return Form("set " + name);
                }
                Doc d = Form((is_call ? call_head : "set " + name) + keys);
                for (int32_t c : kids) {
                    const ProgItem& arg = Items(2)[size_t(c)];
                    // A child that refers to a local item may be an argument for one of the
                    // callee's parameters. It is written under the parameter's name only if that
                    // name resolves in the callee to the same item. The ids must agree as well,
                    // because the form made below cannot carry an :id key.
                    if (is_call && arg.ref_block == kRefLocal && arg.ref_index >= 0 &&
                        size_t(arg.ref_index) < Items(1).size() &&
                        !idents_[1][size_t(arg.ref_index)].empty() &&
                        arg.function_id == Items(1)[size_t(arg.ref_index)].function_id) {
                        const std::string& param = idents_[1][size_t(arg.ref_index)];
                        ItemRef found = scope_->LookupArgument(callee, param);
                        if (found.section == kSectionLocal && found.index == arg.ref_index) {
                            Doc a =
                                Form(param + CommonKeys(2, c, arg.function_id, false) +
                                     NameKey(2, c, false, nullptr) + DataKey(2, c, -1, -1, false));
                            // The argument's name belongs to the callee, but its value is
                            // evaluated in the caller, so `def` is passed on unchanged.
                            for (int32_t g : kids_[2][size_t(c)])
                                a.kids.push_back(BodyItem(g, def, arg.function_id, false));
                            d.kids.push_back(std::move(a));
                            continue;
                        }
                    }
                    d.kids.push_back(BodyItem(c, def, it.function_id, false));
                }
                return d;
            }
        }
    }
    // A built-in, or a reference that no name reaches: written by element with its words.
    bool builtin = it.ref_block == kRefBuiltIn;
    std::string keys = CommonKeys(2, i, it.function_id, builtin);
    // CommonKeys was told to skip the reference, so it is stated here in full.
    if (!builtin) keys += " :ref " + Int(it.ref_block) + " " + Int(it.ref_index);
    std::string head = HeadFor(2, i, parent_fid, false);
    bool name_literal = IsNameValued(it.function_id) && name_alloc_[2][size_t(i)];
    if (name_literal) {
        const std::u16string& name = im_.texts[size_t(it.name)];
        std::string utf8 = WideToUtf8(name);
        bool token = IsNumberToken(utf8) && !IsHexToken(utf8) && Utf8ToWideOk(utf8) == name;
        std::string rest = DataKey(2, i, -1, -1, false);
        // The short literal is possible only if no word needs a key and the caller allows it.
        // Numbers and text constants get it; other name-valued elements keep their head.
        if (kids.empty() && keys.empty() && rest.empty() && !no_bare_literal) {
            if (it.function_id == kFidNum && token) return Atom(utf8);
            if (it.function_id == kFidTextConst) return Atom(QuoteWide(name));
        }
        // The value follows the head directly, so a child literal printed after it cannot be
        // mistaken for the value. That is why the children below may use the short form.
        Doc d = Form(head + " " + (token ? utf8 : QuoteWide(name)) + keys + rest);
        for (int32_t c : kids) d.kids.push_back(BodyItem(c, def, it.function_id, false));
        return d;
    }
    keys += plain_keys;
    // A numeric head must stay in parentheses, since on its own it would read as a number literal.
    bool head_is_symbol = !IsNumberToken(head);
    if (kids.empty() && keys.empty() && head_is_symbol) {
        // A bare word must not be taken for one of the program's names.
        if (!scope_->Lookup(def, head).Valid()) return Atom(head);
    }
    Doc d = Form(head + keys);
    bool first = true;
    for (int32_t c : kids) {
        // This item is name-valued but prints no value of its own. A bare literal as its first
        // child would look just like that value, so the first child has to keep its full form.
        d.kids.push_back(BodyItem(c, def, it.function_id, first && IsNameValued(it.function_id)));
        first = false;
    }
    return d;
}

// Writes an item of the sectioned form, with names and data as plain record numbers and no
// identifiers. Built-in references may still be left out where import numbering gives them, which
// is why DecideImports runs in this mode too.
Doc Disassembler::RawItem(int t, int32_t i) {
    const ProgItem& it = Items(t)[size_t(i)];
    int32_t p = shape_[t].parent[size_t(i)];
    int32_t parent_fid = p < 0 ? -1 : Items(t)[size_t(p)].function_id;
    std::string head = HeadFor(t, i, parent_fid, false);
    bool builtin = it.ref_block == kRefBuiltIn;
    std::string keys = CommonKeys(t, i, it.function_id, builtin);
    if (!builtin) keys += " :ref " + Int(it.ref_block) + " " + Int(it.ref_index);
    if (it.name != -1) keys += " :name " + Int(it.name);
    if (it.data_block != -1 || it.data_index != -1)
        keys += " :data " + Int(it.data_block) + " " + Int(it.data_index);
    const std::vector<int32_t>& kids = kids_[t][size_t(i)];
    if (kids.empty() && keys.empty() && !IsNumberToken(head)) return Atom(head);
    Doc d = Form(head + keys);
    for (int32_t c : kids) d.kids.push_back(RawItem(t, c));
    return d;
}

// The rows of a map's grid, top row first, cells padded into columns.
std::vector<std::string> Disassembler::GridRows(const Bytes& record) {
    int32_t w = 0, h = 0;
    std::vector<MapCellWords> cells;
    // An empty result tells EditableMedia that the record is not a usable map, and it then stays
    // raw.
    if (!MapOfRecord(record, &w, &h, &cells)) return {};
    const size_t icons = im_.records[kSectionPicture].size();
    std::vector<std::string> tokens(cells.size());
    std::vector<size_t> widest(size_t(w), 0);
    for (size_t i = 0; i < cells.size(); ++i) {
        const MapCellWords& c = cells[i];
        std::string& t = tokens[i];
        // A cell whose icon number has no picture record cannot use a label and is written as "#"
        // and the number.
        t = (c.icon >= 0 && size_t(c.icon) < icons) ? MediaLabel(kSectionPicture, size_t(c.icon))
                                                    : "#" + Int(c.icon);
        // Cell words hold bit fields: small values read best in decimal, flags in hex.
        if (c.param != 0) t += ":" + (c.param < (1u << 20) ? Int(c.param) : Hex(c.param));
        // Cells are stored row after row, so i % w is the column; each column is padded to its
        // widest token.
        widest[i % size_t(w)] = std::max(widest[i % size_t(w)], t.size());
    }
    std::vector<std::string> rows;
    // Row 0 is stored first but printed last. For a grid 3 wide and 2 high, cells 3, 4, 5 make the
    // first line and cells 0, 1, 2 the second.
    for (int32_t y = h - 1; y >= 0; --y) {
        std::string row;
        for (int32_t x = 0; x < w; ++x) {
            const std::string& t = tokens[size_t(x) + size_t(y) * size_t(w)];
            row += t;
            // In a column whose widest token has 4 characters, a token of 2 gets 4 + 1 - 2 = 3
            // spaces. The last column is not padded.
            if (x + 1 < w) row.append(widest[size_t(x)] + 1 - t.size(), ' ');
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

// A media record as the file people edit (PNG, WAV, MIDI, grid) when that file makes the
// record again byte for byte; false leaves the record raw.
bool Disassembler::EditableMedia(int32_t s, size_t index, Doc* entry, Disassembly* out) {
    // The converters decide only whether a record can be shown as an editable file. Whether the
    // result is exact is seen when Reassembles runs on the whole text, and a failure there leads
    // to another attempt with decode_media off.
    if (!options_.decode_media) return false;
    const Bytes& bytes = im_.records[s][index];
    const std::string label = MediaLabel(s, index);
    const bool files = !options_.media_dir.empty();
    // Records the file in out->media and returns its quoted path for the form. It is called only
    // once a conversion has succeeded, so a record that stays raw leaves no stray file behind.
    auto file_name = [&](const std::string& extension, Bytes content) {
        std::string path = options_.media_dir + "/" + label + extension;
        out->media.push_back({path, std::move(content)});
        return QuoteWide(Utf8ToWideOk(path));
    };
    IndexedImage image;
    Bytes content;
    std::string why;
    // A map can stand in the text itself as quoted rows, so it does not need a media directory.
    // The other kinds do, and the test for `files` comes after this block.
    if (s == kSectionMap) {
        std::vector<std::string> rows = GridRows(bytes);
        if (rows.empty()) return false;
        if (files) {
            std::string text =
                "; " + label + ": " + DescribeMediaRecord(s, bytes) + ", the top row first\n";
            for (const std::string& r : rows) text += r + "\n";
            entry->kids.push_back(
                Atom("(grid (file " + file_name(".grid", Bytes(text.begin(), text.end())) + "))"));
        } else {
            Doc grid = Form("grid");
            for (const std::string& r : rows) grid.kids.push_back(Atom(QuoteWide(Utf8ToWideOk(r))));
            entry->kids.push_back(std::move(grid));
        }
        return true;
    }
    if (!files) return false;
    SpriteFields fields;
    std::string extension;
    // The section is tested first in each pair, so just the converter of this record's own kind is
    // run.
    const bool image_ok = (s == kSectionPicture && IconOfRecord(bytes, &image)) ||
                          (s == kSectionBackground && BackgroundOfRecord(bytes, &image)) ||
                          (s == kSectionSprite && SpriteOfRecord(bytes, &image, &fields));
    if (image_ok) {
        if (!WritePng(image, &content, &why)) return false;
        entry->kids.push_back(Atom("(png " + file_name(".png", std::move(content)) + ")"));
        // The sprite's own settings go beside the picture as keys. The steps per cell pass through
        // RealText, which keeps the exact bits.
        if (s == kSectionSprite) {
            entry->kids.push_back(Atom(":phases " + Int(fields.phases) + " :directions " +
                                       Int(fields.directions) + " :rest_phases " +
                                       Int(fields.rest_phases) + " :delay_ms " +
                                       Int(fields.delay_ms) + " :level " + Int(fields.level) +
                                       " :steps_per_cell " + RealText(fields.steps_per_cell_bits)));
        }
        return true;
    }
    if (s == kSectionSound && WavOfRecord(bytes, &content)) {
        entry->kids.push_back(Atom("(wav " + file_name(".wav", std::move(content)) + ")"));
        return true;
    }
    // The converter also chooses the extension, unlike the other kinds, where it is fixed.
    if (s == kSectionMusic && MidiOfRecord(bytes, &content, &extension)) {
        entry->kids.push_back(Atom("(midi " + file_name(extension, std::move(content)) + ")"));
        return true;
    }
    return false;
}

// Lists each record of the media sections in index order, used or not, because labels are derived
// from the index and leaving one out would shift the records after it.
void Disassembler::Media(std::vector<Doc>* forms, Disassembly* out) {
    Doc media = Form("media");
    for (int32_t s = kSectionPicture; s <= kSectionMusic; ++s) {
        for (size_t r = 0; r < im_.records[s].size(); ++r) {
            const Bytes& bytes = im_.records[s][r];
            std::string label = MediaLabel(s, r);
            Doc entry = Form(std::string(MediaWord(s)) + " " + label);
            // A record without an editable form is written as raw bytes: into a .bin file if there
            // is a media directory, otherwise within the text.
            if (!EditableMedia(s, r, &entry, out)) {
                std::string quoted_path;
                if (!options_.media_dir.empty()) {
                    std::string path = options_.media_dir + "/" + label + ".bin";
                    out->media.push_back({path, bytes});
                    quoted_path = QuoteWide(Utf8ToWideOk(path));
                }
                entry.kids.push_back(Atom(MediaDataForm(bytes, quoted_path)));
            }
            media.kids.push_back(std::move(entry));
        }
    }
    if (!media.kids.empty()) forms->push_back(std::move(media));
}

// Writes what the items, media and defaults do not account for, so that nothing in the image is
// lost.
void Disassembler::Container(std::vector<Doc>* forms) {
    // Claims are made from the front, so the unclaimed records are a tail: with 5 texts and 3
    // claimed, texts 3 and 4 are listed here, and the assembler must place them after the claimed
    // ones.
    if (text_used_ < im_.texts.size()) {
        Doc d = Form("texts");
        for (size_t k = text_used_; k < im_.texts.size(); ++k)
            d.kids.push_back(Atom(QuoteWide(im_.texts[k])));
        forms->push_back(std::move(d));
    }
    if (real_used_ < im_.reals.size()) {
        std::string t = "reals";
        for (size_t k = real_used_; k < im_.reals.size(); ++k) t += " " + RealText(im_.reals[k]);
        forms->push_back(Form(t));
    }
    if (bool_used_ < im_.bools.size()) {
        std::string t = "bools";
        for (size_t k = bool_used_; k < im_.bools.size(); ++k) t += " " + Int(im_.bools[k]);
        forms->push_back(Form(t));
    }
    static const int32_t kRawSections[] = {kSectionClass, kSectionStruc, kSectionPalette};
    static const char* kRawNames[] = {"class", "struc", "palette"};
    for (int k = 0; k < 3; ++k) {
        // The records of a section are joined into one run of bytes; the text does not show where
        // one ended and the next began.
        Bytes all;
        for (const Bytes& r : im_.records[kRawSections[k]])
            all.insert(all.end(), r.begin(), r.end());
        // The text names the palette only where it is not the one asm writes by itself (an
        // empty one included).
        bool palette = kRawSections[k] == kSectionPalette;
        if (palette && im_.records[kSectionPalette] == DefaultPaletteRecords()) continue;
        if (!all.empty() || palette)
            forms->push_back(Form(std::string(kRawNames[k]) + " (hex \"" +
                                  HexLines(all.data(), all.size(), 8) + "\")"));
    }
    if (im_.header_reserved != 0 || im_.first_payload_offset != uint32_t(kFirstPayloadOffset) ||
        im_.section_count != uint32_t(kSectionCount))
        forms->push_back(Form("header :reserved " + Int(im_.header_reserved) + " :first_payload " +
                              Int(im_.first_payload_offset) + " :section_count " +
                              Int(im_.section_count)));
    for (int32_t s = 0; s < kSectionCount; ++s) {
        const SectionExtras& x = im_.extras[s];
        // Each property of a section is compared with its default, and a section form is written
        // only if at least one differs.
        SectionExtras d = DefaultExtras(s);
        std::string t;
        if (std::memcmp(x.name, d.name, 8) != 0) {
            std::u16string name;
            // Each byte becomes one character. The cast to uint8_t prevents sign extension where
            // char is signed: 0xE9 must become U+00E9, not U+FFE9.
            for (char c : x.name) name.push_back(char16_t(uint8_t(c)));
            t += " :name " + QuoteWide(name);
        }
        if (x.packed_flag != d.packed_flag) t += " :flag " + Int(x.packed_flag);
        if (x.reserved[0] || x.reserved[1] || x.reserved[2])
            t += " :reserved " + Int(x.reserved[0]) + " " + Int(x.reserved[1]) + " " +
                 Int(x.reserved[2]);
        if (!x.slack.empty())
            t += " :slack (hex \"" + HexLines(x.slack.data(), x.slack.size(), 8) + "\")";
        if (!t.empty()) forms->push_back(Form(std::string("section ") + kSectionNames[s] + t));
    }
    if (!im_.trailing.empty())
        forms->push_back(Form("trailing (hex \"" +
                              HexLines(im_.trailing.data(), im_.trailing.size(), 8) + "\")"));
}

// Runs the passes in the order they depend on each other and then gathers the top-level forms.
// False means only that the layout does not suit this form; `out` is untouched in that case.
bool Disassembler::Run(Disassembly* out) {
    if (!Classify()) return false;
    DecideConstants();
    DecideImports(false);
    if (!sectioned_) ChooseIdents();
    std::vector<Doc> forms;
    // The flag is set if the list implied by the items did not match the image's. Otherwise the
    // assembler finds the imports again from their first uses.
    if (explicit_imports_) {
        Doc d = Form("imports");
        for (const std::string& n : im_.imports) {
            std::u16string w;
            for (char c : n) w.push_back(char16_t(uint8_t(c)));
            d.kids.push_back(Atom(QuoteWide(w)));
        }
        forms.push_back(std::move(d));
    }
    Media(&forms, out);
    std::string head = "program";
    if (sectioned_) {
        static const char* kHeads[] = {"global_items", "local_items", "program_items"};
        for (int t = 0; t < kTreeSectionCount; ++t) {
            Doc d = Form(kHeads[t]);
            for (size_t i = 0; i < Items(t).size(); ++i)
                if (shape_[t].parent[i] < 0) d.kids.push_back(RawItem(t, int32_t(i)));
            forms.push_back(std::move(d));
        }
    } else {
        // GLOBAL item 0 is the main function's entry and has no form of its own. Its name and keys
        // go on the program head, and the loop over the globals starts at 1.
        if (name_alloc_[0][0]) head += " " + QuoteWide(im_.texts[size_t(Items(0)[0].name)]);
        head += CommonKeys(0, 0, kFidFunction, true);
        // Needed where the name word is neither the next free text nor -1, for instance when it
        // points at a later record.
        if (!name_alloc_[0][0] && Items(0)[0].name != -1) head += " :name " + Int(Items(0)[0].name);
        Doc globals = Form("globals");
        for (size_t i = 1; i < Items(0).size(); ++i)
            if (shape_[0].parent[i] < 0) globals.kids.push_back(Decl(0, int32_t(i)));
        if (!globals.kids.empty()) forms.push_back(std::move(globals));
        forms.push_back(FunctionDoc(0, 0));
    }
    Container(&forms);
    Doc program = Form(head);
    program.kids = std::move(forms);
    out->text.clear();
    Render(program, 0, &out->text);
    out->text += '\n';
    out->sectioned = sectioned_;
    return true;
}

// The forms around the items, (program (globals (function (locals ...)))) and the like, take
// a few of the text's nesting levels.
constexpr int32_t kMaxTreeDepth = kMaxNestingDepth - 8;

bool Reassembles(const Disassembly& d, const Bytes& expected) {
    FileOverlay files;
    // The media are handed over in memory under the paths the text mentions, so the check does not
    // need them on disk.
    for (const MediaFile& m : d.media) files[m.path] = m.bytes;
    ImageFile again;
    TextError error;
    // Text that does not assemble counts as a mismatch, and the error details are dropped: the
    // caller simply tries its next form.
    if (!AssembleText("(disassembly)", d.text, "", &again, &error, &files)) return false;
    return WriteImage(again) == expected;
}

}  // namespace

bool Disassemble(const ImageFile& image, const DisassemblyOptions& options, Disassembly* out,
                 std::string* reason) {
    // The text form holds a bounded nesting (the forms around the items take a few levels), and
    // the walks below follow the tree, so a deeper tree is refused before any of them starts.
    for (int t = 0; t < kTreeSectionCount; ++t) {
        if (TreeDepth(image.items[t]) > kMaxTreeDepth) {
            *reason = std::string("the ") + kSectionNames[kTreeSections[t]] +
                      " tree nests deeper than " + std::to_string(kMaxTreeDepth) +
                      " items, more than the text form holds";
            return false;
        }
    }
    // The comparison is against the image as WriteImage lays it out, the same writer that is used
    // for the reassembled one.
    Bytes expected = WriteImage(image);
    // Every form is assembled again, media files included, before it is handed out; editable
    // media that would not come back exact fall back to raw records.
    for (bool sectioned : {false, true}) {
        for (bool decode : {true, false}) {
            // With decode_media off, the first round already runs without decoding, so a second
            // would only repeat it. That leaves two attempts; with it on there are up to four.
            if (!decode && !options.decode_media) continue;
            DisassemblyOptions o = options;
            o.decode_media = decode && options.decode_media;
            // Fresh for each attempt, so media files collected by a failed one cannot end up in
            // the result.
            Disassembly d;
            Disassembler dis(image, o, sectioned);
            if (!dis.Run(&d) || !Reassembles(d, expected)) continue;
            *out = std::move(d);
            return true;
        }
    }
    *reason = "the image cannot be written as text that assembles back to the same bytes";
    // Reached when each attempt has failed. `out` is assigned only on success, so the caller's
    // object is unchanged here.
    return false;
}

}  // namespace wexel::tools
