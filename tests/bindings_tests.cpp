// The binding table against the element table: every binding names an element row that
// compiles in the binding's context, in a shape that needs a handler; every row's context
// compiles, or its element belongs to a subsystem still being built (the drift test); and
// every bound row compiles from what the row and its binding say.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "engine/bindings.h"
#include "engine/elements.h"
#include "exec_test_support.h"
#include "startup/element_bindings.h"

namespace {

std::vector<std::string> BindingsWithoutRow() {
    std::vector<std::string> wrong;
    ForEachBinding(
        [](const ElementBinding& binding, void* data) {
            auto* out = static_cast<std::vector<std::string>*>(data);
            std::string where =
                std::to_string(binding.function_id) + " in " + kContextNames[int(binding.context)];
            const ElementInfo* element = FindElement(binding.function_id);
            if (element == nullptr) {
                out->push_back(where + ": no such element");
                return;
            }
            const ElementShape* shape = FindShape(*element, binding.context);
            if (shape == nullptr) {
                out->push_back(where + " (" + element->name + "): the row has no such context");
                return;
            }
            if (binding.compile == nullptr && binding.handler.any == nullptr) {
                out->push_back(where + " (" + element->name + "): neither handler nor compile");
            }
            if (shape->kind == ShapeKind::Constant && binding.compile == nullptr) {
                out->push_back(where + " (" + element->name + "): constants need no handler");
            }
        },
        &wrong);
    return wrong;
}

TEST(BindingsTest, EveryBindingMatchesItsElementRow) {
    RegisterElementBindings();
    EXPECT_EQ(BindingsWithoutRow(), std::vector<std::string>{});
}

void Unused(const ExecItem*) {}

TEST(BindingsTest, AMismatchedBindingIsReported) {
    // A binding of console_out (a command) in the NUM context, which its row does not list.
    static constexpr ElementBinding kWrong[] = {Bind(577, Context::Num, Unused)};
    RegisterBindings(kWrong);
    std::vector<std::string> wrong = BindingsWithoutRow();
    ClearBindings();
    ASSERT_EQ(wrong.size(), 1u);
    EXPECT_NE(wrong[0].find("577 in NUM"), std::string::npos) << wrong[0];
}

TEST(BindingsTest, DefaultOperandsFollowTheRowsTexts) {
    // Numbers parse; behaviours named in words are no values.
    struct Case {
        Context context;
        const char* text;
        bool value;
    } cases[] = {
        {Context::Num, "2000000", true},   {Context::Num, "-0.5", true},
        {Context::Num, "one tick", false}, {Context::Bool, "true", true},
        {Context::Bool, "toggle", false},  {Context::Txt, "", true},
        {Context::Map, "main map", true},  {Context::Icon, nullptr, true},
        {Context::Snd, "all", false},
    };
    for (const Case& c : cases) {
        int32_t before = ExecCode.count;
        EXPECT_EQ(EmitDefaultOperand(c.context, c.text), c.value)
            << kContextNames[int(c.context)] << " " << (c.text ? c.text : "(none)");
        EXPECT_EQ(ExecCode.count - before, c.value ? 1 : 0);
    }
    ResetExecCode();
}

}  // namespace

namespace {

// ---- the drift test ----

// Elements of subsystems that are being built: their rows are in the table, their bindings
// are not yet. "name" stands for every context of the element, "name/CTX" for one. When a
// binding lands, its element leaves this list (the test fails while a listed one compiles).
struct NotBuilt {
    const char* subsystem;
    const char* elements;
};
// Every element of the table is bound now; the list stays for the next subsystem.
const NotBuilt kNotBuilt[] = {
    {"", ""},
};

// The entries of the list: "name" or "name/CTX".
std::set<std::string> NotBuiltEntries() {
    std::set<std::string> entries;
    for (const NotBuilt& n : kNotBuilt) {
        std::istringstream words(n.elements);
        std::string word;
        while (words >> word) entries.insert(word);
    }
    return entries;
}

std::string Where(const ElementInfo& e, Context c) {
    return std::string(e.name) + " in " + kContextNames[int(c)];
}

// Every context a row lists that neither compiles nor is listed as not built.
std::vector<std::string> Drift(std::span<const ElementInfo> rows) {
    std::set<std::string> not_built = NotBuiltEntries();
    std::vector<std::string> drift;
    for (const ElementInfo& e : rows) {
        for (const ElementShape& shape : e.shapes) {
            std::string name = e.name;
            if (not_built.count(name) ||
                not_built.count(name + "/" + kContextNames[int(shape.context)]))
                continue;
            if (!HasCompile(e, shape.context)) drift.push_back(Where(e, shape.context));
        }
    }
    return drift;
}

TEST(DriftTest, EveryContextOfEveryRowCompilesOrIsBeingBuilt) {
    RegisterElementBindings();
    EXPECT_EQ(Drift(AllElements()), std::vector<std::string>{});
}

TEST(DriftTest, ABrokenRowIsReported) {
    RegisterElementBindings();
    // `sin` claiming a text form, and `if` a truth value: nothing compiles either.
    const ElementInfo& sine = *FindElementByName("sin");
    const ElementInfo& branch = *FindElementByName("if");
    static constexpr ElementShape kSineShapes[] = {
        {Context::Num, ShapeKind::Operand, {}, Context::Num, nullptr, 0},
        {Context::Txt, ShapeKind::Operand, {}, Context::Num, nullptr, 0}};
    static constexpr ElementShape kIfAsTruth[] = {
        {Context::Bool, ShapeKind::Emit, {}, Context::Bool, nullptr, 0}};
    ElementInfo broken[] = {sine, branch};
    broken[0].shapes = kSineShapes;
    broken[1].shapes = kIfAsTruth;
    EXPECT_EQ(Drift(broken), (std::vector<std::string>{"sin in TXT", "if in BOOL"}));
    // The rows as they are do not drift.
    ElementInfo intact[] = {sine, branch};
    EXPECT_EQ(Drift(intact), std::vector<std::string>{});
}

TEST(DriftTest, TheNotBuiltListNamesOnlyElementsThatDoNotCompile) {
    RegisterElementBindings();
    for (const std::string& entry : NotBuiltEntries()) {
        size_t slash = entry.find('/');
        const ElementInfo* e = FindElementByName(entry.substr(0, slash));
        ASSERT_NE(e, nullptr) << entry << ": no such element";
        bool any_missing = false;
        for (const ElementShape& shape : e->shapes) {
            if (slash != std::string::npos &&
                entry.substr(slash + 1) != kContextNames[int(shape.context)]) {
                continue;
            }
            if (!HasCompile(*e, shape.context)) any_missing = true;
        }
        EXPECT_TRUE(any_missing) << entry << " compiles now: take it off the not-built list";
    }
}

TEST(BindingsTest, TheRowsNameWhoBindsThem) {
    RegisterElementBindings();
    std::vector<std::string> wrong;
    for (const ElementInfo& e : AllElements()) {
        for (const ElementShape& shape : e.shapes) {
            const char* owner = BindingOwner(e.function_id, shape.context);
            if (owner != nullptr && std::strcmp(owner, e.owner) != 0) {
                wrong.push_back(Where(e, shape.context) + ": bound by " + owner + ", row says " +
                                e.owner);
            }
        }
    }
    EXPECT_EQ(wrong, std::vector<std::string>{});
}

// ---- every bound row compiles from its row and binding ----

using CompiledRowsTest = EngineTest;

// An operand of a context that a test item can carry without other bindings; false for the
// contexts whose values need a subsystem of their own.
bool OperandOf(Context context, int32_t text, Node* node) {
    switch (context) {
        case Context::Num:
            *node = Lit("1");
            return true;
        case Context::Bool:
            *node = N(65);  // true
            return true;
        case Context::Txt:
            *node = TextLit(text);
            return true;
        default:
            return false;
    }
}

TEST_F(CompiledRowsTest, EveryBoundRowOfTheCommonShapesCompiles) {
    RegisterElementBindings();
    int32_t text = AddText("x");
    struct Case {
        const ElementInfo* element;
        Context context;
        int32_t item;
    };
    std::vector<Case> cases;
    for (const ElementInfo& e : AllElements()) {
        for (const ElementShape& shape : e.shapes) {
            std::vector<Node> kids;
            Node operand;
            switch (shape.kind) {
                case ShapeKind::Emit:
                case ShapeKind::Constant:
                case ShapeKind::Literal:
                case ShapeKind::Slots:
                    break;  // no children: a literal reads its name, slots take their defaults
                case ShapeKind::Operand:
                    if (!OperandOf(shape.operand, text, &operand)) continue;
                    kids.push_back(operand);
                    break;
                case ShapeKind::Nary:
                    if (!OperandOf(shape.operand, text, &operand)) continue;
                    kids = {operand, operand};
                    break;
                case ShapeKind::Variable:
                case ShapeKind::Call:
                case ShapeKind::Case:
                    continue;  // these refer to the tree: their own tests build them
            }
            if (!HasCompile(e, shape.context)) continue;
            cases.push_back({&e, shape.context, Body({N(e.function_id, kids)}) + 1});
        }
    }
    Load();
    ASSERT_GT(cases.size(), 150u);
    for (const Case& c : cases) {
        int32_t start = ExecCode.count;
        EXPECT_TRUE(CompileFunctionFor(c.context)(c.item)) << Where(*c.element, c.context);
        EXPECT_GT(ExecCode.count, start) << Where(*c.element, c.context);
    }
}

}  // namespace
