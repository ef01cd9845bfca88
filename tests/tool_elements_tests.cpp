// The reference of the elements: generated from the one element table, complete, and the
// committed docs/elements.md the same as what the table gives today.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "engine/elements.h"
#include "tools/element_notes.h"
#include "tools/element_reference.h"

namespace wexel::tools {
namespace {

// Checks the element table, the meanings noted for it and the reference text made from them
// against one another. The first test goes from the table to the notes and then from ids back to
// the table. The second pins the exact description of two elements and the listing of one context,
// and the third compares the Markdown generated now with the committed copy.
TEST(ToolElements, EveryElementHasAMeaning) {
    for (const ElementInfo& e : AllElements()) {
        const char* meaning = ElementMeaning(e.function_id);
        // Ends the test at a missing meaning, because the next check reads its first character
        // through the pointer.
        ASSERT_NE(meaning, nullptr)
            << e.name << " (" << e.function_id << ") has no line in tools/element_notes.cpp";
        EXPECT_NE(meaning[0], 0) << e.name;
    }
    // And no line is left over from an element that is gone.
    for (int32_t id = 0; id < 20000; ++id) {
        if (ElementMeaning(id)) {
            EXPECT_NE(FindElement(id), nullptr) << "FunctionId " << id;
        }
    }
}

TEST(ToolElements, OneElementShowsHowItIsWrittenWithItsSlotsAndDefaults) {
    EXPECT_EQ(DescribeElement(*FindElementByName("repeat")),
              "repeat  (FunctionId 247, contexts CMD, control)\n"
              "  runs the block a fixed number of times\n"
              "  as command: (repeat (count NUMBER) (body COMMANDS...))\n"
              "      count: number, default 0\n"
              "      body: commands\n");
    EXPECT_EQ(DescribeElement(*FindElementByName("random")),
              "random  (FunctionId 104, contexts NUM, number)\n"
              "  a draw in [0, 1) times the operand\n"
              "  as number: (random [NUMBER]), without one: 1\n");
    Context context;
    ASSERT_TRUE(ContextByName("txt", &context));
    EXPECT_EQ(context, Context::Txt);
    EXPECT_NE(ListElementsIn(Context::Txt).find("text_add  (FunctionId 285"), std::string::npos);
    // `repeat` is described above with the context CMD alone, so finding it here would mean the
    // listing no longer filters by context.
    EXPECT_EQ(ListElementsIn(Context::Txt).find("repeat  ("), std::string::npos);
}

TEST(ToolElements, TheCommittedReferenceIsUpToDate) {
    std::ifstream in(WEXEL_SOURCE_DIR "/docs/elements.md", std::ios::binary);
    std::stringstream committed;
    committed << in.rdbuf();
    // Compared with == inside EXPECT_TRUE, so a mismatch prints the command to run instead of two
    // whole documents.
    EXPECT_TRUE(committed.str() == ElementsMarkdown())
        << "docs/elements.md is out of date: run\n"
           "  wexel-tool elements --markdown > docs/elements.md";
}

}  // namespace
}  // namespace wexel::tools
