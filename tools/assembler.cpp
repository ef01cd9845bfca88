/*
 * Turns the text form of a program into an ImageFile: the source is read into Sexpr trees, and one
 * Assembler walks the single (program ...) form. Declarations and function bodies become trees of
 * Nodes, which are flattened in pre-order into one item list each for GLOBAL, LOCAL and PROGRAM.
 * When bodies are written under their functions, GLOBAL and LOCAL must be flattened and handed to
 * a ProgramScope before a body is read, since bodies refer to items by index. Literals stay
 * Pending until LayOut, the last step, gives them places in the constant pools. A step that fails
 * returns false and leaves its file, position and message in the shared TextError.
 */
#include "tools/assembler.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <limits>
#include <memory>
#include <unordered_map>

#include "engine/elements.h"
#include "graphics/media/colour.h"
#include "tools/media.h"
#include "tools/media_records.h"
#include "tools/png_image.h"
#include "tools/program_scope.h"

namespace wexel::tools {

namespace {

// A field whose value is known only once the constant sections are laid out.
struct Pending {
    // Fixed holds a word that goes into the item unchanged, such as a record index, or -1 for
    // none. The other kinds hold a literal that LayOut appends to its pool, putting the new index
    // into the item.
    enum class Kind { Fixed, Text, Real, Bool };
    Kind kind = Kind::Fixed;
    int32_t fixed = -1;
    std::u16string text;
    // A real is kept as its bit pattern and not as a double, so a NaN payload or a negative zero
    // reaches the image unchanged.
    uint64_t bits = 0;
    uint8_t byte = 0;
};

Pending FixedValue(int32_t v) {
    Pending p;
    p.fixed = v;
    return p;
}
Pending TextValue(std::u16string t) {
    Pending p;
    p.kind = Pending::Kind::Text;
    p.text = std::move(t);
    return p;
}

// One program item as written in the text, before the sections are laid out.
struct Node {
    int32_t fid = 0;
    // Holds the flag bits other than 0 and 1. Flatten masks those two out and sets them from the
    // tree or from links.
    int32_t extra_flags = 0;
    int32_t links = -1;    // explicit bits 0 and 1, or -1: from the tree
    bool ref_set = false;  // false: a built-in, named through IMPORT
    int32_t ref_block = kRefBuiltIn;
    int32_t ref_index = -1;
    int32_t data_block = -1;
    Pending data;
    int32_t icon = 0;
    Pending name;
    // Which raw escapes were written, so that they can override what a form implies.
    bool flags_set = false, icon_set = false, fid_set = false, name_set = false, data_set = false;
    // The name as declared in the source, used for looking up references. It is kept apart from
    // name because :name can replace the stored text, and references must still resolve by the
    // source spelling.
    std::string ident;
    int fn = -1;  // function whose definition (GLOBAL item) or body (definition) this points to
    // Marks a data index that is known only after flattening: a GLOBAL function item needs the
    // LOCAL index of its definition, and a definition needs the PROGRAM index of its body.
    // ParseProgram fills both in, except where :data was written.
    enum class Patch { None, GlobalToDefinition, DefinitionToBody } patch = Patch::None;
    std::vector<Node> children;
    SourcePos pos;
};

// Gives the number of places a tree takes up once flattened, the node itself included: a node with
// two leaves counts 3. ParseProgram uses it to work out where each body starts.
size_t CountItems(const Node& n) {
    size_t count = 1;
    for (const Node& c : n.children) count += CountItems(c);
    return count;
}

// Methods pass functions around by their index in fns_. The form and body pointers lead into the
// parsed source, which has to stay alive until assembly ends.
struct FunctionInfo {
    std::string ident;
    const Sexpr* form = nullptr;
    const Sexpr* body = nullptr;
    bool global = false;
    bool main = false;
    // Index of the definition's item within flattened LOCAL, or -1 until LOCAL has been flattened.
    int32_t def_index = -1;
    // Position among the roots in program_roots_, not an item index. ParseProgram converts it once
    // the sizes of all bodies are known.
    int32_t body_index = -1;
    SourcePos pos;
};

struct Flat {
    ProgItem item;
    // Points into the root vectors, so those trees must not grow or move between flattening and
    // the end of LayOut, which still reads names, literals and flags through it.
    const Node* node;
    // Kept because the import name of a built-in is looked up from its own id together with that
    // of the element around it.
    int32_t parent_fid;
};

std::string WideToString(const std::u16string& w) {
    return WideToUtf8(w);
}

// Identifiers are read from valid UTF-8, so the conversion cannot fail.
std::u16string IdentText(const std::string& ident) {
    bool ok = true;
    return Utf8ToWide(ident, &ok);
}

// Raw escapes written on a form win over what the form implies.
void MergeKeys(const Node& keys, Node* out) {
    // A value is copied only if its keyword was written. Zero is a legal value for flags, icon and
    // id, so each has a flag of its own, while links can use -1 for absent.
    if (keys.flags_set) out->extra_flags = keys.extra_flags;
    if (keys.links >= 0) out->links = keys.links;
    if (keys.icon_set) out->icon = keys.icon;
    if (keys.fid_set) out->fid = keys.fid;
    if (keys.name_set) out->name = keys.name;
    if (keys.data_set) {
        // The flag travels along with the value because ParseProgram later asks for it: a node
        // with explicit data is not patched with a definition or body index.
        out->data_set = true;
        out->data_block = keys.data_block;
        out->data = keys.data;
    }
    if (keys.ref_set) {
        // LayOut tests this flag to tell a reference from a built-in. Without it the explicit
        // reference words would be overwritten by the import lookup.
        out->ref_set = true;
        out->ref_block = keys.ref_block;
        out->ref_index = keys.ref_index;
    }
}

// A slot of an element by number and name, over all the element's shapes.
struct SlotName {
    int32_t slot;
    std::string name;
};

// Gathers the slots over all shapes of an element, keeping each name once with the number from the
// first shape that has it. Results are cached per id, and the returned reference stays valid as
// the cache grows because an unordered_map does not move its elements.
const std::vector<SlotName>& SlotsOf(int32_t fid) {
    static std::unordered_map<int32_t, std::vector<SlotName>> cache;
    auto it = cache.find(fid);
    if (it != cache.end()) return it->second;
    // The entry is created before the element is looked up, so an id without an element is
    // remembered with an empty list and not searched for again.
    std::vector<SlotName>& slots = cache[fid];
    if (const ElementInfo* e = FindElement(fid)) {
        for (const ElementShape& shape : e->shapes)
            for (const SlotInfo& slot : shape.slots)
                if (std::none_of(slots.begin(), slots.end(),
                                 [&](const SlotName& n) { return n.name == slot.name; }))
                    slots.push_back({slot.slot, slot.name});
    }
    return slots;
}

// Falls back to the number in decimal, since a form may start with a bare FunctionId that has no
// known element.
std::string ElementName(int32_t fid) {
    const ElementInfo* e = FindElement(fid);
    return e ? e->name : std::to_string(fid);
}

// Edits (insertions, deletions, substitutions, swaps of neighbours) between two words.
size_t EditDistance(const std::string& a, const std::string& b) {
    // d[i][j] is the cost of turning the first i characters of a into the first j of b. For "lsit"
    // and "list" the swap rule fires at i = 3, j = 3 and gives d[1][1] + 1 = 1; with the other
    // edits alone the distance would be 2.
    std::vector<std::vector<size_t>> d(a.size() + 1, std::vector<size_t>(b.size() + 1));
    for (size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
    for (size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        for (size_t j = 1; j <= b.size(); ++j) {
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1,
                                d[i - 1][j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    }
    return d[a.size()][b.size()];
}

// The candidate closest to a mistyped word, or "" when none is close: one edit for words of
// up to four characters, two for longer ones.
std::string CloseMatch(const std::string& word, const std::vector<std::string>& candidates) {
    // The distance table grows with the product of both lengths, so very long words get no
    // suggestion.
    if (word.size() > 64) return "";
    std::string best;
    size_t best_distance = word.size() <= 4 ? 1 : 2;
    for (const std::string& c : candidates) {
        // The distance is at least the difference in length, so a candidate that differs by more
        // than the current limit cannot win and the table is not built for it.
        if (c.size() > word.size() + best_distance || word.size() > c.size() + best_distance)
            continue;
        size_t distance = EditDistance(word, c);
        // The limit starts at the largest distance allowed. A candidate exactly at the limit is
        // taken only while there is none yet; after that one must be strictly closer, so of
        // equally close candidates the first wins.
        if (distance < best_distance || (distance == best_distance && best.empty())) {
            best = c;
            best_distance = distance;
        }
    }
    return best;
}

const std::vector<std::string>& ElementNames() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> all;
        for (const ElementInfo& e : AllElements()) all.push_back(e.name);
        return all;
    }();
    return names;
}

// What a name that is neither a slot of the enclosing element nor an element is: where the
// element takes slots, a wrong slot name, else an unknown element (`head`: a form's head) or
// an unknown name.
std::string UnknownName(const std::string& name, int32_t parent_fid, bool head) {
    // The suggestion is drawn from the same set as the message: slot names when the enclosing
    // element has slots, element names otherwise. At the top level the parent id is -1, which
    // leads to the second case.
    const std::vector<SlotName>& slots = SlotsOf(parent_fid);
    if (!slots.empty()) {
        std::vector<std::string> names;
        std::string list;
        for (const SlotName& slot : slots) {
            names.push_back(slot.name);
            list += (list.empty() ? "" : ", ") + slot.name;
        }
        std::string message = "'" + name + "' is not a slot of " + ElementName(parent_fid) +
                              "; its slots are " + list;
        std::string close = CloseMatch(name, names);
        if (!close.empty()) message += " (did you mean '" + close + "'?)";
        return message;
    }
    std::string message = head ? "unknown element '" + name + "'"
                               : "unknown name '" + name + "': not a variable, function or element";
    std::string close = CloseMatch(name, ElementNames());
    if (!close.empty()) message += " (did you mean '" + close + "'?)";
    return message;
}

// One object assembles one program: functions, roots, labels and pools are collected in members
// that are not emptied for a second run. The file name, base directory, overlay and error are held
// by reference or pointer and must outlive the object.
class Assembler {
public:
    Assembler(const std::string& file, const std::string& base_dir, const FileOverlay* overlay,
              TextError* error)
        : file_(file), base_dir_(base_dir), overlay_(overlay), error_(error) {}

    bool Run(const std::vector<Sexpr>& forms, ImageFile* image, ItemPositions* positions);

private:
    bool palette_given_ = false;  // a (palette ...) form stands for the section
    // Returns false so that a caller can record the message and leave in one statement. The last
    // failure recorded replaces an earlier one.
    bool Fail(SourcePos pos, const std::string& message) { return FailIn(file_, pos, message); }
    // Takes the file separately because the rows of a map may come from a file of their own, and a
    // position is useful only together with the file it counts in.
    bool FailIn(const std::string& file, SourcePos pos, const std::string& message) {
        error_->file = file;
        error_->pos = pos;
        error_->message = message;
        return false;
    }

    // --- small parsers ---
    bool ToInt32(const Sexpr& s, int32_t* v);
    bool ToInt64(const Sexpr& s, int64_t* v);
    bool ParseRealValue(const Sexpr& s, uint64_t* bits);
    bool ParseData(const Sexpr& s, Bytes* bytes);
    bool ReadNamedFile(const Sexpr& name, Bytes* bytes, std::string* path);
    bool ReadMediaPng(const Sexpr& form, IndexedImage* image, std::string* path);
    bool ParseSpriteKeys(const Sexpr& entry, SpriteFields* fields);
    bool EditableRecord(int32_t section, const Sexpr& entry, Bytes* record);
    bool ResolveGrid(const Sexpr& entry, Bytes* record);
    bool ParseItemKeyword(const std::vector<Sexpr>& items, size_t* i, Node* node);
    bool Split(const Sexpr& list, size_t start, std::vector<const Sexpr*>* positional, Node* node);

    // --- program parts ---
    bool ParseProgram(const Sexpr& form);
    bool ParseMedia(const Sexpr& form);
    bool ResolveGrids();
    bool ParseContainerForm(const Sexpr& form);
    bool ParseDecl(const Sexpr& s, bool global, int32_t parent_fid, Node* out);
    bool ParseVariable(const Sexpr& s, bool global, const ElementInfo& type, Node* out);
    bool ParseFunction(const Sexpr& s, bool global, Node* out);
    bool ParseGeneric(const Sexpr& s, bool decl, bool global, int32_t parent_fid, Node* out);
    bool ParseBodyItem(const Sexpr& s, int32_t def, int32_t parent_fid, Node* out);
    bool BuildReference(ItemRef target, SourcePos pos, Node* out);
    ItemRef ResolveTarget(const Sexpr& s, int32_t def, std::string* what);
    bool ParseArgumentOrItem(const Sexpr& s, int32_t def, int32_t callee, int32_t parent_fid,
                             Node* out);
    bool RepeatedSlotsAbsent(const Node& node);
    bool BuildDefinition(int index, Node* def);

    void Flatten(const std::vector<Node>& roots, int32_t parent_fid, std::vector<Flat>* out);
    bool LayOut(ImageFile* image);

    const std::string& file_;
    const std::string& base_dir_;
    const FileOverlay* overlay_;
    TextError* error_;
    // Maps written as grids, built once every icon label is known: (entry, record index).
    std::vector<std::pair<const Sexpr*, size_t>> grids_;
    bool raw_ = false;  // the program is written section by section
    bool natural_ = false;
    // When the program has a (main ...), that function is number 0. Reading a declaration can
    // append to this vector, so code that parses declarations uses indexes and holds no references
    // into it.
    std::vector<FunctionInfo> fns_;
    std::vector<Node> global_roots_, local_roots_, program_roots_;
    // The flattened sections in the order GLOBAL, LOCAL, PROGRAM. A position in one of these lists
    // is the item index that references and data words use.
    std::vector<Flat> flat_[kTreeSectionCount];
    std::unique_ptr<ProgramScope> scope_;
    // Source names for GLOBAL and LOCAL, parallel to their item lists, with an empty string for an
    // item without a name.
    std::vector<std::string> idents_[2];
    // Media labels per section.
    std::unordered_map<std::string, int32_t> labels_[kSectionCount];
    // Explicit pools, appended after the constants that the items allocate.
    std::vector<std::u16string> extra_texts_;
    std::vector<uint64_t> extra_reals_;
    Bytes extra_bools_;
    // Once set, LayOut takes the written import list as complete and adds no names to it.
    bool explicit_imports_ = false;
    std::vector<std::string> imports_;
    int32_t current_def_ = -1;  // the definition whose body is being read
    // Belongs to the caller and is set at the start of Run. Media records and container fields go
    // straight into it while parsing; items and constants follow in LayOut.
    ImageFile* image_ = nullptr;
};

// Reads the sign and the magnitude separately, because from_chars takes neither a plus sign nor a
// 0x prefix. The whole token must be used up, so "12x" is refused.
bool Assembler::ToInt64(const Sexpr& s, int64_t* v) {
    if (!s.IsNumber()) return Fail(s.pos, "expected an integer");
    const std::string& t = s.text;
    bool negative = !t.empty() && t[0] == '-';
    size_t start = (!t.empty() && (t[0] == '-' || t[0] == '+')) ? 1 : 0;
    int base = 10;
    if (IsHexToken(t)) {
        base = 16;
        start += 2;
    }
    uint64_t magnitude = 0;
    auto [end, ec] = std::from_chars(t.data() + start, t.data() + t.size(), magnitude, base);
    if (ec != std::errc() || end != t.data() + t.size())
        return Fail(s.pos, "expected an integer, not '" + t + "'");
    // The magnitude 2^63 passes here because it is valid with a minus sign; without one, the check
    // after the conversion refuses it. The negative branch subtracts 1 before negating and again
    // after, since 2^63 itself does not fit: (2^63 - 1) negated, minus 1, is INT64_MIN.
    if (magnitude > (uint64_t(1) << 63)) return Fail(s.pos, "integer out of range: " + t);
    *v = negative ? -int64_t(magnitude - 1) - 1 : int64_t(magnitude);
    if (!negative && magnitude == (uint64_t(1) << 63))
        return Fail(s.pos, "integer out of range: " + t);
    return true;
}

// Accepts -2147483648 to 4294967295 and keeps the low 32 bits, so 0x80000000 is stored as
// -2147483648. Callers with unsigned fields convert the result back without loss.
bool Assembler::ToInt32(const Sexpr& s, int32_t* v) {
    int64_t wide = 0;
    if (!ToInt64(s, &wide)) return false;
    // Words are written as signed or as unsigned 32-bit values (0xFFFFFFFF is -1).
    if (wide < INT32_MIN || wide > int64_t(UINT32_MAX))
        return Fail(s.pos, "value does not fit in 32 bits: " + s.text);
    *v = int32_t(uint32_t(wide));
    return true;
}

// The result is a bit pattern, written only on success. The word nan stands for one fixed pattern;
// other NaNs have to be written as (bits N).
bool Assembler::ParseRealValue(const Sexpr& s, uint64_t* bits) {
    double d = 0;
    if (s.IsSymbol("inf")) {
        d = std::numeric_limits<double>::infinity();
    } else if (s.IsSymbol("-inf")) {
        d = -std::numeric_limits<double>::infinity();
    } else if (s.IsSymbol("nan")) {
        *bits = 0x7FF8000000000000ull;
        return true;
    } else if (s.IsList() && s.Head() == "bits") {
        if (s.items.size() != 2) return Fail(s.pos, "(bits N) takes one integer");
        int64_t v = 0;
        // A failure here is not final: 0x8000000000000000 is too big for int64_t but is a valid
        // pattern, so hexadecimal text is read again as unsigned. ToInt64 has already stored its
        // message by then, so the return value alone tells whether parsing succeeded.
        if (!ToInt64(s.items[1], &v)) {
            // Full 64-bit patterns above INT64_MAX are written in hexadecimal.
            const std::string& t = s.items[1].text;
            uint64_t u = 0;
            // Only unsigned hexadecimal gets the second reading. For anything else the message
            // from ToInt64 stands.
            if (!IsHexToken(t) || t[0] == '-') return false;
            auto [end, ec] = std::from_chars(t.data() + 2, t.data() + t.size(), u, 16);
            if (ec != std::errc() || end != t.data() + t.size()) return false;
            *bits = u;
            return true;
        }
        *bits = uint64_t(v);
        return true;
    } else if (s.IsNumber() && !IsHexToken(s.text)) {
        // from_chars accepts a leading minus but not a plus, so the plus is stepped over.
        const char* begin = s.text.data() + (s.text[0] == '+' ? 1 : 0);
        auto [end, ec] = std::from_chars(begin, s.text.data() + s.text.size(), d);
        // Tested before the general error check so that a well-formed number such as 1e999 gets
        // its own message and is not reported as something other than a number.
        if (ec == std::errc::result_out_of_range) {
            return Fail(s.pos, "number out of the range of a double: " + s.text);
        }
        if (ec != std::errc() || end != s.text.data() + s.text.size())
            return Fail(s.pos, "not a number: " + s.text);
    } else {
        return Fail(s.pos, "expected a number (a decimal, inf, -inf, nan or (bits N))");
    }
    // Copies the representation of the double without converting its value.
    std::memcpy(bits, &d, sizeof d);
    return true;
}

bool Assembler::ParseData(const Sexpr& s, Bytes* bytes) {
    std::string head = s.Head();
    if (head == "hex" && s.items.size() == 2 && s.items[1].IsString()) {
        // -1 means that no first digit is waiting. White space is skipped anywhere, even inside a
        // byte: "4 1 0A" gives 4 * 16 + 1 = 0x41 and then 0x0A.
        int nibble = -1;
        for (char16_t c : s.items[1].wide) {
            if (c == ' ' || c == '\n' || c == '\t' || c == '\r') continue;
            int v = (c >= '0' && c <= '9')   ? c - '0'
                    : (c >= 'a' && c <= 'f') ? c - 'a' + 10
                    : (c >= 'A' && c <= 'F') ? c - 'A' + 10
                                             : -1;
            if (v < 0)
                return Fail(s.items[1].pos, "hex data holds a character that is not a hex digit");
            if (nibble < 0) {
                nibble = v;
            } else {
                bytes->push_back(uint8_t(nibble * 16 + v));
                nibble = -1;
            }
        }
        // A digit still waiting at the end has no partner, and the code refuses it rather than
        // assume a zero.
        if (nibble >= 0) return Fail(s.items[1].pos, "hex data has an odd number of digits");
        return true;
    }
    if (head == "file" && s.items.size() == 2 && s.items[1].IsString()) {
        std::string path;
        return ReadNamedFile(s.items[1], bytes, &path);
    }
    return Fail(s.pos, "expected (hex \"...\") or (file \"path\")");
}

// Files named in the text are relative to the text; `path` is the name as opened.
bool Assembler::ReadNamedFile(const Sexpr& name, Bytes* bytes, std::string* path) {
    *path = WideToString(name.wide);
    // With the base directory "art", "hero.png" becomes "art/hero.png". Absolute and empty names
    // stay as they are, and so does every name when the base directory is empty.
    if (!path->empty() && (*path)[0] != '/' && !base_dir_.empty()) *path = base_dir_ + "/" + *path;
    // When an overlay is given it replaces the disk completely: a name that it lacks is an error,
    // even if such a file exists. Its keys have to be spelled like the joined path.
    if (overlay_) {
        auto it = overlay_->find(*path);
        if (it == overlay_->end()) return Fail(name.pos, *path + ": no such file");
        *bytes = it->second;
        return true;
    }
    std::string reason;
    if (!ReadFileBytes(*path, bytes, &reason)) return Fail(name.pos, reason);
    return true;
}

// Raw escapes: any word of an item, written after its other parts.
bool Assembler::ParseItemKeyword(const std::vector<Sexpr>& items, size_t* i, Node* node) {
    // On entry *i is at the keyword; on success it has moved past the keyword and its values, and
    // on failure it stays put. The values go into a node that holds only keywords, which the
    // caller merges later.
    const Sexpr& key = items[*i];
    // Gives the k-th word after the keyword, or records the failure and returns null when the form
    // ends too early.
    auto value = [&](size_t k) -> const Sexpr* {
        if (*i + k >= items.size()) {
            Fail(key.pos, ":" + key.text + " needs a value");
            return nullptr;
        }
        return &items[*i + k];
    };
    const std::string& k = key.text;
    if (k == "flags" || k == "links" || k == "icon" || k == "id") {
        const Sexpr* v = value(1);
        int32_t n = 0;
        if (!v || !ToInt32(*v, &n)) return false;
        if (k == "flags") {
            // These two bits describe the shape of the tree and Flatten computes them, so a value
            // that contains them is refused and not silently cut down.
            if (n & 3)
                return Fail(v->pos,
                            ":flags cannot hold bits 1 and 2 (they follow from the tree; "
                            "use :links to force them)");
            node->extra_flags = n;
            node->flags_set = true;
        } else if (k == "links") {
            // Zero is meaningful here: it forces both bits off, whatever the tree looks like. That
            // is why an unset value is -1.
            if (n < 0 || n > 3) return Fail(v->pos, ":links takes 0 … 3");
            node->links = n;
        } else if (k == "icon") {
            node->icon = n;
            node->icon_set = true;
        } else {
            node->fid = n;
            node->fid_set = true;
        }
        *i += 2;
        return true;
    }
    if (k == "ref" || k == "data") {
        const Sexpr* a = value(1);
        const Sexpr* b = a ? value(2) : nullptr;
        int32_t x = 0, y = 0;
        // b is looked up only if a exists, so testing b is enough before both are read.
        if (!b || !ToInt32(*a, &x) || !ToInt32(*b, &y)) return false;
        if (k == "ref") {
            node->ref_set = true;
            node->ref_block = x;
            node->ref_index = y;
        } else {
            node->data_block = x;
            // The index is stored as a fixed word, so LayOut puts it in the item as written and
            // allocates no constant for it.
            node->data = FixedValue(y);
            node->data_set = true;
        }
        *i += 3;
        return true;
    }
    if (k == "name") {
        const Sexpr* v = value(1);
        if (!v) return false;
        // A string becomes a new text constant, while an integer is used directly as a text index,
        // so :name -1 leaves the item without a name.
        if (v->IsString()) {
            node->name = TextValue(v->wide);
        } else {
            int32_t n = 0;
            if (!ToInt32(*v, &n)) return false;
            node->name = FixedValue(n);
        }
        node->name_set = true;
        *i += 2;
        return true;
    }
    return Fail(key.pos,
                "unknown keyword :" + k + " (items take :flags :links :ref :data :icon :name :id)");
}

// Separates the keywords of a form from its other parts, wherever they stand among them. The parts
// are returned as pointers into the list, in order, and the keywords are gathered in a node of
// their own so that they can be applied after the implied values. start skips the head and any
// name that was already read.
bool Assembler::Split(const Sexpr& list, size_t start, std::vector<const Sexpr*>* positional,
                      Node* node) {
    size_t i = start;
    while (i < list.items.size()) {
        if (list.items[i].IsKeyword()) {
            if (!ParseItemKeyword(list.items, &i, node)) return false;
        } else {
            positional->push_back(&list.items[i]);
            ++i;
        }
    }
    return true;
}

// --- declarations (GLOBAL and LOCAL) ----------------------------------------------------------

bool Assembler::ParseDecl(const Sexpr& s, bool global, int32_t parent_fid, Node* out) {
    out->pos = s.pos;
    if (s.IsList() && !s.items.empty() && s.items[0].IsSymbol()) {
        const std::string& head = s.items[0].text;
        // The order of the tests decides the reading: a function first, then an element whose type
        // has a value section, then a list. Everything else, including plain literals and symbols,
        // goes to ParseGeneric.
        if (head == "function") return ParseFunction(s, global, out);
        const ElementInfo* e = FindElementByName(head);
        if (e && ValueSectionOfType(e->function_id) >= 0) return ParseVariable(s, global, *e, out);
        if (head == "list") {
            out->fid = kFidList;
            size_t start = 1;
            // The name of a list is optional. It can only be a bare symbol directly after the
            // head, so a list whose first part is a form has no name.
            if (s.items.size() > 1 && s.items[1].IsSymbol()) {
                out->ident = s.items[1].text;
                out->name = TextValue(IdentText(out->ident));
                start = 2;
            }
            std::vector<const Sexpr*> pos;
            Node keys;
            if (!Split(s, start, &pos, &keys)) return false;
            MergeKeys(keys, out);
            for (const Sexpr* c : pos) {
                // The child is created in its final place and filled there. The recursive call
                // adds to the child's own children and not to this vector, so the reference stays
                // valid during the call.
                out->children.emplace_back();
                if (!ParseDecl(*c, global, kFidList, &out->children.back())) return false;
            }
            return true;
        }
    }
    return ParseGeneric(s, true, global, parent_fid, out);
}

// Reads (TYPE name initial-value child... :keyword value...), where all but the name may be left
// out. The type selects the section that holds the value, and with it the kinds of initial value
// that are accepted.
bool Assembler::ParseVariable(const Sexpr& s, bool global, const ElementInfo& type, Node* out) {
    out->fid = type.function_id;
    int32_t section = ValueSectionOfType(type.function_id);
    std::vector<const Sexpr*> pos;
    Node keys;
    if (!Split(s, 1, &pos, &keys)) return false;
    if (pos.empty() || !pos[0]->IsSymbol())
        return Fail(s.pos, std::string("expected the variable's name after '") + type.name + "'");
    out->ident = pos[0]->text;
    out->name = TextValue(IdentText(out->ident));
    out->data_block = section;
    size_t next = 1;
    const Sexpr* init = nullptr;
    if (pos.size() > 1) {
        const Sexpr* c = pos[1];
        // A form after the name is normally a child, as in (TYPE x (P 0)), and anything that is
        // not a form is the initial value. Only reals have a form for a value, (bits N), so it has
        // to be told apart here.
        bool is_init = !c->IsList() || (section == kSectionReal && c->Head() == "bits");
        if (is_init) {
            init = c;
            next = 2;
        }
    }
    switch (section) {
        case kSectionReal:
            // Without an initial value the real keeps the zero bit pattern, and the variable still
            // gets a constant of its own in LayOut. Texts start empty and logic values as 0 in the
            // same way.
            out->data.kind = Pending::Kind::Real;
            if (init && !ParseRealValue(*init, &out->data.bits)) return false;
            break;
        case kSectionText:
            out->data.kind = Pending::Kind::Text;
            if (init) {
                if (!init->IsString()) return Fail(init->pos, "a text starts with a string");
                out->data.text = init->wide;
            }
            break;
        case kSectionBool:
            out->data.kind = Pending::Kind::Bool;
            if (init) {
                int32_t v = 0;
                if (init->IsSymbol("true")) {
                    v = 1;
                } else if (init->IsSymbol("false")) {
                    v = 0;
                } else if (!init->IsNumber() || !ToInt32(*init, &v) || v < 0 || v > 255) {
                    return Fail(init->pos,
                                "a logic value starts with true, false or a byte 0 … 255");
                }
                out->data.byte = uint8_t(v);
            }
            break;
        default: {
            int32_t index = -1;
            if (init) {
                if (init->IsSymbol()) {
                    // Labels are complete at this point: ParseProgram reads the (media ...) forms
                    // before it parses a declaration, so media may stand after the globals in the
                    // text.
                    auto it = labels_[section].find(init->text);
                    if (it == labels_[section].end())
                        return Fail(init->pos, "no " + std::string(kSectionNames[section]) +
                                                   " record is labelled '" + init->text + "'");
                    index = it->second;
                } else if (!ToInt32(*init, &index)) {
                    return false;
                }
            } else if (!keys.data_set) {
                // Without media the variable still needs its slot: a record of its own holding
                // the type's empty value, as numbers, texts and logic values get one.
                std::vector<Bytes>& records = image_->records[section];
                // The index is taken before the record is added: with three records present the
                // variable gets 3. The records from (media ...) are already in place, so their
                // labels keep their numbers.
                index = int32_t(records.size());
                records.push_back(EmptyMediaRecord(section, records.size()));
            }
            out->data = FixedValue(index);
            break;
        }
    }
    for (size_t k = next; k < pos.size(); ++k) {
        out->children.emplace_back();
        if (!ParseDecl(*pos[k], global, out->fid, &out->children.back())) return false;
    }
    // Both would set the same data words, and the merge below would silently drop the initial
    // value.
    if (keys.data_set && init)
        return Fail(init->pos, "a variable takes an initial value or :data, not both");
    // Comes last so that keywords win. Explicit data replaces the pending literal as a whole, so
    // no unused constant is laid out for it.
    MergeKeys(keys, out);
    return true;
}

bool Assembler::ParseFunction(const Sexpr& s, bool global, Node* out) {
    if (s.items.size() < 2 || !s.items[1].IsSymbol())
        return Fail(s.pos, "expected the function's name after 'function'");
    FunctionInfo fn;
    fn.ident = s.items[1].text;
    fn.form = &s;
    fn.global = global;
    fn.pos = s.pos;
    // Taken before the function is added to fns_, so it is the number of the new entry. The node
    // keeps the number, which links it to the definition and body that are found later.
    int index = int(fns_.size());
    fns_.push_back(fn);
    out->fid = kFidFunction;
    out->ident = fn.ident;
    out->fn = index;
    out->pos = s.pos;
    // A global function is handled in two passes over the same form: this one takes only its name
    // and keywords, and BuildDefinition later reads the params, locals and body.
    if (global) {
        // The GLOBAL item names the function and points at its definition; the definition is
        // laid out in LOCAL once all global items are known.
        out->data_block = kSectionLocal;
        out->patch = Node::Patch::GlobalToDefinition;
        out->name = TextValue(IdentText(fn.ident));
        Node keys;
        std::vector<const Sexpr*> parts;
        if (!Split(s, 2, &parts, &keys)) return false;
        MergeKeys(keys, out);
        return true;
    }
    // A local function has no GLOBAL item: its definition carries the name.
    out->name = TextValue(IdentText(fn.ident));
    // The definition is built where the declaration stands, so a local function ends up inside the
    // definition that holds it.
    return BuildDefinition(index, out);
}

// Fills the LOCAL item of a function with its parameters, results and locals as children. The body
// is only remembered, since reading it needs the indexes of all declared items. fns_ is accessed
// by index throughout, because a nested function declaration can make the vector reallocate.
bool Assembler::BuildDefinition(int index, Node* def) {
    const Sexpr& s = *fns_[size_t(index)].form;
    bool main = fns_[size_t(index)].main;
    def->fid = kFidFunction;
    def->data_block = kSectionProgram;
    def->patch = Node::Patch::DefinitionToBody;
    def->fn = index;
    def->pos = s.pos;
    std::vector<const Sexpr*> parts;
    Node keys;
    // The keywords of a global function's form belong to its GLOBAL item; its definition's
    // come from (definition ...).
    if (!Split(s, main ? 1 : 2, &parts, &keys)) return false;
    // The main function is not marked global, so keywords on (main ...) land on its definition.
    // Its GLOBAL item takes its keywords from (program ...) instead.
    if (!fns_[size_t(index)].global) MergeKeys(keys, def);
    // A first pass over the parts, because the default markers must be added before other
    // children, and only if neither (params ...) nor (result ...) is written.
    bool has_markers = false;
    for (const Sexpr* part : parts) {
        const std::string& head = part->Head();
        if (head == "params" || head == "result") has_markers = true;
    }
    if (main && !has_markers) {
        // The main function's definition always holds the two markers.
        Node in, out, line, code;
        in.fid = kFidIparam;
        line.fid = kFidCommandLine;
        // The child is copied here, so its id has to be set beforehand.
        in.children.push_back(line);
        out.fid = kFidOparam;
        code.fid = kFidReturnCode;
        out.children.push_back(code);
        def->children.push_back(in);
        def->children.push_back(out);
    }
    for (const Sexpr* part : parts) {
        const std::string& head = part->Head();
        if (head == "params" || head == "result") {
            Node holder;
            holder.fid = head == "params" ? kFidIparam : kFidOparam;
            holder.pos = part->pos;
            std::vector<const Sexpr*> decls;
            Node hkeys;
            if (!Split(*part, 1, &decls, &hkeys)) return false;
            MergeKeys(hkeys, &holder);
            for (const Sexpr* d : decls) {
                holder.children.emplace_back();
                // The marker's id is passed as the parent, so that slot names of the marker are
                // recognised among its declarations.
                if (!ParseDecl(*d, false, holder.fid, &holder.children.back())) return false;
            }
            def->children.push_back(std::move(holder));
        } else if (head == "locals") {
            // Locals get no holder item: each declaration becomes a direct child of the
            // definition. The parts are not split, so a keyword placed directly in (locals ...) is
            // refused by ParseGeneric.
            for (size_t k = 1; k < part->items.size(); ++k) {
                Node local;
                if (!ParseDecl(part->items[k], false, kFidFunction, &local)) return false;
                def->children.push_back(std::move(local));
            }
        } else if (head == "body") {
            // The test is on the remembered pointer, so even an empty (body) counts as the one
            // body.
            if (fns_[size_t(index)].body) return Fail(part->pos, "a function has one body");
            fns_[size_t(index)].body = part;
        } else if (head == "definition") {
            if (!fns_[size_t(index)].global)
                return Fail(part->pos,
                            "(definition ...) belongs to global functions; give a "
                            "local function's keywords on its form");
            Node dkeys;
            std::vector<const Sexpr*> rest;
            if (!Split(*part, 1, &rest, &dkeys)) return false;
            if (!rest.empty()) return Fail(rest[0]->pos, "(definition ...) takes only keywords");
            MergeKeys(dkeys, def);
        } else {
            return Fail(part->pos,
                        "expected (params ...), (result ...), (locals ...), "
                        "(definition ...) or (body ...) in a function");
        }
    }
    return true;
}

// Items of any element, written by name: (element child... :keyword value...).
bool Assembler::ParseGeneric(const Sexpr& s, bool decl, bool global, int32_t parent_fid,
                             Node* out) {
    out->pos = s.pos;
    if (s.IsNumber()) {
        // The text of the literal itself becomes the item's name, and that text has to be decimal.
        if (IsHexToken(s.text)) return Fail(s.pos, "number literals are written in decimal");
        out->fid = kFidNum;
        // The spelling is kept and no value is computed, so 1.50 stays "1.50".
        out->name = TextValue(IdentText(s.text));
        return true;
    }
    if (s.IsString()) {
        out->fid = kFidTextConst;
        out->name = TextValue(s.wide);
        return true;
    }
    if (s.IsSymbol()) {
        // Slots of the enclosing element come before elements, so a word that names both means the
        // slot in this place. Both results are only an id; an item for a slot looks like any
        // other.
        int32_t slot = SlotByName(parent_fid, s.text);
        if (slot >= 0) {
            out->fid = slot;
            return true;
        }
        const ElementInfo* e = FindElementByName(s.text);
        if (!e) return Fail(s.pos, UnknownName(s.text, parent_fid, false));
        out->fid = e->function_id;
        return true;
    }
    if (s.IsKeyword()) return Fail(s.pos, "keyword :" + s.text + " outside an item");
    if (s.items.empty()) return Fail(s.pos, "empty form");
    const Sexpr& head = s.items[0];
    if (head.IsNumber()) {
        // A number as the head is used directly as the id, which lets the text express items for
        // which no element name exists.
        if (!ToInt32(head, &out->fid)) return false;
    } else if (head.IsSymbol()) {
        int32_t slot = SlotByName(parent_fid, head.text);
        const ElementInfo* e = slot >= 0 ? nullptr : FindElementByName(head.text);
        if (slot < 0 && !e) return Fail(head.pos, UnknownName(head.text, parent_fid, true));
        out->fid = slot >= 0 ? slot : e->function_id;
    } else {
        return Fail(head.pos, "a form starts with an element name or a FunctionId");
    }
    std::vector<const Sexpr*> pos;
    Node keys;
    if (!Split(s, 1, &pos, &keys)) return false;
    // Index of the first part that is a child. It becomes 1 when a leading literal has been used
    // up as the item's name or initial value; otherwise that literal is read as a child item.
    size_t first = 0;
    if (!pos.empty() && (pos[0]->IsNumber() || pos[0]->IsString())) {
        if (IsNameValued(out->fid)) {
            // The literal of a number, text, comment or list size is its name.
            out->name = TextValue(pos[0]->IsString() ? pos[0]->wide : IdentText(pos[0]->text));
            first = 1;
        } else if (decl) {
            // In declarations a literal gives the item its initial value.
            if (pos[0]->IsString()) {
                out->data_block = kSectionText;
                out->data = TextValue(pos[0]->wide);
            } else {
                out->data_block = kSectionReal;
                out->data.kind = Pending::Kind::Real;
                if (!ParseRealValue(*pos[0], &out->data.bits)) return false;
            }
            first = 1;
        }
    }
    for (size_t k = first; k < pos.size(); ++k) {
        out->children.emplace_back();
        // Children are read by the same rules as their parent: declarations in a declaration,
        // plain elements in section-by-section text, and in a body with variable and function
        // names resolved in the current definition.
        bool ok =
            decl ? ParseDecl(*pos[k], global, out->fid, &out->children.back())
                 : (raw_ ? ParseGeneric(*pos[k], false, false, out->fid, &out->children.back())
                         : ParseBodyItem(*pos[k], current_def_, out->fid, &out->children.back()));
        if (!ok) return false;
    }
    // first is also 1 when the literal served as the item's name. The last condition leaves that
    // case out, since a name and :data do not compete.
    if (keys.data_set && first == 1 && decl && !IsNameValued(out->fid))
        return Fail(s.pos, "an item takes an initial value or :data, not both");
    // Runs before this form's own keywords are merged, so the slots are those of the element
    // written as the head, even if :id changes the id afterwards.
    if (!raw_ && !RepeatedSlotsAbsent(*out)) return false;
    MergeKeys(keys, out);
    return true;
}

// The compiler takes the first of two slots with one number and ignores the other, so a
// second one written in the text is a mistake (section-by-section text may hold any tree).
bool Assembler::RepeatedSlotsAbsent(const Node& node) {
    const std::vector<SlotName>& slots = SlotsOf(node.fid);
    if (slots.empty()) return true;
    for (size_t k = 0; k < node.children.size(); ++k) {
        const Node& child = node.children[k];
        // A reference carries the id of the item it points to, which could happen to equal a slot
        // number without filling that slot.
        if (child.ref_set) continue;
        auto slot = std::find_if(slots.begin(), slots.end(),
                                 [&](const SlotName& n) { return n.slot == child.fid; });
        // Children that are not slots may repeat freely, like the commands in a block.
        if (slot == slots.end()) continue;
        // Only earlier siblings are compared, so the error is placed on the second occurrence and
        // can name the position of the first.
        for (size_t j = 0; j < k; ++j) {
            const Node& earlier = node.children[j];
            if (earlier.fid == child.fid && !earlier.ref_set)
                return Fail(child.pos, "slot '" + slot->name + "' is given twice in " +
                                           ElementName(node.fid) + " (first at " +
                                           std::to_string(earlier.pos.line) + ":" +
                                           std::to_string(earlier.pos.column) + ")");
        }
    }
    return true;
}

// The target must be valid, as its index is used without a test. The id is copied from the
// declared item, and the reference words give the section and item index. These indexes hold
// because GLOBAL and LOCAL have been flattened by now. It cannot fail, so some callers drop the
// result.
bool Assembler::BuildReference(ItemRef target, SourcePos pos, Node* out) {
    const ProgItem& item = scope_->Items(target.section)[size_t(target.index)];
    out->pos = pos;
    out->fid = item.function_id;
    out->ref_set = true;
    out->ref_block = target.section == kSectionGlobal ? kRefGlobal : kRefLocal;
    out->ref_index = target.index;
    return true;
}

// A variable name, or a property form (list_index scores), as the target of set. When there
// is none, `what` says why.
ItemRef Assembler::ResolveTarget(const Sexpr& s, int32_t def, std::string* what) {
    if (s.IsSymbol()) {
        *what = "no variable or function '" + s.text + "'";
        return scope_->Lookup(def, s.text);
    }
    // A property has exactly two parts, the property's element name and the variable, both bare
    // symbols. Anything else falls through to the general message.
    if (s.IsList() && s.items.size() == 2 && s.items[0].IsSymbol() && s.items[1].IsSymbol()) {
        const ElementInfo* e = FindElementByName(s.items[0].text);
        if (e && (IsListProperty(e->function_id) || IsSpriteProperty(e->function_id))) {
            const std::string& object = s.items[1].text;
            ItemRef found = scope_->Lookup(def, object);
            if (!found.Valid()) {
                *what = "no variable '" + object + "'";
                return {};
            }
            ItemRef property = scope_->PropertyOf(found, e->function_id);
            const std::string& name = s.items[0].text;
            if (!IsSpriteProperty(e->function_id))
                *what =
                    "'" + object + "' has no " + name + ": declare (" + name + " 0) in its list";
            else if (scope_->Items(found.section)[size_t(found.index)].function_id != kFidSprite)
                *what = "'" + object + "' is not a sprite";
            else
                *what =
                    "sprite '" + object + "' has no " + name + ": declare it as (" + name + " 0)";
            return property;
        }
    }
    *what =
        "expected a variable or function name, or a property such as (list_index scores) or "
        "(sprite_x hero)";
    return {};
}

// Reads one item of a body. Names are tried in a fixed order: slots of the enclosing element, then
// set and call, then the program's variables and functions, then elements. A declared name
// therefore hides an element of the same name.
bool Assembler::ParseBodyItem(const Sexpr& s, int32_t def, int32_t parent_fid, Node* out) {
    out->pos = s.pos;
    if (s.IsSymbol()) {
        // Slot names of the enclosing element come first, then the program's own names.
        if (SlotByName(parent_fid, s.text) < 0) {
            ItemRef target = scope_->Lookup(def, s.text);
            if (target.Valid()) return BuildReference(target, s.pos, out);
        }
        return ParseGeneric(s, false, false, parent_fid, out);
    }
    // Literals, empty forms and forms headed by a number involve no program names, so the general
    // reader handles them, errors included.
    if (!s.IsList() || s.items.empty() || !s.items[0].IsSymbol())
        return ParseGeneric(s, false, false, parent_fid, out);
    const std::string& head = s.items[0].text;
    if (SlotByName(parent_fid, head) >= 0) return ParseGeneric(s, false, false, parent_fid, out);
    if (head == "set" || head == "call") {
        if (s.items.size() < 2) return Fail(s.pos, "(" + head + " ...) needs a target");
        std::string what;
        ItemRef target = ResolveTarget(s.items[1], def, &what);
        if (!target.Valid()) return Fail(s.items[1].pos, what);
        if (head == "call" && scope_->DefinitionOf(target) < 0)
            return Fail(s.items[1].pos, what + " is not a function");
        BuildReference(target, s.pos, out);
        std::vector<const Sexpr*> pos;
        Node keys;
        if (!Split(s, 2, &pos, &keys)) return false;
        // With set the callee is -1 even if the target is a function, so its children are read as
        // ordinary items and never as arguments.
        int32_t callee = head == "call" ? scope_->DefinitionOf(target) : -1;
        for (const Sexpr* c : pos) {
            out->children.emplace_back();
            if (!ParseArgumentOrItem(*c, def, callee, out->fid, &out->children.back()))
                return false;
        }
        MergeKeys(keys, out);
        return true;
    }
    ItemRef target = scope_->Lookup(def, head);
    const ElementInfo* e = FindElementByName(head);
    // Applies only when the head is not a declared name, because the program's own names go before
    // the property elements.
    if (!target.Valid() && e &&
        (IsListProperty(e->function_id) || IsSpriteProperty(e->function_id))) {
        std::string what;
        ItemRef property = ResolveTarget(s, def, &what);
        if (property.Valid()) return BuildReference(property, s.pos, out);
        // A read refers to the property's own item, which the declaration must hold.
        if (s.items.size() == 2 && s.items[1].IsSymbol() &&
            scope_->Lookup(def, s.items[1].text).Valid()) {
            // Reached when the variable exists but has no such item. If the second word is not a
            // known name either, control goes on and the head is read as an ordinary element.
            return Fail(s.pos, "'" + s.items[1].text + "' has no " + head +
                                   " item; declare it with the variable, as (" + head + " 0)");
        }
    }
    if (target.Valid()) {
        // (f args...) calls a function; (x value) is a reference with children, the shape of
        // an argument or assignment.
        BuildReference(target, s.pos, out);
        std::vector<const Sexpr*> pos;
        Node keys;
        if (!Split(s, 1, &pos, &keys)) return false;
        // -1 when the name is a variable; its children are then read as ordinary items of the
        // body.
        int32_t callee = scope_->DefinitionOf(target);
        for (const Sexpr* c : pos) {
            out->children.emplace_back();
            if (!ParseArgumentOrItem(*c, def, callee, out->fid, &out->children.back()))
                return false;
        }
        MergeKeys(keys, out);
        return true;
    }
    return ParseGeneric(s, false, false, parent_fid, out);
}

// Two scopes meet here: the head is looked up among the callee's parameters, while the value
// inside is read in the definition that makes the call. In (f (x y)), x belongs to f and y to the
// caller. A parameter name goes before a name of the caller.
bool Assembler::ParseArgumentOrItem(const Sexpr& s, int32_t def, int32_t callee, int32_t parent_fid,
                                    Node* out) {
    if (callee >= 0 && s.IsList() && !s.items.empty() && s.items[0].IsSymbol()) {
        ItemRef param = scope_->LookupArgument(callee, s.items[0].text);
        if (param.Valid()) {
            // An argument: the callee's local variable with the value as its child.
            BuildReference(param, s.pos, out);
            std::vector<const Sexpr*> pos;
            Node keys;
            if (!Split(s, 1, &pos, &keys)) return false;
            for (const Sexpr* c : pos) {
                out->children.emplace_back();
                if (!ParseBodyItem(*c, def, out->fid, &out->children.back())) return false;
            }
            MergeKeys(keys, out);
            return true;
        }
    }
    // Not a named argument, so the part is read as any other child of the call.
    return ParseBodyItem(s, def, parent_fid, out);
}

void Assembler::Flatten(const std::vector<Node>& roots, int32_t parent_fid,
                        std::vector<Flat>* out) {
    for (size_t k = 0; k < roots.size(); ++k) {
        const Node& n = roots[k];
        // Two bits are enough to rebuild the tree from the flat list. For a root A with children B
        // and C, A gets the children bit, B the sibling bit, and C neither.
        int32_t links = (n.children.empty() ? 0 : kItemHasChildren) |
                        (k + 1 < roots.size() ? kItemSiblingFollows : 0);
        // Links written in the text replace both computed bits, so a list that does not match its
        // own tree can be expressed.
        if (n.links >= 0) links = n.links;
        Flat f{};
        f.item.flags = (n.extra_flags & ~3) | links;
        f.item.ref_block = n.ref_block;
        f.item.ref_index = n.ref_index;
        f.item.data_block = n.data_block;
        // A literal has no index yet; -1 holds the place until LayOut allocates the constant.
        f.item.data_index = n.data.kind == Pending::Kind::Fixed ? n.data.fixed : -1;
        f.item.icon = n.icon;
        f.item.name = n.name.kind == Pending::Kind::Fixed ? n.name.fixed : -1;
        f.item.function_id = n.fid;
        f.node = &n;
        f.parent_fid = parent_fid;
        // The item is added before its children, which gives pre-order: a subtree fills
        // consecutive places that start with its root. ParseProgram relies on this when it
        // computes where bodies begin.
        out->push_back(f);
        Flatten(n.children, n.fid, out);
    }
}

// Lays out the constants the items carry, in section order and within an item name first:
// the disassembler relies on this order to write them back in place.
bool Assembler::LayOut(ImageFile* image) {
    std::vector<std::string>& imports = image->imports;
    if (explicit_imports_) imports = imports_;
    // Returns the final word for a pending value and appends to a pool where needed. Equal
    // literals are not shared: each one gets its own constant.
    auto allocate = [&](const Pending& p) -> int32_t {
        switch (p.kind) {
            case Pending::Kind::Fixed:
                return p.fixed;
            case Pending::Kind::Text:
                image->texts.push_back(p.text);
                return int32_t(image->texts.size() - 1);
            case Pending::Kind::Real:
                image->reals.push_back(p.bits);
                return int32_t(image->reals.size() - 1);
            case Pending::Kind::Bool:
                image->bools.push_back(p.byte);
                return int32_t(image->bools.size() - 1);
        }
        return -1;
    };
    for (int t = 0; t < kTreeSectionCount; ++t) {
        std::vector<ProgItem>& items = image->items[t];
        items.clear();
        for (Flat& f : flat_[t]) {
            // Fixed words were set when flattening (or patched since); only literals remain.
            if (f.node->name.kind != Pending::Kind::Fixed) f.item.name = allocate(f.node->name);
            if (f.node->data.kind != Pending::Kind::Fixed)
                f.item.data_index = allocate(f.node->data);
            // An item without a reference is a built-in and is linked through its import name. One
            // without such a name keeps the index -1.
            if (!f.node->ref_set) {
                std::string name = ImportNameFor(f.item.function_id, f.parent_fid);
                f.item.ref_block = kRefBuiltIn;
                f.item.ref_index = -1;
                if (!name.empty()) {
                    // Searching the list before adding keeps each automatic name unique, in the
                    // order of first use. With an explicit list a name that is not found is not
                    // added, and the item keeps -1.
                    auto it = std::find(imports.begin(), imports.end(), name);
                    if (it != imports.end()) {
                        f.item.ref_index = int32_t(it - imports.begin());
                    } else if (!explicit_imports_) {
                        imports.push_back(name);
                        f.item.ref_index = int32_t(imports.size() - 1);
                    }
                }
            }
            items.push_back(f.item);
        }
    }
    // Written pools go behind the constants of the items, whose indexes are already stored and
    // would be wrong if anything were put in front of them.
    image->texts.insert(image->texts.end(), extra_texts_.begin(), extra_texts_.end());
    image->reals.insert(image->reals.end(), extra_reals_.begin(), extra_reals_.end());
    image->bools.insert(image->bools.end(), extra_bools_.begin(), extra_bools_.end());
    return true;
}

bool Assembler::ParseMedia(const Sexpr& form) {
    for (size_t k = 1; k < form.items.size(); ++k) {
        const Sexpr& entry = form.items[k];
        int32_t section = MediaSectionOfWord(entry.Head());
        if (section < 0 || entry.items.size() < 3 || !entry.items[1].IsSymbol())
            return Fail(entry.pos,
                        "expected (KIND label data) with KIND one of picture, map, "
                        "background, sprite, sound, music");
        const std::string& label = entry.items[1].text;
        // The label stands for the index that this entry's record will get, which holds because
        // each entry adds exactly one record at the end of the loop. Labels are kept per section,
        // so a picture and a sprite may share one.
        if (!labels_[section].emplace(label, int32_t(image_->records[section].size())).second)
            return Fail(entry.items[1].pos, "media label '" + label + "' is used twice");
        const Sexpr& data = entry.items[2];
        Bytes bytes;
        if (data.Head() == "hex" || data.Head() == "file") {
            if (entry.items.size() != 3)
                return Fail(entry.items[3].pos, "a raw record takes no further words");
            if (!ParseData(data, &bytes)) return false;
            // Raw bytes become a single record, so they must make up exactly one; otherwise the
            // labels would no longer match the record numbers.
            if (!IsWholeMediaRecord(section, bytes))
                return Fail(data.pos, std::string("the data is not one whole ") +
                                          kSectionNames[section] + " record");
        } else if (!EditableRecord(section, entry, &bytes)) {
            return false;
        }
        // A map written as a grid adds an empty record here. It holds the map's number until
        // ResolveGrids fills it.
        image_->records[section].push_back(std::move(bytes));
    }
    return true;
}

// Also hands back the path as opened, because the caller names the file when the picture cannot be
// turned into a record.
bool Assembler::ReadMediaPng(const Sexpr& form, IndexedImage* image, std::string* path) {
    if (form.items.size() != 2 || !form.items[1].IsString())
        return Fail(form.pos, "expected (png \"file.png\")");
    Bytes bytes;
    if (!ReadNamedFile(form.items[1], &bytes, path)) return false;
    std::string reason;
    if (!ReadPng(bytes, image, &reason)) return Fail(form.items[1].pos, *path + ": " + reason);
    return true;
}

bool Assembler::ParseSpriteKeys(const Sexpr& entry, SpriteFields* f) {
    static const char kKeys[] =
        "a sprite takes :phases, :directions, :rest_phases, :delay_ms, :level, :steps_per_cell";
    // Words 0 to 2 are the kind, the label and the data; from there on keywords and values
    // alternate. Fields that are not mentioned keep the defaults of SpriteFields.
    for (size_t k = 3; k < entry.items.size(); k += 2) {
        const Sexpr& key = entry.items[k];
        if (!key.IsKeyword() || k + 1 >= entry.items.size()) return Fail(key.pos, kKeys);
        const Sexpr& v = entry.items[k + 1];
        int32_t word = 0;
        // Handled before the integer conversion because it is the one key with a real value, which
        // ToInt32 would refuse.
        if (key.text == "steps_per_cell") {
            if (!ParseRealValue(v, &f->steps_per_cell_bits)) return false;
            continue;
        }
        if (!ToInt32(v, &word)) return false;
        if (key.text == "phases" || key.text == "directions") {
            if (word < 1) return Fail(v.pos, ":" + key.text + " is at least 1");
            (key.text == "phases" ? f->phases : f->directions) = word;
        } else if (key.text == "rest_phases") {
            f->rest_phases = uint32_t(word);
        } else if (key.text == "delay_ms") {
            f->delay_ms = uint32_t(word);
        } else if (key.text == "level") {
            f->level = word;
        } else {
            return Fail(key.pos, kKeys);
        }
    }
    return true;
}

// A record made from a file of the kind people edit: PNG, WAV, MIDI, or a grid of icons.
bool Assembler::EditableRecord(int32_t section, const Sexpr& entry, Bytes* record) {
    const Sexpr& data = entry.items[2];
    const std::string& head = data.Head();
    static const char* kForms[] = {"(png ...)", "(grid ...)", "(png ...)",
                                   "(png ...)", "(wav ...)",  "(midi ...)"};
    // The table is indexed by the distance from the picture section, so the six media sections
    // must stay consecutive and in the order of the table.
    const char* expected = kForms[section - kSectionPicture];
    if (entry.items.size() > 3 && !(section == kSectionSprite && head == "png"))
        return Fail(entry.items[3].pos, "only a sprite made from a PNG takes further words");
    std::string path, reason;
    Bytes bytes;
    if (head == "png" && (section == kSectionPicture || section == kSectionBackground ||
                          section == kSectionSprite)) {
        IndexedImage image;
        if (!ReadMediaPng(data, &image, &path)) return false;
        bool ok = false;
        if (section == kSectionPicture) {
            ok = IconRecord(image, record, &reason);
        } else if (section == kSectionBackground) {
            ok = BackgroundRecord(image, record, &reason);
        } else {
            SpriteFields fields;
            if (!ParseSpriteKeys(entry, &fields)) return false;
            ok = SpriteRecord(image, fields, record, &reason);
        }
        // Fail returns false, so this is true on success and otherwise records the reason together
        // with the path.
        return ok || Fail(data.items[1].pos, path + ": " + reason);
    }
    if ((head == "wav" && section == kSectionSound) ||
        (head == "midi" && section == kSectionMusic)) {
        if (data.items.size() != 2 || !data.items[1].IsString())
            return Fail(data.pos, "expected (" + head + " \"file\")");
        if (!ReadNamedFile(data.items[1], &bytes, &path)) return false;
        bool ok = section == kSectionSound ? SoundRecord(bytes, record, &reason)
                                           : MusicRecord(bytes, record, &reason);
        return ok || Fail(data.items[1].pos, path + ": " + reason);
    }
    if (head == "grid" && section == kSectionMap) {
        // The grid is only noted, because it may use icons that are declared later. The size is
        // the index of the record that ParseMedia adds next, and the pointer leads into the parsed
        // source, which outlives the assembler.
        grids_.emplace_back(&entry, image_->records[section].size());
        return true;
    }
    return Fail(data.pos, std::string("a ") + MediaWord(section) + " takes " + expected +
                              ", (file ...) or (hex ...)");
}

namespace {

// A 32-bit word written in decimal or 0x hexadecimal, signed or unsigned.
bool ParseWord(const std::string& t, uint32_t* v) {
    // Grid cells are plain text and not Sexprs, so they need a parser of their own. It accepts
    // -2147483648 to 4294967295 and stores the 32-bit pattern: "-1" gives 0xFFFFFFFF. The output
    // is set only on success.
    if (t.empty()) return false;
    size_t at = t[0] == '-' ? 1 : 0;
    int base = 10;
    // At least one character must follow the prefix. A bare "0x" is therefore read as decimal and
    // fails at the "x".
    if (t.size() > at + 2 && t[at] == '0' && (t[at + 1] == 'x' || t[at + 1] == 'X')) {
        base = 16;
        at += 2;
    }
    uint64_t magnitude = 0;
    auto [end, ec] = std::from_chars(t.data() + at, t.data() + t.size(), magnitude, base);
    if (ec != std::errc() || end != t.data() + t.size() || at == t.size()) return false;
    if (t[0] == '-') {
        if (magnitude > uint64_t(1) << 31) return false;
        *v = uint32_t(-int64_t(magnitude));
    } else {
        if (magnitude > UINT32_MAX) return false;
        *v = uint32_t(magnitude);
    }
    return true;
}

struct GridRow {
    std::string text;
    // Added to a cell's offset within the row, this gives the position reported for a bad cell.
    SourcePos pos;  // of the row's first character
};

}  // namespace

// A grid lists rows of cells, the top row first; a cell is an icon label or #INDEX, with
// an optional ":WORD" for its cell word.
bool Assembler::ResolveGrid(const Sexpr& entry, Bytes* record) {
    const Sexpr& grid = entry.items[2];
    std::vector<GridRow> rows;
    // The file named in errors about cells: the program text for rows written in place, or the
    // grid file once its path is known.
    std::string file = file_;
    if (grid.items.size() == 2 && grid.items[1].Head() == "file") {
        const Sexpr& name = grid.items[1];
        if (name.items.size() != 2 || !name.items[1].IsString())
            return Fail(name.pos, "expected (file \"map.grid\")");
        Bytes bytes;
        if (!ReadNamedFile(name.items[1], &bytes, &file)) return false;
        std::string text(bytes.begin(), bytes.end());
        int line = 1;
        // The bound includes the end of the text, so a last row without a newline is still read.
        // After a final newline one more empty row comes up, which the blank test drops. Skipped
        // rows are counted as well, which keeps the line numbers right.
        for (size_t at = 0; at <= text.size(); ++line) {
            size_t stop = text.find('\n', at);
            if (stop == std::string::npos) stop = text.size();
            std::string row = text.substr(at, stop - at);
            // A semicolon starts a comment that runs to the end of the row. Without one, find
            // returns npos and the whole row is kept.
            row = row.substr(0, row.find(';'));
            if (row.find_first_not_of(" \t\r") != std::string::npos)
                rows.push_back({row, {line, 1}});
            at = stop + 1;
        }
    } else {
        for (size_t k = 1; k < grid.items.size(); ++k) {
            const Sexpr& r = grid.items[k];
            if (!r.IsString())
                return Fail(r.pos, "a grid holds rows as strings, or (file \"map.grid\")");
            // The column moves on by one to step over the opening quote.
            rows.push_back({WideToString(r.wide), {r.pos.line, r.pos.column + 1}});
        }
    }
    if (rows.empty()) return Fail(grid.pos, "a map grid holds at least one row");
    const int32_t height = int32_t(rows.size());
    // -1 until the first row has set the width that the later rows must match.
    int32_t width = -1;
    std::vector<MapCellWords> cells;
    for (int32_t r = 0; r < height; ++r) {
        const GridRow& row = rows[size_t(r)];
        std::vector<MapCellWords> line;
        for (size_t at = 0; at < row.text.size();) {
            size_t begin = row.text.find_first_not_of(" \t\r\n", at);
            if (begin == std::string::npos) break;
            size_t end = row.text.find_first_of(" \t\r\n", begin);
            if (end == std::string::npos) end = row.text.size();
            std::string token = row.text.substr(begin, end - begin);
            SourcePos pos{row.pos.line, row.pos.column + int(begin)};
            at = end;
            MapCellWords cell{0, 0};
            // The last colon separates the cell word: "wall:0x10" is the icon "wall" with the word
            // 16, and "a:b:3" is the icon "a:b" with the word 3. Without a colon the word stays 0.
            size_t colon = token.rfind(':');
            if (colon != std::string::npos) {
                if (!ParseWord(token.substr(colon + 1), &cell.param))
                    return FailIn(file, pos,
                                  "the cell word in '" + token + "' is not a 32-bit number");
                token.resize(colon);
            }
            if (!token.empty() && token[0] == '#') {
                uint32_t index = 0;
                if (!ParseWord(token.substr(1), &index))
                    return FailIn(file, pos, "'" + token + "' is not an icon index");
                // The word is reinterpreted as signed, so "#-1" gives the icon index -1.
                cell.icon = int32_t(index);
            } else {
                auto it = labels_[kSectionPicture].find(token);
                if (it == labels_[kSectionPicture].end())
                    return FailIn(file, pos,
                                  "no icon '" + token + "' among the pictures of (media ...)");
                cell.icon = it->second;
            }
            line.push_back(cell);
        }
        if (width < 0) width = int32_t(line.size());
        if (int32_t(line.size()) != width)
            return FailIn(file, row.pos,
                          "this row has " + std::to_string(line.size()) + " cells, the first row " +
                              std::to_string(width));
        // Blank rows of a grid file were dropped earlier, so this catches a row written as an
        // empty or blank string.
        if (width == 0) return FailIn(file, row.pos, "a map row holds at least one cell");
        // Rows are written top first; cells are stored from the bottom row.
        cells.insert(cells.begin(), line.begin(), line.end());
    }
    *record = MapRecord(width, height, cells);
    return true;
}

// Has to run after the whole program has been parsed, when the labels of all pictures are known.
// It replaces the empty records that ParseMedia put in, so the map numbers do not change.
bool Assembler::ResolveGrids() {
    for (const auto& [entry, index] : grids_)
        if (!ResolveGrid(*entry, &image_->records[kSectionMap][index])) return false;
    return true;
}

int32_t SectionByName(const std::string& name) {
    for (int32_t k = 0; k < kSectionCount; ++k)
        if (name == kSectionNames[k]) return k;
    return -1;
}

// Pools, raw sections and container fields: what an image holds besides its items.
bool Assembler::ParseContainerForm(const Sexpr& form) {
    // The pool forms only collect values, which LayOut appends behind the constants of the items.
    // The other forms write straight into the image.
    const std::string& head = form.Head();
    if (head == "texts") {
        for (size_t k = 1; k < form.items.size(); ++k) {
            if (!form.items[k].IsString()) return Fail(form.items[k].pos, "expected a string");
            extra_texts_.push_back(form.items[k].wide);
        }
        return true;
    }
    if (head == "reals") {
        for (size_t k = 1; k < form.items.size(); ++k) {
            uint64_t bits = 0;
            if (!ParseRealValue(form.items[k], &bits)) return false;
            extra_reals_.push_back(bits);
        }
        return true;
    }
    if (head == "bools") {
        for (size_t k = 1; k < form.items.size(); ++k) {
            int32_t v = 0;
            if (!ToInt32(form.items[k], &v)) return false;
            if (v < 0 || v > 255) return Fail(form.items[k].pos, "a BOOL record is a byte");
            extra_bools_.push_back(uint8_t(v));
        }
        return true;
    }
    if (head == "imports") {
        // Set even when no names follow, so an empty (imports) means that no import is to be
        // added.
        explicit_imports_ = true;
        for (size_t k = 1; k < form.items.size(); ++k) {
            const Sexpr& n = form.items[k];
            if (!n.IsString()) return Fail(n.pos, "expected a string");
            std::string bytes;
            for (char16_t c : n.wide) {
                // The names are stored as bytes, one per character, so each character has to fit
                // in one.
                if (c > 0xFF) return Fail(n.pos, "IMPORT names are 8-bit: use \\u{0} … \\u{FF}");
                bytes.push_back(char(c));
            }
            if (bytes.size() > 255) return Fail(n.pos, "an IMPORT name holds at most 255 bytes");
            imports_.push_back(bytes);
        }
        return true;
    }
    if (head == "class" || head == "struc" || head == "palette" || head == "trailing") {
        // The form alone is enough to keep Run from putting in the default colours, even if its
        // data is empty.
        if (head == "palette") palette_given_ = true;
        if (form.items.size() != 2)
            return Fail(form.pos, "(" + head + " data) takes one data form");
        Bytes bytes;
        if (!ParseData(form.items[1], &bytes)) return false;
        if (head == "trailing") {
            image_->trailing = bytes;
            return true;
        }
        int32_t section = head == "class"   ? kSectionClass
                          : head == "struc" ? kSectionStruc
                                            : kSectionPalette;
        // Palette records are 4 bytes each, while for the other two sections every byte is a
        // record: 8 bytes of data make 2 palette records or 8 of the others.
        size_t unit = section == kSectionPalette ? 4 : 1;
        if (bytes.size() % unit != 0)
            return Fail(form.items[1].pos, "PALETTE data is a whole number of 4-byte entries");
        for (size_t at = 0; at < bytes.size(); at += unit)
            image_->records[section].emplace_back(bytes.begin() + long(at),
                                                  bytes.begin() + long(at + unit));
        return true;
    }
    if (head == "header") {
        // The condition amounts to k being below the size, so a last keyword without a value still
        // enters the loop and is reported.
        for (size_t k = 1; k + 1 < form.items.size() + 1; k += 2) {
            const Sexpr& key = form.items[k];
            if (!key.IsKeyword() || k + 1 >= form.items.size())
                return Fail(key.pos, "(header) takes :reserved, :first_payload, :section_count");
            int32_t v = 0;
            if (!ToInt32(form.items[k + 1], &v)) return false;
            if (key.text == "reserved")
                image_->header_reserved = uint32_t(v);
            else if (key.text == "first_payload")
                image_->first_payload_offset = uint32_t(v);
            else if (key.text == "section_count")
                image_->section_count = uint32_t(v);
            else
                return Fail(key.pos, "(header) takes :reserved, :first_payload, :section_count");
        }
        return true;
    }
    if (head == "section") {
        if (form.items.size() < 2 || !form.items[1].IsSymbol() ||
            SectionByName(form.items[1].text) < 0)
            return Fail(form.pos, "expected (section NAME ...) with a section name like GLOBAL");
        SectionExtras& x = image_->extras[SectionByName(form.items[1].text)];
        // The step is taken inside the branches because :reserved uses up four words and the other
        // keys two.
        for (size_t k = 2; k < form.items.size();) {
            const Sexpr& key = form.items[k];
            if (!key.IsKeyword() || k + 1 >= form.items.size())
                return Fail(key.pos, "(section) takes :name, :flag, :reserved, :slack");
            if (key.text == "name") {
                const Sexpr& v = form.items[k + 1];
                // The name field has a fixed width and no terminator, so a shorter name must be
                // padded in the text.
                if (!v.IsString() || v.wide.size() != 8)
                    return Fail(v.pos, ":name takes a string of exactly 8 characters");
                for (int c = 0; c < 8; ++c) {
                    if (v.wide[size_t(c)] > 0xFF) return Fail(v.pos, "section names are 8-bit");
                    x.name[c] = char(v.wide[size_t(c)]);
                }
                k += 2;
            } else if (key.text == "flag") {
                int32_t v = 0;
                if (!ToInt32(form.items[k + 1], &v)) return false;
                x.packed_flag = uint32_t(v);
                k += 2;
            } else if (key.text == "reserved") {
                // The general test covered only one value; this key needs the words up to k + 3.
                if (k + 3 >= form.items.size()) return Fail(key.pos, ":reserved takes three words");
                for (int r = 0; r < 3; ++r) {
                    int32_t v = 0;
                    if (!ToInt32(form.items[k + 1 + size_t(r)], &v)) return false;
                    x.reserved[r] = uint32_t(v);
                }
                k += 4;
            } else if (key.text == "slack") {
                if (!ParseData(form.items[k + 1], &x.slack)) return false;
                k += 2;
            } else {
                return Fail(key.pos, "(section) takes :name, :flag, :reserved, :slack");
            }
        }
        return true;
    }
    return Fail(form.pos, "unknown form (" + head + " ...) in a program");
}

// Works in passes: it reads media and container forms, collects the declarations, flattens GLOBAL
// and LOCAL, builds the scope, and only then reads the bodies. Section-by-section text leaves
// early, since its references are written as numbers and need no scope.
bool Assembler::ParseProgram(const Sexpr& program) {
    // Natural parts are gathered first; everything else is read in order.
    const Sexpr* globals = nullptr;
    const Sexpr* main = nullptr;
    const Sexpr* raw[kTreeSectionCount] = {};
    static const char* kRawHeads[kTreeSectionCount] = {"global_items", "local_items",
                                                       "program_items"};
    size_t first = 1;
    Node entry;  // the main function's GLOBAL item
    entry.fid = kFidFunction;
    entry.data_block = kSectionLocal;
    // The definition of the main function is the first root of LOCAL, so its index is always 0 and
    // this item needs no patch.
    entry.data = FixedValue(0);
    entry.pos = program.pos;
    // A leading string is the name of the main function's GLOBAL item. It sets no source name, so
    // code in the bodies cannot refer to it.
    if (program.items.size() > 1 && program.items[1].IsString()) {
        entry.name = TextValue(program.items[1].wide);
        first = 2;
    }
    std::vector<const Sexpr*> forms;
    Node keys;
    if (!Split(program, first, &forms, &keys)) return false;
    MergeKeys(keys, &entry);
    // Media are read at once while declarations are only remembered, so that labels are known
    // before the first variable, whatever the order in the text.
    for (const Sexpr* f : forms) {
        const std::string& head = f->Head();
        if (head == "media") {
            if (!ParseMedia(*f)) return false;
        } else if (head == "globals") {
            if (globals) return Fail(f->pos, "a program has one (globals ...)");
            globals = f;
        } else if (head == "main") {
            if (main) return Fail(f->pos, "a program has one (main ...)");
            main = f;
        } else if (head == kRawHeads[0] || head == kRawHeads[1] || head == kRawHeads[2]) {
            int t = head == kRawHeads[0] ? 0 : head == kRawHeads[1] ? 1 : 2;
            if (raw[t]) return Fail(f->pos, "a program has one (" + head + " ...)");
            raw[t] = f;
        } else if (f->IsList()) {
            if (!ParseContainerForm(*f)) return false;
        } else {
            return Fail(f->pos, "expected a form like (globals ...) or (main ...)");
        }
    }
    raw_ = raw[0] || raw[1] || raw[2];
    natural_ = globals || main;
    if (raw_ && natural_)
        return Fail(program.pos,
                    "write a program either with (globals ...) and (main ...) or "
                    "section by section with (global_items ...), not both");
    if (raw_) {
        std::vector<Node>* roots[kTreeSectionCount] = {&global_roots_, &local_roots_,
                                                       &program_roots_};
        for (int t = 0; t < kTreeSectionCount; ++t) {
            if (!raw[t]) continue;
            // The parent -1 means no enclosing element, so names at the top level are looked up as
            // elements only.
            for (size_t k = 1; k < raw[t]->items.size(); ++k) {
                roots[t]->emplace_back();
                if (!ParseGeneric(raw[t]->items[k], false, false, -1, &roots[t]->back()))
                    return false;
            }
            Flatten(*roots[t], -1, &flat_[t]);
        }
        return true;
    }
    if (!main) return Fail(program.pos, "a program needs (main ...)");
    // GLOBAL: the main function's item first, then the declarations in order.
    FunctionInfo main_fn;
    main_fn.form = main;
    main_fn.main = true;
    main_fn.pos = main->pos;
    // Must be the first entry: the definitions below are built with 0 as the main function's
    // number.
    fns_.push_back(main_fn);
    global_roots_.push_back(entry);
    if (globals) {
        for (size_t k = 1; k < globals->items.size(); ++k) {
            global_roots_.emplace_back();
            if (!ParseDecl(globals->items[k], true, -1, &global_roots_.back())) return false;
        }
    }
    // LOCAL: the main definition, then the definitions of global functions in order; local
    // functions are laid out inside the definitions that hold them.
    size_t global_count = fns_.size();
    local_roots_.emplace_back();
    if (!BuildDefinition(0, &local_roots_.back())) return false;
    for (size_t k = 1; k < global_count; ++k) {
        if (!fns_[k].global) continue;
        local_roots_.emplace_back();
        if (!BuildDefinition(int(k), &local_roots_.back())) return false;
    }
    // Flattening waits until the roots are complete, since the flat items point at the nodes. From
    // here on these two trees are fixed.
    Flatten(global_roots_, -1, &flat_[0]);
    Flatten(local_roots_, -1, &flat_[1]);
    for (int t = 0; t < 2; ++t) {
        for (size_t i = 0; i < flat_[t].size(); ++i) {
            const Node* n = flat_[t][i].node;
            // The place in the flat list is the item index, so this is where a function learns
            // where its definition lies, nested local functions included.
            if (n->patch == Node::Patch::DefinitionToBody)
                fns_[size_t(n->fn)].def_index = int32_t(i);
        }
    }
    std::vector<ProgItem> items[2];
    for (int t = 0; t < 2; ++t) {
        idents_[t].clear();
        // The definition index is filled in before the item is copied, because the scope works on
        // these copies and would not see a later change.
        for (Flat& f : flat_[t]) {
            if (f.node->patch == Node::Patch::GlobalToDefinition && !f.node->data_set)
                f.item.data_index = fns_[size_t(f.node->fn)].def_index;
            items[t].push_back(f.item);
            idents_[t].push_back(f.node->ident);
        }
    }
    // Duplicate names in one scope would make references ambiguous.
    for (int t = 0; t < 1; ++t) {
        std::unordered_map<std::string, const Node*> seen;
        for (size_t i = 0; i < flat_[t].size(); ++i) {
            const Node* n = flat_[t][i].node;
            // Items without a source name, such as literals, cannot clash. The named ones share
            // one set, whether they stand at the top level or inside a list.
            if (n->ident.empty()) continue;
            if (t == 0 && !seen.emplace(n->ident, n).second)
                return Fail(n->pos, "the global name '" + n->ident + "' is declared twice");
        }
    }
    scope_ = std::make_unique<ProgramScope>(items[0], items[1], idents_[0], idents_[1]);
    for (size_t i = 0; i < flat_[1].size(); ++i) {
        const Node* n = flat_[1][i].node;
        if (n->ident.empty()) continue;
        // Each named item is looked up from its own function. If that finds a different LOCAL item
        // with the same owner, the name is taken twice. Finding a global, or an item of another
        // function, is no clash.
        int32_t owner = scope_->OwningDefinition(int32_t(i));
        ItemRef found = scope_->Lookup(owner, n->ident);
        if (found.section == kSectionLocal && found.index != int32_t(i) &&
            scope_->OwningDefinition(found.index) == owner)
            return Fail(n->pos, "the name '" + n->ident + "' is declared twice in one function");
    }
    // PROGRAM: one body per definition, in the order of the definitions.
    std::vector<int> order;
    for (size_t k = 0; k < fns_.size(); ++k) order.push_back(int(k));
    // fns_ is in reading order, which can differ from LOCAL: with main as 0, a global f as 1 and a
    // local g inside main as 2, g's definition lies within main's and so before f's. Sorting gives
    // 0, 2, 1.
    std::sort(order.begin(), order.end(),
              [&](int a, int b) { return fns_[size_t(a)].def_index < fns_[size_t(b)].def_index; });
    for (int k : order) {
        FunctionInfo& fn = fns_[size_t(k)];
        fn.body_index = int32_t(program_roots_.size());
        program_roots_.emplace_back();
        Node& body = program_roots_.back();
        body.fid = kFidFunction;
        body.pos = fn.body ? fn.body->pos : fn.pos;
        // A function without a body keeps its bare root item, so its definition still has
        // something to point to.
        if (!fn.body) continue;
        // ParseGeneric has no parameter for the definition, so nested items take it from this
        // member. It must be set before the first command is read.
        current_def_ = fn.def_index;
        std::vector<const Sexpr*> cmds;
        Node bkeys;
        if (!Split(*fn.body, 1, &cmds, &bkeys)) return false;
        for (const Sexpr* c : cmds) {
            body.children.emplace_back();
            if (!ParseBodyItem(*c, fn.def_index, kFidFunction, &body.children.back())) return false;
        }
        MergeKeys(bkeys, &body);
    }
    // A definition names its body by the body's PROGRAM item index: bodies follow one another
    // at the top level, each after the whole subtree of the one before.
    std::vector<int32_t> body_item(program_roots_.size());
    // Adds up the sizes of the preceding bodies: bodies of 3, 1 and 5 items start at the indexes
    // 0, 3 and 4.
    for (size_t k = 0, at = 0; k < program_roots_.size(); ++k) {
        body_item[k] = int32_t(at);
        at += CountItems(program_roots_[k]);
    }
    // The index goes into the flat list that LayOut writes out; the scope's copies are no longer
    // needed for reading bodies.
    for (Flat& f : flat_[1])
        if (f.node->patch == Node::Patch::DefinitionToBody && !f.node->data_set)
            f.item.data_index = body_item[size_t(fns_[size_t(f.node->fn)].body_index)];
    Flatten(program_roots_, -1, &flat_[2]);
    return true;
}

bool Assembler::Run(const std::vector<Sexpr>& forms, ImageFile* image, ItemPositions* positions) {
    image_ = image;
    if (forms.size() != 1 || forms[0].Head() != "program")
        return Fail(forms.empty() ? SourcePos{} : forms[0].pos,
                    "a program file holds one (program ...) form");
    // Grids come after the whole program so that they can use every picture label. Both steps must
    // finish before LayOut, which reads the flat items.
    if (!ParseProgram(forms[0]) || !ResolveGrids()) return false;
    if (!palette_given_) image->records[kSectionPalette] = DefaultPaletteRecords();
    if (positions) {
        // Entry i of each list is the source position of item i in that section, since LayOut
        // writes the items in the same order without adding or dropping one.
        for (int t = 0; t < kTreeSectionCount; ++t) {
            positions->items[t].clear();
            for (const Flat& f : flat_[t]) positions->items[t].push_back(f.node->pos);
        }
    }
    return LayOut(image);
}

}  // namespace

std::vector<Bytes> DefaultPaletteRecords() {
    // Has to come before the loop, which reads the colours from the prepared table.
    PrepareColourTables();
    std::vector<Bytes> records;
    for (int32_t i = 0; i < kPaletteColours; ++i) {
        uint32_t c = DisplayHeader.colours[i];
        // Each colour is stored with its low byte first, independent of the machine: 0x00112233
        // gives the bytes 33 22 11 00.
        records.push_back({uint8_t(c), uint8_t(c >> 8), uint8_t(c >> 16), uint8_t(c >> 24)});
    }
    return records;
}

bool AssembleText(const std::string& file, const std::string& source, const std::string& base_dir,
                  ImageFile* image, TextError* error, const FileOverlay* overlay,
                  ItemPositions* positions) {
    std::vector<Sexpr> forms;
    // The image is reset only after the text has been read, so a syntax error leaves the caller's
    // image alone. A later failure leaves a partly filled one, to be used only if the result is
    // true.
    if (!ReadSexprs(file, source, &forms, error)) return false;
    *image = ImageFile();
    Assembler assembler(file, base_dir, overlay, error);
    return assembler.Run(forms, image, positions);
}

bool AssembleToBytes(const std::string& file, const std::string& source,
                     const std::string& base_dir, Bytes* bytes, TextError* error) {
    ImageFile image;
    // The image is built in a local object and the output is written only on success, so after an
    // error the caller's bytes are unchanged.
    if (!AssembleText(file, source, base_dir, &image, error)) return false;
    *bytes = WriteImage(image);
    return true;
}

}  // namespace wexel::tools
