// The program text form: the reader's errors, what asm writes (checked on the image bytes
// themselves), raw escapes, and dis→asm giving back identical bytes.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tools/assembler.h"
#include "tools/disassembler.h"
#include "tools/image_file.h"

namespace wexel::tools {
namespace {

// --- Reading image bytes without the tool's own reader ---------------------------------------

uint32_t U32(const Bytes& b, size_t at) {
    // Assembles a little-endian word byte by byte, so the result is the same on a host of either
    // byte order. Widening each byte before its shift keeps the top byte, shifted by 24, out of a
    // signed int's sign bit. The caller must make sure four bytes remain at the offset.
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 |
           uint32_t(b[at + 3]) << 24;
}

size_t PayloadOffset(const Bytes& b, int section) {
    // Payloads lie back to back in section order, so a section starts where the sizes of all
    // earlier ones end. The section table begins at byte 16 with 32 bytes an entry, and the
    // entry's first word is the payload size in bytes. Section 0 adds nothing and starts right at
    // the first payload.
    size_t at = kFirstPayloadOffset;
    for (int k = 0; k < section; ++k) at += U32(b, 16 + 32 * size_t(k));
    return at;
}

int32_t Count(const Bytes& b, int section) {
    // The second word of the section's table entry holds its number of records, not bytes: the
    // palette test expects 224 here and 224 * 4 in the word before it.
    return int32_t(U32(b, 16 + 32 * size_t(section) + 4));
}

ProgItem ItemAt(const Bytes& b, int section, int index) {
    ProgItem item;
    // Items have a fixed stride of 32 bytes, so an index leads straight to one. Copying avoids
    // reading a struct through a pointer that may be misaligned. The index is not checked, which
    // is why the tests assert a section's count before they read its items.
    std::memcpy(&item, b.data() + PayloadOffset(b, section) + 32 * size_t(index), sizeof item);
    return item;
}

std::u16string TextAt(const Bytes& b, int index) {
    size_t at = PayloadOffset(b, kSectionText);
    // Texts vary in length, so the ones before must be walked. Each is a 32-bit count of UTF-16
    // units followed by two bytes a unit: u"10" takes 4 + 2 * 2 = 8 bytes.
    for (int k = 0; k < index; ++k) at += 4 + 2 * size_t(U32(b, at));
    std::u16string t;
    for (uint32_t c = 0; c < U32(b, at); ++c)
        t.push_back(char16_t(b[at + 4 + 2 * c] | b[at + 5 + 2 * c] << 8));
    return t;
}

double RealAt(const Bytes& b, int index) {
    double d;
    // Reals are plain 8-byte values, so no walk is needed, unlike for texts and import names.
    std::memcpy(&d, b.data() + PayloadOffset(b, kSectionReal) + 8 * size_t(index), 8);
    return d;
}

std::string ImportAt(const Bytes& b, int index) {
    size_t at = PayloadOffset(b, kSectionImport);
    // An import name is one length byte followed by that many characters, with no terminator:
    // "real" takes 5 bytes. Finding a name therefore means stepping over each one before it.
    for (int k = 0; k < index; ++k) at += 1 + b[at];
    return std::string(reinterpret_cast<const char*>(&b[at + 1]), b[at]);
}

Bytes Assemble(const std::string& source) {
    Bytes bytes;
    TextError error;
    // EXPECT and not ASSERT, because gtest's ASSERT macros can only be used in functions returning
    // void. After a failure the caller goes on with whatever the bytes hold, so the first message
    // reported is the one to read.
    EXPECT_TRUE(AssembleToBytes("t.wxs", source, "", &bytes, &error)) << error.Format();
    return bytes;
}

// Parses the bytes and writes them as text through the tool's own overload, failing the test if
// either step does. A caller that passes `sectioned` learns whether the text came out in the
// sectioned form instead of the readable one.
std::string Disassemble(const Bytes& bytes, bool* sectioned = nullptr) {
    ImageFile image;
    std::string reason;
    EXPECT_TRUE(ParseImage(bytes, &image, &reason)) << reason;
    Disassembly out;
    EXPECT_TRUE(Disassemble(image, {}, &out, &reason)) << reason;
    if (sectioned) *sectioned = out.sectioned;
    return out.text;
}

// Several tests below address this program's items by number, so adding, removing or reordering
// anything here shifts the indices they check or damage. GLOBAL, for instance, is main 0, total 1,
// the list 2 with its members at 3 to 5, and add 6.
const char kCounting[] = R"((program "Counting"
  (globals
    (real total 0)
    (list (list_size 10) (list_auto 1) (real score 0))
    (function add (params (real a 0) (real b 0)) (result (real sum 0))
      (body (set sum (+ a b)))))
  (main
    (locals (real i 0))
    (body
      (repeat (count 5) (body (set total (add (a total) (b 2)))))
      (return_code total))))
)";

TEST(ToolText, ErrorsCarryFileLineAndColumn) {
    struct Case {
        const char* source;
        const char* expected;
    } cases[] = {
        {"(program \"x\"\n  (main (body (frobnicate 1))))",
         "t.wxs:2:16: unknown element 'frobnicate'"},
        {"(program \"x\"\n  (main (body \"open)))", "t.wxs:2:15: string is never closed"},
        {"(program (main (body)))\n)", "t.wxs:2:1: unexpected ')'"},
        {"(program (main (body (set nowhere 1))))",
         "t.wxs:1:27: no variable or function 'nowhere'"},
        {"(program (globals (real x 0) (real x 1)) (main))",
         "t.wxs:1:30: the global name 'x' is declared twice"},
        {"(program (main (body (+ 1 2 :flags 3))))", "t.wxs:1:36: :flags cannot hold bits 1 and 2"},
        {"(program (main (body \"\\q\")))", "t.wxs:1:23: unknown escape \\q"},
        {"(program (globals (real)) (main))",
         "t.wxs:1:19: expected the variable's name after 'real'"},
        {"(program (globals))", "t.wxs:1:1: a program needs (main ...)"},
        {"(program (main (body (:ref 1 2))))", "t.wxs:1:23: a form starts with an element name"},
        {"(program (globals (sprite hero 0) (real x 0))\n  (main (body (set x (sprite_x hero)))))",
         "t.wxs:2:22: 'hero' has no sprite_x item; declare it with the variable, as (sprite_x 0)"},
    };
    for (const Case& c : cases) {
        Bytes bytes;
        TextError error;
        EXPECT_FALSE(AssembleToBytes("t.wxs", c.source, "", &bytes, &error)) << c.source;
        // Only the start of the message is compared, so a hint that follows the expected words
        // does not fail the case.
        EXPECT_EQ(error.Format().rfind(c.expected, 0), 0u)
            << "source: " << c.source << "\n got: " << error.Format();
    }
}

// Follows the links between the trees: a function's GLOBAL item points to its definition in LOCAL,
// and the first item of that definition points to its body in PROGRAM. References to variables and
// parameters go back the other way, by index into GLOBAL or LOCAL.
TEST(ToolText, ExampleProgramBuildsTheThreeLinkedTrees) {
    Bytes b = Assemble(kCounting);
    ASSERT_GE(b.size(), size_t(kImageMinSizeBytes));
    EXPECT_EQ(std::memcmp(b.data(), kImageMagic, 4), 0);
    EXPECT_EQ(U32(b, 8), uint32_t(kFirstPayloadOffset));

    // GLOBAL: main's item, total, the list with its three members, add.
    ASSERT_EQ(Count(b, kSectionGlobal), 7);
    ProgItem main_item = ItemAt(b, kSectionGlobal, 0);
    EXPECT_EQ(main_item.function_id, 47);
    EXPECT_EQ(main_item.data_block, kSectionLocal);
    EXPECT_EQ(main_item.data_index, 0);
    EXPECT_EQ(TextAt(b, main_item.name), u"Counting");
    // Main has no children in GLOBAL, since its variables and body hang from LOCAL and PROGRAM.
    // Only the sibling mark is set, for total.
    EXPECT_EQ(main_item.flags, kItemSiblingFollows);
    ProgItem total = ItemAt(b, kSectionGlobal, 1);
    EXPECT_EQ(total.function_id, 43);
    EXPECT_EQ(total.data_block, kSectionReal);
    EXPECT_EQ(RealAt(b, total.data_index), 0.0);
    EXPECT_EQ(TextAt(b, total.name), u"total");
    EXPECT_EQ(total.ref_block, kRefBuiltIn);
    // A variable's type is found by name: the reference index selects an entry of IMPORT, here
    // "real".
    EXPECT_EQ(ImportAt(b, total.ref_index), "real");
    ProgItem list = ItemAt(b, kSectionGlobal, 2);
    EXPECT_EQ(list.function_id, 56);
    EXPECT_EQ(list.flags, kItemHasChildren | kItemSiblingFollows);
    ProgItem size = ItemAt(b, kSectionGlobal, 3);
    EXPECT_EQ(size.function_id, 255);
    // The list's size is kept as text, while list_auto just below is kept as a real. That is what
    // lets the round-trip test below write a size of "16 apples".
    EXPECT_EQ(TextAt(b, size.name), u"10");
    ProgItem step = ItemAt(b, kSectionGlobal, 4);
    EXPECT_EQ(step.function_id, 257);
    EXPECT_EQ(step.data_block, kSectionReal);
    EXPECT_EQ(RealAt(b, step.data_index), 1.0);
    EXPECT_EQ(ItemAt(b, kSectionGlobal, 5).flags, 0);  // score: last child of the list
    ProgItem add = ItemAt(b, kSectionGlobal, 6);
    EXPECT_EQ(add.function_id, 47);
    EXPECT_EQ(add.data_block, kSectionLocal);
    EXPECT_EQ(add.flags, 0);

    // LOCAL: main's definition (markers, i), then add's (iparam a b, oparam sum).
    ASSERT_EQ(Count(b, kSectionLocal), 12);
    EXPECT_EQ(ItemAt(b, kSectionLocal, 0).data_block, kSectionProgram);
    EXPECT_EQ(ItemAt(b, kSectionLocal, 0).data_index, 0);
    EXPECT_EQ(ItemAt(b, kSectionLocal, 1).function_id, 53);
    EXPECT_EQ(ItemAt(b, kSectionLocal, 2).function_id, 244);
    EXPECT_EQ(ItemAt(b, kSectionLocal, 3).function_id, 54);
    EXPECT_EQ(ItemAt(b, kSectionLocal, 4).function_id, 245);
    EXPECT_EQ(ItemAt(b, kSectionLocal, 5).function_id, 43);
    int32_t def = add.data_index;
    // Main's definition fills LOCAL 0 to 5, so add's starts at 6. Its parameters a and b are then
    // at 8 and 9, and its result sum at 11.
    ASSERT_EQ(def, 6);
    ProgItem add_def = ItemAt(b, kSectionLocal, def);
    EXPECT_EQ(add_def.function_id, 47);
    EXPECT_EQ(add_def.data_block, kSectionProgram);
    EXPECT_EQ(add_def.data_index, 13);  // the PROGRAM index of add's body (checked below)
    EXPECT_EQ(ItemAt(b, kSectionLocal, 7).function_id, 53);
    EXPECT_EQ(TextAt(b, ItemAt(b, kSectionLocal, 8).name), u"a");
    EXPECT_EQ(TextAt(b, ItemAt(b, kSectionLocal, 11).name), u"sum");

    // PROGRAM: main's body: repeat (count: 5) (body: total := add(a: total, b: 2)), return_code.
    std::vector<ProgItem> p;
    // Items are numbered parent first, then children in order. Main's body takes 0 to 12: the body
    // 0, repeat 1, its count slot and number 2 and 3, its body slot 4, the assignment 5, the call
    // with its arguments 6 to 10, return_code and its value 11 and 12. Add's body follows as 13 to
    // 17, which gives the 18 items.
    for (int i = 0; i < Count(b, kSectionProgram); ++i) p.push_back(ItemAt(b, kSectionProgram, i));
    ASSERT_EQ(p.size(), 18u);
    EXPECT_EQ(p[1].function_id, 247);  // repeat
    EXPECT_EQ(p[2].function_id, 248);  // slot 20248
    EXPECT_EQ(ImportAt(b, p[2].ref_index), "repeat_count");
    EXPECT_EQ(p[3].function_id, 16);  // num
    EXPECT_EQ(TextAt(b, p[3].name), u"5");
    EXPECT_EQ(p[4].function_id, 8);   // slot 20008
    EXPECT_EQ(p[5].function_id, 43);  // total :=
    EXPECT_EQ(p[5].ref_block, kRefGlobal);
    EXPECT_EQ(p[5].ref_index, 1);
    EXPECT_EQ(p[6].function_id, 47);  // the call of add
    EXPECT_EQ(p[6].ref_block, kRefGlobal);
    EXPECT_EQ(p[6].ref_index, 6);
    EXPECT_EQ(p[7].ref_block, kRefLocal);  // argument a
    // An argument refers to the parameter it fills by that parameter's LOCAL index, so 8 is the
    // item named a checked above.
    EXPECT_EQ(p[7].ref_index, 8);
    EXPECT_EQ(p[8].ref_index, 1);       // reads total
    EXPECT_EQ(p[9].ref_index, 9);       // argument b
    EXPECT_EQ(p[11].function_id, 245);  // return_code
    EXPECT_EQ(p[13].function_id, 47);   // add's body
    // The sibling mark is absent although main's body stands before it: add's is the last body in
    // the tree.
    EXPECT_EQ(p[13].flags, kItemHasChildren);
    EXPECT_EQ(p[14].function_id, 43);  // sum := a + b
    EXPECT_EQ(p[14].ref_block, kRefLocal);
    EXPECT_EQ(p[14].ref_index, 11);
}

TEST(ToolText, DisassemblyReadsNaturallyAndReassemblesIdentically) {
    Bytes b = Assemble(kCounting);
    // Starts as true so that the false expected below can only have been written by Disassemble.
    bool sectioned = true;
    std::string text = Disassemble(b, &sectioned);
    EXPECT_FALSE(sectioned);
    for (const char* expected :
         {"(program \"Counting\"", "(real total 0)",
          "(list (list_size 10) (list_auto 1) (real score 0))", "(params (real a 0) (real b 0))",
          "(set sum (+ a b))", "(repeat (count 5) (body (set total (add (a total) (b 2)))))",
          "(return_code total)"})
        EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
    // The bytes are compared, not the text: spelling and layout may differ from the source, but
    // nothing in the image may.
    EXPECT_EQ(Assemble(text), b);
}

TEST(ToolText, LiteralsScopesAndPropertiesRoundTrip) {
    // Gathers values that are easily lost on the way through text: a negative zero, an infinity, a
    // real given by its bits, a lone surrogate, a number with leading zeros. It also declares
    // total in both f and main, so each use has to resolve to the one in its own scope.
    const char source[] = R"((program "Mixed"
  (media (picture hero_icon (hex "04000000 01020304")))
  (globals
    (real big 1e300) (real odd (bits 0xFFF8000000000001)) (real neg -0) (real up inf)
    (text t "tab\there \u{1F600} lone \u{D800} end")
    (bool flag 2)
    (picture face hero_icon)
    (group :name "Sprites"
      (sprite hero (sprite_x 3) (sprite_y 4)))
    (list (list_size "16 apples") (list_index 2) (real x 0) (real y 0))
    (function f (params (real n 0)) (result (real r 0))
      (locals (real total 0) (function helper (body (set total (+ total 1)))))
      (body (helper) (set r n))))
  (main
    (locals (real total 0))
    (body
      (group :name "moves" (set (sprite_x hero) (+ (sprite_x hero) 1)))
      (set (list_index x) 0)
      (set total (f (n (list_size y))))
      (if (cond (and flag (text_equal t "x"))) (then break))
      (set total (num digit_1 literal_point digit_5))
      (set total (num "1,5"))
      (set total 007)
      (return_code total))))
)";
    Bytes b = Assemble(source);
    bool sectioned = true;
    std::string text = Disassemble(b, &sectioned);
    EXPECT_FALSE(sectioned) << text;
    EXPECT_EQ(Assemble(text), b) << text;
    // Some things come back under another spelling. The picture hero_icon is named picture0, and
    // (list_size y) becomes (list_size x), since x and y belong to the same list and either names
    // it.
    for (const char* expected :
         {"(set (sprite_x hero) (+ (sprite_x hero) 1))", "(helper)", "(list_size \"16 apples\")",
          "(real odd (bits 0xFFF8000000000001))", "\\u{D800}", "(picture face picture0)",
          "(set total 007)", "(f (n (list_size x)))"})
        EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
}

TEST(ToolText, RawEscapesSetTheWords) {
    Bytes b = Assemble(R"((program "R" :flags 0x20
  (main (body
    (9999 (+ 1 2 :icon 7) :flags 0x24)
    (real :ref 3 77 :name 99 :data 6 5)
    (break :links 1 :id 12345))))
)");
    // Item 0 is main's body, so the 9999 element is 1, its + child 2 with operands 3 and 4, real 5
    // and break 6.
    ProgItem odd = ItemAt(b, kSectionProgram, 1);
    EXPECT_EQ(odd.function_id, 9999);
    // :flags adds to the two tree marks, which asm works out from the nesting; the error test
    // above shows it refusing those bits. :links, used on break, is the escape that sets the marks
    // themselves.
    EXPECT_EQ(odd.flags, 0x24 | kItemHasChildren | kItemSiblingFollows);
    EXPECT_EQ(odd.ref_block, 0);
    EXPECT_EQ(odd.ref_index, -1);  // no name to list in IMPORT
    EXPECT_EQ(ItemAt(b, kSectionProgram, 2).icon, 7);
    ProgItem ref = ItemAt(b, kSectionProgram, 5);
    EXPECT_EQ(ref.function_id, 43);
    EXPECT_EQ(ref.ref_block, 3);
    EXPECT_EQ(ref.ref_index, 77);
    EXPECT_EQ(ref.name, 99);
    EXPECT_EQ(ref.data_block, 6);
    EXPECT_EQ(ref.data_index, 5);
    ProgItem brk = ItemAt(b, kSectionProgram, 6);
    EXPECT_EQ(brk.function_id, 12345);
    EXPECT_EQ(brk.flags, 1);  // claims a child it does not have, and no sibling mark
    EXPECT_EQ(ItemAt(b, kSectionGlobal, 0).flags, 0x20);
    EXPECT_EQ(Assemble(Disassemble(b)), b);
}

// Images that asm would never make: they still come back byte for byte.
TEST(ToolText, HandMadeImagesWithOddFieldsRoundTrip) {
    Bytes natural = Assemble(kCounting);
    ImageFile image;
    std::string reason;
    ASSERT_TRUE(ParseImage(natural, &image, &reason));
    // A reference into the image, not a copy: the edits below change what WriteImage writes, and
    // the later one through p.back() still reaches the same tree.
    std::vector<ProgItem>& p = image.Tree(kSectionProgram);
    p[1].flags |= 0x24;                     // tool bits on repeat
    p[3].function_id = 9999;                // an unknown FunctionId
    p[8].ref_index = 500;                   // a read of a GLOBAL item that does not exist
    p[10].ref_block = 7;                    // a reference block the run-time does not know
    image.Tree(kSectionLocal)[5].name = 0;  // a local variable named like the program
    image.texts.push_back(u"unused");
    image.reals.insert(image.reals.begin(), 0x4000000000000000ull);  // constants shifted
    // The constant inserted at the front moves every older one up by one, so items pointing into
    // REAL must move with them or they would read their neighbour's value.
    for (ProgItem& g : image.Tree(kSectionGlobal))
        if (g.data_block == kSectionReal) ++g.data_index;
    for (ProgItem& l : image.Tree(kSectionLocal))
        if (l.data_block == kSectionReal) ++l.data_index;
    image.extras[kSectionClass].slack = {1, 2, 3};
    image.trailing = {9, 9};
    Bytes odd = WriteImage(image);
    bool sectioned = true;
    std::string text = Disassemble(odd, &sectioned);
    EXPECT_FALSE(sectioned) << text;
    EXPECT_EQ(Assemble(text), odd) << text;

    // A broken tree: the last item claims a child, and the main body lost its definition.
    p.back().flags |= kItemHasChildren;
    // PROGRAM has only 18 items, so 42 points past its end and main's body has no definition that
    // leads to it. The earlier oddities remain in the image, yet it is this damage that is
    // expected to force the sectioned form.
    image.Tree(kSectionLocal)[0].data_index = 42;
    Bytes broken = WriteImage(image);
    text = Disassemble(broken, &sectioned);
    EXPECT_TRUE(sectioned);
    EXPECT_EQ(Assemble(text), broken) << text;
}

// Random damage to the words of items: whatever dis writes must give the same bytes back.
TEST(ToolText, DamagedItemsStillRoundTrip) {
    Bytes base = Assemble(kCounting);
    ImageFile image;
    std::string reason;
    ASSERT_TRUE(ParseImage(base, &image, &reason));
    uint32_t seed = 12345;
    // A small generator with a fixed seed, so each run does the same damage and a failing round
    // can be repeated. The lowest 8 bits are dropped because in a generator of this kind they
    // repeat after very few steps, which would show in the small remainders taken below.
    auto next = [&] { return seed = seed * 1103515245u + 12345u, seed >> 8; };
    int sectioned_count = 0;
    for (int round = 0; round < 300; ++round) {
        // Each round starts from the intact image, so damage never builds up beyond three words.
        ImageFile damaged = image;
        for (int hits = 0; hits < 3; ++hits) {
            std::vector<ProgItem>& items = damaged.items[next() % 3];
            ProgItem& it = items[next() % items.size()];
            int32_t* words = &it.flags;
            int field = int(next() % 8);
            // The values mix plausible indices and real ids, such as 47 for a function and 255 for
            // a list's size, with ones that fit nothing here, such as -1, 9999 and 100000.
            static const int32_t kValues[] = {-1, 0, 1, 2, 3, 4, 5, 7, 47, 255, 9999, 0x24, 100000};
            words[field] = kValues[next() % (sizeof kValues / sizeof kValues[0])];
        }
        Bytes bytes = WriteImage(damaged);
        bool sectioned = false;
        std::string text = Disassemble(bytes, &sectioned);
        sectioned_count += sectioned;
        // ASSERT ends the test at the first failing round, with that round's text as the message.
        ASSERT_EQ(Assemble(text), bytes) << text;
    }
    // Most damage leaves the readable form usable.
    EXPECT_LT(sectioned_count, 200);
}

TEST(ToolText, MinimalImageOfNothingButSectionsRoundTrips) {
    ImageFile image;
    // With no items to fill it, the image gets its length from trailing zeros: counted from the
    // first payload offset, they alone carry it 100 bytes past the minimum size.
    image.trailing.assign(kImageMinSizeBytes - kFirstPayloadOffset + 100, 0);
    image.imports = {"x\xff"};
    image.records[kSectionPalette] = {{1, 2, 3, 0}};
    Bytes bytes = WriteImage(image);
    EXPECT_EQ(Assemble(Disassemble(bytes)), bytes);
}

// A program text that names no palette gets the system's: 224 entries of (blue, green, red,
// 0) in palette order, transparent and shadow included; dis leaves that one out and names any
// other, an empty one too.
TEST(ToolText, ThePaletteIsTheSystemsUnlessTheTextNamesOne) {
    Bytes bytes = Assemble(kCounting);
    ASSERT_EQ(Count(bytes, kSectionPalette), 224);
    ASSERT_EQ(U32(bytes, 16 + 32 * size_t(kSectionPalette)), 224u * 4);
    size_t at = PayloadOffset(bytes, kSectionPalette);
    // Stored as blue, green, red, 0 and read as a little-endian word, an entry shows as
    // 0x00RRGGBB: 0x95 is 149, 0x22 is 34 and 0x8C is 140.
    EXPECT_EQ(U32(bytes, at), 0x0095228Cu);            // transparent: (149, 34, 140)
    EXPECT_EQ(U32(bytes, at + 4), 0x00611E6Fu);        // shadow: (97, 30, 111)
    EXPECT_EQ(U32(bytes, at + 8), 0x00FF0000u);        // index 2: pure red
    EXPECT_EQ(U32(bytes, at + 4 * 212), 0x00FFFFFFu);  // white
    EXPECT_EQ(U32(bytes, at + 4 * 223), 0u);           // black
    std::string text = Disassemble(bytes);
    EXPECT_EQ(text.find("palette"), std::string::npos);
    EXPECT_EQ(Assemble(text), bytes);

    ImageFile image;
    std::string reason;
    ASSERT_TRUE(ParseImage(bytes, &image, &reason)) << reason;
    // An empty palette must be written out as empty hex. Were it left out like the system's,
    // assembling the text would put the 224 system entries back and the bytes would differ.
    image.records[kSectionPalette].clear();
    Bytes without = WriteImage(image);
    std::string empty = Disassemble(without);
    EXPECT_NE(empty.find("(palette (hex \"\"))"), std::string::npos);
    EXPECT_EQ(Assemble(empty), without);
}

}  // namespace
}  // namespace wexel::tools
