// The binding table against the element table: every binding names an element row that
// compiles in the binding's context, in a shape that needs a handler.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/bindings.h"
#include "engine/elements.h"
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
