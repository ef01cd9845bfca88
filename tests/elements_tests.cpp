// The element table: one element per id and per name, look-ups that find every element, and
// spot checks of shapes, slots and defaults against the language's definitions.
#include "engine/elements.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "audio/mixer.h"
#include "calls_test_support.h"
#include "display/input.h"
#include "engine/bindings.h"
#include "engine/tables.h"
#include "graphics/frame.h"
#include "graphics/media/icon.h"
#include "graphics/sprite_engine.h"
#include "media_test_support.h"
#include "startup/element_bindings.h"

namespace {

// One unsigned comparison covers both ends of the range: a negative value would convert to a very
// large one and fail here too.
bool ValidContext(Context c) {
    return unsigned(c) < unsigned(kContextCount);
}

// Returns a reference even when the name is unknown: the failed expectation is recorded and an
// empty static element stands in, so the calling test carries on and reports its other checks
// instead of dereferencing null.
const ElementInfo& Element(std::string_view name) {
    const ElementInfo* e = FindElementByName(name);
    EXPECT_NE(e, nullptr) << name;
    static const ElementInfo kMissing{};
    return e ? *e : kMissing;
}

// Looks the element up through Element, so an unknown name is reported there before the failed
// shape look-up is reported here. As in Element, an empty static shape keeps the caller running.
// The context must be a valid one, since the failure message indexes kContextNames with it.
const ElementShape& Shape(std::string_view name, Context c) {
    const ElementShape* s = FindShape(Element(name), c);
    EXPECT_NE(s, nullptr) << name << " in " << kContextNames[int(c)];
    static const ElementShape kMissing{};
    return s ? *s : kMissing;
}

// "num 16: digits" style summary of slots for compact expectations.
std::string SlotList(const ElementShape& shape) {
    std::string out;
    // Slots are written in the order the shape holds them, so an expected string checks the order
    // as well as the contents.
    for (const SlotInfo& s : shape.slots) {
        if (!out.empty()) out += ' ';
        out += std::to_string(s.slot) + ':' + s.name + ':' + kContextNames[int(s.context)];
        out += '=';
        // Keeps three states of a default apart: null gives "-", an empty string gives two single
        // quotes, and anything else is printed as it stands. Slot 8 of `while`, a command without
        // a default, therefore reads "8:body:CMD=-", while an empty text default reads "TXT=''".
        out += s.default_value ? (*s.default_value ? s.default_value : "''") : "-";
    }
    return out;
}

TEST(ElementTable, IdsAndNamesAreUniqueAndUsableAsBareWords) {
    std::set<int32_t> ids;
    std::set<std::string_view> names;
    for (const ElementInfo& e : AllElements()) {
        // insert returns a pair whose second member is false when the value was already in the
        // set, so the second holder of a duplicate id is the one that fails.
        EXPECT_TRUE(ids.insert(e.function_id).second) << "id " << e.function_id;
        // ASSERT rather than EXPECT, because building a string_view from a null pointer on the
        // next line is undefined. The price is that the rest of the table goes unchecked after
        // such a failure.
        ASSERT_NE(e.name, nullptr) << e.function_id;
        std::string_view name = e.name;
        EXPECT_TRUE(names.insert(name).second) << name;
        EXPECT_FALSE(name.empty()) << e.function_id;
        // isgraph rejects spaces and control characters, and the listed brackets, quotes and
        // semicolon are rejected on top of that. The cast is needed because isgraph is undefined
        // for negative values other than EOF, which a plain char can hold.
        for (char ch : name) {
            EXPECT_TRUE(std::isgraph(static_cast<unsigned char>(ch)) && ch != '(' && ch != ')' &&
                        ch != '"' && ch != '\'' && ch != ';')
                << "name " << name;
        }
        // Must stop the test on null, since strlen on the next line would read through the
        // pointer.
        ASSERT_NE(e.owner, nullptr) << name;
        EXPECT_GT(std::strlen(e.owner), 0u) << name;
    }
}

TEST(ElementTable, LookupsRoundTripForEveryElement) {
    for (const ElementInfo& e : AllElements()) {
        // Compares addresses, not contents: the look-up has to return the table's own entry. If
        // two elements shared an id or a name, one look-up could return only one of them and the
        // other would fail here.
        EXPECT_EQ(FindElement(e.function_id), &e) << e.name;
        EXPECT_EQ(FindElementByName(e.name), &e) << e.name;
    }
    EXPECT_EQ(FindElement(-1), nullptr);
    EXPECT_EQ(FindElement(20003), nullptr);  // slot ids are written without 20000 in the table
    EXPECT_EQ(FindElementByName("no_such_element"), nullptr);
    EXPECT_EQ(FindElementByName(""), nullptr);
}

TEST(ElementTable, ShapesAgreeWithContextsAndSlotsAreWellFormed) {
    for (const ElementInfo& e : AllElements()) {
        // Gathers one bit per shape of this element, to be compared with the element's own
        // contexts field once all its shapes have been seen.
        uint16_t mask = 0;
        for (const ElementShape& shape : e.shapes) {
            // Stops the test on a bad context, because the value is turned into a bit just below.
            ASSERT_TRUE(ValidContext(shape.context)) << e.name;
            // Has to come before the bit is added on the next line; in the other order the test
            // would find its own bit and fail for every shape.
            EXPECT_EQ(mask & ContextBit(shape.context), 0) << e.name << ": two shapes, one context";
            mask |= ContextBit(shape.context);
            // Checked for each kind of shape, so even a shape that reads no operand must hold a
            // valid context in this field.
            EXPECT_TRUE(ValidContext(shape.operand)) << e.name;
            // Only the Slots kind is required to have slots. The loop below still checks whatever
            // slots a shape of another kind carries.
            if (shape.kind == ShapeKind::Slots) {
                EXPECT_FALSE(shape.slots.empty()) << e.name;
            }
            // The two sets are fresh for each shape, so a slot number or name must be unique
            // within one shape but may serve several. Slot 8, for instance, is the body of both
            // `while` and `repeat`.
            std::set<int32_t> numbers;
            std::set<std::string_view> slot_names;
            for (const SlotInfo& s : shape.slots) {
                EXPECT_TRUE(ValidContext(s.context)) << e.name;
                EXPECT_TRUE(numbers.insert(s.slot).second) << e.name << " slot " << s.slot;
                ASSERT_NE(s.name, nullptr) << e.name;
                EXPECT_TRUE(slot_names.insert(s.name).second) << e.name << " slot " << s.name;
                // Every slot item is itself in the table, so a stray one can still be named.
                const ElementInfo* item = FindElement(s.slot);
                // Guards the use of item->role and item->name in the next check.
                ASSERT_NE(item, nullptr) << e.name << " slot " << s.slot;
                EXPECT_TRUE(item->role == ElementRole::Slot || item->role == ElementRole::Part)
                    << e.name << " slot " << s.slot << " is " << item->name;
                // Only number and truth slots need a stated default; commands default to nothing.
                if (s.context == Context::Cmd) {
                    // Together with the check below this fixes the default for three contexts: CMD
                    // has none, NUM and BOOL must have one. Slots of other contexts are free: the
                    // sound slot of `sound_play` has none, while map slots say "main map".
                    EXPECT_EQ(s.default_value, nullptr) << e.name << " " << s.name;
                }
                if (s.context == Context::Num || s.context == Context::Bool) {
                    EXPECT_NE(s.default_value, nullptr) << e.name << " " << s.name;
                }
            }
        }
        // The contexts field repeats what the shapes say, and this keeps the two in step both
        // ways: a shape added without its bit fails, and so does a bit set without a shape. An
        // element with no shapes must have contexts 0.
        EXPECT_EQ(mask, e.contexts) << e.name;
        if (e.role == ElementRole::Slot) {
            // With the comparison above, this also means that a slot element has no shapes of its
            // own.
            EXPECT_EQ(e.contexts, 0) << e.name;
        }
    }
}

TEST(ElementTable, EverySlotItemBelongsToSomeShape) {
    // The reverse of the slot check in the test before: there each slot used must be in the table,
    // here each Slot element of the table must be used. The set is filled in a full pass first,
    // because a slot may stand in the table ahead of the shape that uses it. Elements with the
    // Part role are not held to this.
    std::set<int32_t> used;
    for (const ElementInfo& e : AllElements())
        for (const ElementShape& shape : e.shapes)
            for (const SlotInfo& s : shape.slots) used.insert(s.slot);
    for (const ElementInfo& e : AllElements()) {
        if (e.role == ElementRole::Slot) {
            EXPECT_TRUE(used.count(e.function_id)) << e.name;
        }
    }
}

TEST(ElementTable, ControlFlowShapes) {
    const ElementShape& w = Shape("while", Context::Cmd);
    EXPECT_EQ(w.kind, ShapeKind::Slots);
    EXPECT_EQ(SlotList(w), "7:cond:BOOL=false 8:body:CMD=-");
    EXPECT_EQ(SlotList(Shape("repeat", Context::Cmd)), "248:count:NUM=0 8:body:CMD=-");
    // The stated defaults of the two conditions differ: false for `while` above, true for `if`.
    EXPECT_EQ(SlotList(Shape("if", Context::Cmd)), "3:cond:BOOL=true 4:then:CMD=- 5:else:CMD=-");
    EXPECT_EQ(Element("while").function_id, 6);
    EXPECT_EQ(Element("repeat").function_id, 247);
    // The same item goes by two names: the element is called "while_body", while the shapes that
    // use it call the slot "body".
    EXPECT_EQ(Element("while_body").function_id, 8);
    EXPECT_EQ(Shape("case", Context::Cmd).kind, ShapeKind::Case);
    EXPECT_EQ(Element("comment").function_id, 402);
    EXPECT_EQ(Element("comment").contexts, 0);
    EXPECT_EQ(Element("break").contexts, ContextBit(Context::Cmd));
}

TEST(ElementTable, NumbersLogicAndTexts) {
    const ElementShape& plus = Shape("+", Context::Num);
    EXPECT_EQ(plus.kind, ShapeKind::Nary);
    EXPECT_EQ(plus.operand, Context::Num);
    EXPECT_EQ(Element("+").function_id, 39);
    EXPECT_EQ(Element("+").contexts, ContextBit(Context::Num));

    // The context passed to Shape is that of the result, and operand is the context of what is
    // read. They differ here: `<` gives a truth value from numbers, while `+` above has NUM for
    // both.
    const ElementShape& less = Shape("<", Context::Bool);
    EXPECT_EQ(less.kind, ShapeKind::Nary);
    EXPECT_EQ(less.operand, Context::Num);
    EXPECT_EQ(Shape("text_equal", Context::Bool).operand, Context::Txt);
    EXPECT_EQ(Shape("not", Context::Bool).operand, Context::Bool);
    EXPECT_EQ(Shape("true", Context::Bool).value, 1);
    EXPECT_EQ(Shape("false", Context::Bool).value, 0);

    EXPECT_EQ(SlotList(Shape("text_mid", Context::Txt)),
              "282:start:NUM=0 283:count:NUM=1 292:text:TXT=''");
    EXPECT_EQ(SlotList(Shape("text_find", Context::Num)), "293:pattern:TXT='' 292:text:TXT=''");
    // The defaults add up to midnight on 1 January 1601, the starting point of Windows file times.
    EXPECT_EQ(SlotList(Shape("time_make", Context::Num)),
              "488:year:NUM=1601 489:month:NUM=1 490:day:NUM=1 491:hour:NUM=0 "
              "492:minute:NUM=0 493:second:NUM=0 494:ms:NUM=0");
    EXPECT_EQ(Shape("text_length", Context::Num).operand, Context::Txt);
    EXPECT_EQ(Shape("num_to_text", Context::Txt).operand, Context::Num);
    EXPECT_EQ(Shape("text_const", Context::Txt).kind, ShapeKind::Literal);
    EXPECT_EQ(Shape("num", Context::Num).kind, ShapeKind::Literal);
    // A message box is both a function (the button pressed) and a command.
    EXPECT_EQ(Element("message_box").contexts, ContextBit(Context::Num) | ContextBit(Context::Cmd));
    // The caption (519) comes before the message (518): a shape keeps its slots in its own order,
    // which need not follow the ids.
    EXPECT_EQ(SlotList(Shape("message_box", Context::Cmd)),
              "519:caption:TXT='' 518:message:TXT='' 520:icon:NUM=0 521:buttons:NUM=0 "
              "522:default_button:NUM=1");
}

TEST(ElementTable, ConstantsCarryTheirValues) {
    struct Case {
        int32_t id;
        const char* name;
        double value;
    };
    // Several runs are checked at both ends, which catches a row that has slipped. Ids 146 to 171
    // hold key_a to key_z, so 25 steps of id must match the 25 steps from 65 to 90. These values,
    // like 112 for key_f1 and 165 for key_right_alt, are Windows virtual-key codes.
    const Case cases[] = {
        {17, "digit_0", 0},     {26, "digit_9", 9},          {98, "pi", 3.141592653589793},
        {113, "zero_113", 0},   {635, "minus_one", -1},      {634, "pixel", 0.03125},
        {134, "key_f1", 112},   {145, "key_f12", 123},       {146, "key_a", 65},
        {171, "key_z", 90},     {187, "key_num_enter", 173}, {198, "key_0", 48},
        {215, "key_enter", 13}, {233, "key_space", 32},      {353, "key_right_alt", 165},
    };
    for (const Case& c : cases) {
        const ElementInfo* e = FindElement(c.id);
        ASSERT_NE(e, nullptr) << c.id;
        EXPECT_STREQ(e->name, c.name);
        const ElementShape* s = FindShape(*e, Context::Num);
        ASSERT_NE(s, nullptr) << c.name;
        EXPECT_EQ(s->kind, ShapeKind::Constant) << c.name;
        // Exact comparison of doubles is sound here: whole numbers of this size and 0.03125 (1/32)
        // have exact binary forms, and the digits given for pi are enough to pick out one
        // particular double.
        EXPECT_EQ(s->value, c.value) << c.name;
    }
    // Every key constant 134–233 and 350–353 is present.
    for (int32_t id = 134; id <= 233; ++id) EXPECT_NE(FindElement(id), nullptr) << id;
    for (int32_t id = 350; id <= 353; ++id) EXPECT_NE(FindElement(id), nullptr) << id;
}

TEST(ElementTable, VariablesPropertiesAndCalls) {
    struct Case {
        const char* name;
        int32_t id;
        Context read;
    };
    const Case types[] = {{"real", 43, Context::Num},       {"picture", 44, Context::Icon},
                          {"sound", 45, Context::Snd},      {"music", 46, Context::Mus},
                          {"map", 48, Context::Map},        {"sprite", 49, Context::Spr},
                          {"text", 51, Context::Txt},       {"bool", 63, Context::Bool},
                          {"background", 246, Context::Pic}};
    for (const Case& c : types) {
        const ElementInfo& e = Element(c.name);
        EXPECT_EQ(e.function_id, c.id);
        EXPECT_EQ(e.role, ElementRole::ValueType);
        EXPECT_EQ(Shape(c.name, c.read).kind, ShapeKind::Variable);
        // Each value type has a second shape as a command, the assignment. Its operand must be the
        // type's own read context, so `picture`, read as ICON, also takes an ICON when it is set.
        const ElementShape& set = Shape(c.name, Context::Cmd);
        EXPECT_EQ(set.kind, ShapeKind::Variable);
        EXPECT_EQ(set.operand, c.read) << c.name;
    }
    // `sprite_x` sets the position as a command and reads it as a number.
    EXPECT_EQ(Element("sprite_x").function_id, 250);
    // An equality rather than a bit test, so gaining a further context would fail as well as
    // losing one.
    EXPECT_EQ(Element("sprite_x").contexts, ContextBit(Context::Cmd) | ContextBit(Context::Num));
    EXPECT_EQ(Shape("sprite_x", Context::Cmd).operand, Context::Num);
    EXPECT_EQ(Shape("sprite_vis", Context::Cmd).operand, Context::Bool);
    // Read-only properties.
    EXPECT_EQ(Element("sprite_move").contexts, ContextBit(Context::Bool));
    EXPECT_EQ(Element("list_size").contexts, ContextBit(Context::Num));
    // A call compiles in every context.
    EXPECT_EQ(Element("function").function_id, 47);
    // Sets one bit for each context, from 0 up to kContextCount - 1; with three contexts it would
    // give binary 111. A context added to the enum therefore needs a shape of `function` too.
    EXPECT_EQ(Element("function").contexts, (1u << kContextCount) - 1);
    EXPECT_EQ(Shape("function", Context::Mus).kind, ShapeKind::Call);
    EXPECT_EQ(Shape("return_code", Context::Cmd).operand, Context::Num);
    // Reading takes no operand, hence Emit, while the command form above takes the number to
    // store.
    EXPECT_EQ(Shape("return_code", Context::Num).kind, ShapeKind::Emit);
    for (const char* role : {"group", "iparam", "oparam", "list"}) {
        EXPECT_EQ(Element(role).role, ElementRole::Tree) << role;
        EXPECT_EQ(Element(role).contexts, 0) << role;
    }
}

TEST(ElementTable, QueriesAndMapDefaults) {
    EXPECT_EQ(SlotList(Shape("map_val1", Context::Num)),
              "553:map:MAP=main map 551:x:NUM=0 552:y:NUM=0");
    EXPECT_EQ(SlotList(Shape("map_flag5", Context::Bool)),
              "553:map:MAP=main map 551:x:NUM=0 552:y:NUM=0");
    // A query with nothing to state but the map takes it as a plain operand, so its default sits
    // in operand_default instead of in a slot.
    const ElementShape& width = Shape("map_width", Context::Num);
    EXPECT_EQ(width.operand, Context::Map);
    ASSERT_NE(width.operand_default, nullptr);
    EXPECT_STREQ(width.operand_default, "main map");
    EXPECT_EQ(SlotList(Shape("colour_shade", Context::Num)),
              "303:colour:NUM=16777215 346:level:NUM=1.0");
}

// The ids that the opcode tables of each context list (their own rows and the readers listed for
// other subsystems) all have a shape in that context, and the binding that compiles them
// there.
TEST(ElementTable, ContextListsOfTheTables) {
    // Has to run before the first HasCompile below, which asks for the bindings this call
    // registers.
    RegisterElementBindings();
    struct Range {
        int32_t first, last;
    };
    // The ids listed for the context, each checked.
    auto expect_in = [](Context c, std::initializer_list<Range> ranges) {
        // Ranges may overlap or repeat an id, since a set takes in each id once. A single id is
        // written as a range with equal ends.
        std::set<int32_t> listed;
        for (Range r : ranges)
            for (int32_t id = r.first; id <= r.last; ++id) {
                // Recorded before the checks, so the returned set is the list as written,
                // including ids that then fail.
                listed.insert(id);
                const ElementInfo* e = FindElement(id);
                EXPECT_NE(e, nullptr) << id;
                // A plain EXPECT and a skip, because a fatal ASSERT returns without a value and
                // cannot be used in a lambda that returns a set. Without the skip the null pointer
                // would be read below.
                if (e == nullptr) continue;
                EXPECT_TRUE(e->contexts & ContextBit(c))
                    << e->name << " in " << kContextNames[int(c)];
                EXPECT_TRUE(HasCompile(*e, c))
                    << e->name << " compiles in " << kContextNames[int(c)];
            }
        return listed;
    };
    expect_in(Context::Num,
              {{444, 445}, {447, 447}, {462, 464}, {511, 511}, {583, 583}, {466, 473}, {481, 482},
               {508, 508}, {510, 510}, {514, 515}, {77, 79},   {81, 83},   {260, 265}, {301, 301},
               {345, 345}, {417, 417}, {421, 421}, {549, 550}, {555, 557}, {572, 575}, {125, 125},
               {237, 238}, {347, 347}, {585, 587}, {593, 593}, {595, 599}, {603, 603}, {605, 607},
               {609, 609}, {612, 619}, {622, 622}, {626, 627}, {629, 629}, {631, 631}, {530, 531},
               {533, 533}, {640, 640}, {415, 416}, {431, 436}, {245, 245}, {484, 487}, {495, 502},
               {517, 517}, {284, 284}, {286, 286}, {291, 291}, {296, 296}, {380, 380}, {39, 42},
               {89, 111},  {250, 252}, {636, 637}});
    expect_in(Context::Bool,
              {{29, 38},   {65, 66},   {239, 240}, {288, 288}, {439, 442}, {454, 461},
               {450, 451}, {509, 509}, {576, 576}, {72, 72},   {74, 74},   {253, 254},
               {266, 275}, {558, 562}, {124, 124}, {235, 236}, {354, 362}, {588, 591},
               {601, 602}, {604, 604}, {611, 611}, {620, 621}, {628, 628}, {638, 638},
               {383, 383}, {532, 532}, {641, 641}, {413, 414}, {429, 430}, {529, 529}});
    const std::set<int32_t> texts = expect_in(
        Context::Txt,
        {{64, 64},   {523, 523}, {285, 285}, {277, 277}, {279, 279}, {281, 281}, {381, 381},
         {289, 290}, {287, 287}, {297, 297}, {503, 507}, {512, 513}, {524, 524}, {443, 443},
         {446, 446}, {642, 642}, {448, 449}, {474, 476}, {244, 244}, {580, 581}, {578, 578},
         {294, 295}, {126, 126}, {348, 348}, {600, 600}, {47, 47},   {51, 51}});
    // The text list is the whole of the context: any other id does not compile as a text.
    for (const ElementInfo& e : AllElements()) {
        // For texts the check runs both ways. The other contexts are only tested for the ids
        // listed, so an unlisted id gaining, say, a NUM shape goes unnoticed, whereas a new text
        // element must be added to the list above.
        if (e.contexts & ContextBit(Context::Txt)) {
            EXPECT_TRUE(texts.count(e.function_id)) << e.name;
        }
    }
    expect_in(Context::Icon, {{0, 0},
                              {44, 44},
                              {249, 249},
                              {477, 477},
                              {630, 630},
                              {76, 76},
                              {80, 80},
                              {385, 386},
                              {554, 554},
                              {396, 396}});
    // The reader ids 477 to 480 are split by what they give: 477 an icon, 478 a background, 479 a
    // sound and 480 music. The command list further down has the same four ids again as writers.
    expect_in(Context::Pic, {{246, 246}, {478, 478}, {395, 395}});
    expect_in(Context::Map, {{48, 48}, {563, 563}});
    expect_in(Context::Spr, {{49, 49}, {632, 632}});
    expect_in(Context::Snd, {{45, 45}, {479, 479}, {534, 542}, {545, 545}});
    expect_in(Context::Mus, {{46, 46}, {480, 480}});
    // Writers of the data file for every media type, and the drawing commands.
    expect_in(Context::Cmd,
              {{477, 480}, {632, 632}, {466, 473}, {514, 515}, {305, 305}, {308, 308}, {313, 313},
               {318, 318}, {323, 323}, {326, 326}, {330, 330}, {334, 334}, {341, 341}, {367, 367},
               {387, 387}, {58, 61},   {68, 72},   {74, 74},   {76, 83},   {570, 575}, {593, 594},
               {624, 625}, {299, 300}, {410, 413}, {427, 429}, {484, 484}});
    // The control commands; the assignments of every value type, of the list and sprite
    // properties and of the exit code; reads of every type in its own context and of the list
    // properties; a call of a user function in every context.
    expect_in(Context::Cmd, {{2, 2},
                             {6, 6},
                             {247, 247},
                             {9, 9},
                             {73, 73},
                             {11, 11},
                             {122, 122},
                             {43, 49},
                             {51, 51},
                             {63, 63},
                             {246, 246},
                             {250, 252},
                             {254, 254},
                             {256, 257},
                             {636, 637},
                             {245, 245}});
    // The list size, 255, is in this range but not in the command list above, which has only 256
    // and 257: it can be read but not assigned. Id 47, the call, recurs in each of these lists.
    expect_in(Context::Num, {{43, 43}, {255, 257}, {47, 47}});
    expect_in(Context::Bool, {{63, 63}, {47, 47}});
    expect_in(Context::Txt, {{51, 51}, {47, 47}});
    expect_in(Context::Icon, {{44, 44}, {47, 47}});
    expect_in(Context::Map, {{48, 48}, {47, 47}});
    expect_in(Context::Pic, {{246, 246}, {47, 47}});
    expect_in(Context::Spr, {{49, 49}, {47, 47}});
    expect_in(Context::Snd, {{45, 45}, {47, 47}});
    expect_in(Context::Mus, {{46, 46}, {47, 47}});
}

TEST(ElementTable, MediaDrawingAndDeviceShapes) {
    EXPECT_EQ(SlotList(Shape("sound_play", Context::Cmd)),
              "398:sound:SND=- 399:volume:NUM=1 400:balance:NUM=0 384:plays:NUM=1 "
              "401:restart:BOOL=true");
    EXPECT_EQ(SlotList(Shape("map_copy", Context::Map)),
              "553:map:MAP=main map 551:x:NUM=0 552:y:NUM=0 564:source:MAP=main map "
              "565:source_x:NUM=0 566:source_y:NUM=0 567:width:NUM=2000000 "
              "568:height:NUM=2000000");
    // The default corners are (0,0), (1,0) and (0,1), so a triangle with nothing given still has
    // an area.
    EXPECT_EQ(SlotList(Shape("fill_triangle", Context::Cmd)),
              "303:colour:NUM=16777215 335:x1:NUM=0 336:y1:NUM=0 337:x2:NUM=1 338:y2:NUM=0 "
              "339:x3:NUM=0 340:y3:NUM=1");
    const ElementShape& text = Shape("draw_text", Context::Cmd);
    // Must hold before slots[0] is read on the next line, hence ASSERT.
    ASSERT_EQ(text.slots.size(), 13u);
    EXPECT_EQ(text.slots[0].slot, 379);  // the text is fetched first
    EXPECT_STREQ(FindSlotByName(text, "height")->default_value, "-0.5");
    EXPECT_EQ(FindSlot(text, 378)->context, Context::Bool);
    // An unknown slot number gives null and is not an error.
    EXPECT_EQ(FindSlot(text, 999), nullptr);

    struct Missing {
        const char* name;
        Context context;
        const char* meaning;  // of a missing operand; null: the item does not compile
    };
    // The meanings are compared as text and not evaluated: "one tick" and "0" are simply what the
    // table row says about a missing operand. The entries with null at the end pin the opposite
    // case, where the row must state nothing.
    const Missing operands[] = {
        {"wait", Context::Cmd, "one tick"},
        {"full_screen", Context::Cmd, "toggle"},
        {"window_checked", Context::Cmd, "toggle"},
        {"cd_play", Context::Cmd, "1"},
        {"joy_x", Context::Num, "0"},
        {"joy_button4", Context::Bool, "0"},
        {"sound_stop", Context::Cmd, "all"},
        {"random", Context::Num, "1"},
        {"sqrt", Context::Num, nullptr},
        {"not", Context::Bool, nullptr},
        {"caption", Context::Cmd, nullptr},
        {"file_int8", Context::Cmd, nullptr},
    };
    for (const Missing& m : operands) {
        const ElementShape& s = Shape(m.name, m.context);
        EXPECT_EQ(s.kind, ShapeKind::Operand) << m.name;
        if (m.meaning) {
            // Separates a row without any stated meaning from one that states a different one.
            ASSERT_NE(s.operand_default, nullptr) << m.name;
            EXPECT_STREQ(s.operand_default, m.meaning) << m.name;
        } else {
            EXPECT_EQ(s.operand_default, nullptr) << m.name;
        }
    }
    // Saving to the data file takes the value as operand; reading it takes none.
    EXPECT_EQ(Shape("sprite_file", Context::Cmd).operand, Context::Spr);
    EXPECT_EQ(Shape("sprite_file", Context::Spr).kind, ShapeKind::Emit);
    EXPECT_EQ(Shape("file_double", Context::Cmd).operand, Context::Num);
    EXPECT_EQ(Shape("quick", Context::Cmd).operand, Context::Bool);
    EXPECT_EQ(Shape("front1_icon", Context::Cmd).operand, Context::Icon);
    EXPECT_EQ(Shape("sound_join", Context::Snd).kind, ShapeKind::Nary);
    // Id 0 belongs to a real element, so 0 cannot be used to mean "no element"; look-ups signal
    // that with a null pointer.
    EXPECT_EQ(Element("picture_0").function_id, 0);
    EXPECT_EQ(Shape("picture_0", Context::Icon).kind, ShapeKind::Variable);
}

}  // namespace

// ---- every id of the number and logic tables compiles and runs in its context ----

namespace {

// Both ends are included; a single id has first equal to last.
struct IdRange {
    int32_t first, last;
};

// The ids the NUM opcode tables list: constants, arithmetic and functions, numbers from texts,
// time numbers, and the readers they name for the other subsystems.
constexpr IdRange kNumberTableIds[] = {
    {16, 26},   {113, 113}, {349, 349}, {98, 98},   {105, 105}, {114, 120}, {633, 635}, {134, 233},
    {350, 353}, {39, 42},   {89, 89},   {111, 111}, {424, 424}, {90, 97},   {99, 104},  {106, 110},
    {284, 284}, {286, 286}, {291, 291}, {296, 296}, {380, 380}, {484, 487}, {495, 502}, {517, 517},
    {245, 245}, {43, 43},   {47, 47},   {250, 252}, {255, 257}, {636, 637}, {444, 445}, {447, 447},
    {462, 464}, {511, 511}, {583, 583}, {466, 473}, {481, 482}, {508, 508}, {510, 510}, {514, 515},
    {77, 83},   {260, 265}, {301, 301}, {345, 345}, {417, 417}, {421, 421}, {549, 557}, {572, 575},
    {125, 125}, {237, 238}, {347, 347}, {585, 587}, {593, 593}, {595, 599}, {603, 603}, {605, 607},
    {609, 609}, {612, 619}, {622, 622}, {626, 627}, {629, 629}, {631, 631}, {530, 531}, {533, 533},
    {640, 640}, {415, 416}, {431, 436}};
// The ids the BOOL opcode table lists.
constexpr IdRange kLogicTableIds[] = {
    {29, 38},   {65, 66},   {239, 240}, {288, 288}, {47, 47},   {63, 63},   {439, 442}, {454, 461},
    {450, 451}, {509, 509}, {576, 576}, {72, 72},   {74, 74},   {253, 254}, {266, 275}, {558, 562},
    {124, 124}, {235, 236}, {354, 362}, {588, 591}, {601, 602}, {604, 604}, {611, 611}, {620, 621},
    {628, 628}, {638, 638}, {383, 383}, {532, 532}, {641, 641}, {413, 414}, {429, 430}, {529, 529}};

// Ranges of those lists that take in ids of other kinds: the second sprite's icon (80), the
// x, y and map slots of the map-cell queries (551 … 553) and the icon of a map cell (554).
const std::set<int32_t> kNotNumbers = {80, 551, 552, 553, 554};

std::string Where(const ElementInfo& e, Context c) {
    return std::string(e.name) + " in " + kContextNames[int(c)];
}

// Builds what the listed elements need in order to run. MakeReferents puts variables, media and
// functions into the image and notes where they are; Operand makes a simple argument for a
// context; ItemFor picks the tree for an element from the kind of its shape, using the other two.
// MakeReferents has to be called once, before anything else is added to the global section,
// because it fixes some positions by counting.
class ListedElementsTest : public CallsTest {
protected:
    // GLOBAL items the variable, property and call shapes refer to.
    struct Referents {
        int32_t sprite;  // the sprite variable; its properties follow in kSpriteProperties order
        int32_t list;    // the list; its size, index and step items follow
        int32_t number, logic;            // where the values are stored
        int32_t number_read, logic_read;  // what the variable shapes read
        int32_t icon, sound;
        int32_t number_function, logic_function;
    };
    // The order matters: MakeReferents adds the property items in this order and ItemFor turns a
    // position in this array back into the index of the item.
    static constexpr int32_t kSpriteProperties[] = {250, 251, 252, 253, 254, 636, 637};

    Referents MakeReferents() {
        Referents r{};
        SetBody(Definition({}, {}), Body({}));  // main
        image_.AddSprite(ImageBuilder::SpriteHeader{},
                         {Encode(Bytes(size_t(kIconPixelCount), 212))});
        // The first number of each pair is the depth in the tree: the sprite at 0 and its
        // properties at 1 as its children. The item refers to sprite 0, the one just added.
        std::vector<std::pair<int, ProgItem>> sprite = {{0, MakeItem(49, 0, kSectionSprite, 0)}};
        for (int32_t p : kSpriteProperties) sprite.push_back({1, MakeItem(p, 0)});
        image_.AddTree(kSectionGlobal, sprite);
        // Holds because this is the first tree put into the global section. The sprite is item 0
        // and its seven properties are items 1 to 7.
        r.sprite = 0;
        Node size = N(255);
        // The size is given as text through the item's name, while the index and step below are
        // local variables with the number values 0 and 1.
        size.item.name = AddText("3");
        Node list =
            N(56, {size, LocalVar(256, kSectionReal, Real(0)), LocalVar(257, kSectionReal, Real(1)),
                   LocalVar(43, kSectionReal, Real(0))});
        std::vector<std::pair<int, ProgItem>> flat;
        // Turns the nested nodes into the same flat list of depth and item that was written out by
        // hand for the sprite.
        Flatten(list, 0, &flat);
        image_.AddTree(kSectionGlobal, flat);
        // The list follows directly on the sprite's eight items, so it is item 8, with size, index
        // and step at 9, 10 and 11. Adding a global item between the two trees would make this
        // index wrong.
        r.list = int32_t(sprite.size());
        r.number = NumberVar(0);
        r.logic = LogicVar(0);
        // Kept apart from the variables that are written. The test fills the target with a marker
        // before each run, so reading the target itself would only copy the marker back and look
        // as if nothing had run.
        r.number_read = NumberVar(3);
        r.logic_read = LogicVar(1);
        r.sound = image_.AddItem(
            kSectionGlobal,
            MakeItem(45, 0, kSectionSound, image_.AddSound(11025, 1, 1, 8, Bytes(64, 128))));
        r.icon = image_.AddItem(
            kSectionGlobal,
            MakeItem(44, 0, kSectionPicture, image_.AddIcon(Encode(Bytes(kIconPixelCount, 212)))));
        int32_t number_def = Definition({}, {LocalVar(43, kSectionReal, Real(7))});
        int32_t logic_def = Definition({}, {LocalVar(63, kSectionBool, image_.AddBool(1))});
        // The bodies are empty, so what a call gives comes from the variable in the definition: 7
        // for the number and 1 for the truth value. Both differ from the markers the test puts in
        // the targets.
        SetBody(number_def, Body({}));
        SetBody(logic_def, Body({}));
        r.number_function = Function(number_def);
        r.logic_function = Function(logic_def);
        return r;
    }

    // An operand of the given context; false when the test cannot build one.
    bool Operand(Context c, const Referents& r, Node* out) {
        switch (c) {
            case Context::Num:
                *out = Lit("1");
                return true;
            case Context::Bool:
                *out = N(65);
                return true;
            // Empty: a text operand may be a command line to run.
            case Context::Txt:
                *out = TextLit(AddText(""));
                return true;
            case Context::Icon:
                *out = GlobalRef(44, r.icon);
                return true;
            case Context::Snd:
                *out = GlobalRef(45, r.sound);
                return true;
            default:
                // Covers the media contexts with no case above as well as commands. ItemFor then
                // either leaves the operand out or reports that it has no item.
                return false;
        }
    }

    // The item of element e in context c, with what its shape reads; false when none is built.
    bool ItemFor(const ElementInfo& e, const ElementShape& shape, const Referents& r, Node* out) {
        Node operand;
        // The kind of the shape alone decides how the item is built; the id matters only for
        // variables, which must refer to a particular global item.
        switch (shape.kind) {
            case ShapeKind::Emit:
            case ShapeKind::Constant:
            case ShapeKind::Slots:
                *out = N(e.function_id);  // slots take their defaults
                return true;
            case ShapeKind::Literal:
                *out = NamedLit(AddText("1"));
                return true;
            case ShapeKind::Operand:
                // Without an operand where the row says what a missing one means (the main
                // map, a plain draw).
                if (!Operand(shape.operand, r, &operand)) {
                    *out = N(e.function_id);
                    // The bare item has already been written to *out at this point, so callers
                    // must go by the result and not by whether *out was filled.
                    return shape.operand_default != nullptr;
                }
                *out = N(e.function_id, {operand});
                return true;
            case ShapeKind::Nary:
                // One operand is used twice, which is enough for an operator to have something to
                // work on: `+` adds 1 and 1, `<` compares 1 with 1.
                if (!Operand(shape.operand, r, &operand)) return false;
                *out = N(e.function_id, {operand, operand});
                return true;
            case ShapeKind::Variable:
                // Properties are found by position: `sprite_x` (250) is at k = 0 and so refers to
                // global item 1, and 636, at k = 5, to item 6.
                for (int32_t k = 0; k < int32_t(std::size(kSpriteProperties)); ++k) {
                    if (kSpriteProperties[k] == e.function_id) {
                        *out = GlobalRef(e.function_id, r.sprite + 1 + k);
                        return true;
                    }
                }
                // With the list at item 8, id 255 gives 8 + 1 + 0 = 9 and id 257 gives 11,
                // matching the order in which the list's children were added.
                if (e.function_id >= 255 && e.function_id <= 257) {
                    *out = GlobalRef(e.function_id, r.list + 1 + (e.function_id - 255));
                    return true;
                }
                if (e.function_id == 43) *out = Read(r.number_read);
                if (e.function_id == 63) *out = GlobalRef(63, r.logic_read);
                // Of the plain variables only numbers (43) and truth values (63) are built. A
                // different variable id ends up in the test's not_built list.
                return e.function_id == 43 || e.function_id == 63;
            case ShapeKind::Call:
                *out = Call(shape.context == Context::Num ? r.number_function : r.logic_function);
                // Picks between two functions only, so this suits the NUM and BOOL contexts that
                // the test below uses.
                return true;
            case ShapeKind::Case:
                return false;
        }
        return false;
    }
};

TEST_F(ListedElementsTest, EveryNumberAndLogicIdCompilesAndRunsInItsContext) {
    // Works in three stages: build a body for each listed id, load the image and set up the
    // devices once, then compile and run the bodies one after another. The bindings come first, as
    // the compile stage depends on them.
    RegisterElementBindings();
    Referents r = MakeReferents();
    struct Case {
        const ElementInfo* element;
        Context context;
        int32_t body;
    };
    std::vector<Case> cases;
    // Problems are collected and compared with an empty list at the end, so one failure message
    // names all of them.
    std::vector<std::string> not_built;
    auto add = [&](Context c, std::span<const IdRange> ranges) {
        for (IdRange range : ranges) {
            for (int32_t id = range.first; id <= range.last; ++id) {
                const ElementInfo* e = FindElement(id);
                // Allowed here because this lambda returns nothing, but it leaves only the lambda:
                // the rest of that id list is dropped and the test itself goes on.
                ASSERT_NE(e, nullptr) << id;
                const ElementShape* shape = FindShape(*e, c);
                if (shape == nullptr) {
                    // An id without a shape is accepted only if it is one of the known strangers
                    // inside a NUM range, such as 80 within 77 to 83. In BOOL there are no
                    // exceptions.
                    if (!(c == Context::Num && kNotNumbers.count(id)))
                        not_built.push_back(Where(*e, c));
                    continue;
                }
                Node item;
                if (!ItemFor(*e, *shape, r, &item)) {
                    not_built.push_back(Where(*e, c) + " (no test item)");
                    continue;
                }
                // The value is assigned, so that running the body shows it was computed.
                Node store =
                    c == Context::Num ? Assign(r.number, item) : GlobalRef(63, r.logic, {item});
                cases.push_back({e, c, Body({store})});
            }
        }
    };
    add(Context::Num, kNumberTableIds);
    add(Context::Bool, kLogicTableIds);
    EXPECT_EQ(not_built, std::vector<std::string>{});
    constexpr int64_t kTickLimit = 100;
    UseHeadlessPlatform(kTickLimit);
    std::vector<std::string> waits;
    // Up to here the test has only added to the image. Loading waits until the last body is in,
    // and the loop below then works on this one shared state.
    LoadFunctions();
    SetupFrame();
    SetupMixer();
    ResetJoysticks();
    StartSprites();
    for (const Case& c : cases) {
        std::string where = Where(*c.element, c.context);
        // The code buffer is shared by all cases and keeps growing, so emitted code shows as a
        // count above this starting point, not above zero.
        int32_t start = ExecCode.count;
        // Compiles the item on its own, in its own context, before the whole body is run. The body
        // lies flat with parents before children, so the offset 2 steps past the assignment to the
        // item under test.
        ASSERT_TRUE(CompileFunctionFor(c.context)(c.body + 2)) << where;
        EXPECT_GT(ExecCode.count, start) << where;
        // A value no element gives for these operands.
        NumberTable.Set(GlobalLink(r.number).value_index, -12345.5);
        // Truth values in the table are 0 and 1, so 77 can remain only if nothing was assigned.
        LogicTable.Set(GlobalLink(r.logic).value_index, 77);
        // Cleared for each case, so that what is found after the run was set by this body.
        UnwindFlags = 0;
        RunBody(c.body);
        // A wait that nothing ends (the key wait) ends at the tick limit, as when the main
        // window is closed: the quit unwinds it and the value is still assigned.
        if (UnwindFlags == kUnwindQuit) {
            waits.push_back(where);
            // All three resets are needed before the next case: the flag, the pending quit request
            // and the used-up tick limit. If one were left, the following element could be stopped
            // for a reason that is not its own.
            UnwindFlags = 0;
            ClearQuitRequest();
            UseHeadlessPlatform(kTickLimit);
        }
        // Compares exactly with the markers set before the run. That works for the number too,
        // because -12345.5 has an exact binary form.
        bool stored = c.context == Context::Num
                          ? Global(r.number) != -12345.5
                          : LogicTable.Get(GlobalLink(r.logic).value_index) != 77;
        EXPECT_TRUE(stored) << where << " did not run";
        // A quit was noted and cleared above, so what fails here is some other unwinding that the
        // element left behind.
        EXPECT_EQ(UnwindFlags, 0) << where;
    }
    // Exactly one element is expected to run into the tick limit. Another one that starts to block
    // is named here, and so is the loss of the key wait, should it return early.
    EXPECT_EQ(waits, std::vector<std::string>{"key_wait in NUM"});
}

}  // namespace
