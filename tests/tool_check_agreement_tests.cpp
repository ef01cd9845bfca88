// The check agrees with the compiler: for bodies of plain commands, the commands the check
// says are left out are exactly the ones the compiled body lacks (its sequence handler counts
// the commands that compiled).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/exec.h"
#include "engine/tree.h"
#include "platform/fpu.h"
#include "startup/base/memory.h"
#include "startup/element_bindings.h"
#include "startup/image.h"
#include "startup/startup.h"
#include "tools/assembler.h"
#include "tools/check.h"

namespace wexel::tools {
namespace {

// How many commands of the main body compiled, as its first execution item tells.
int CompiledCommands(const ImageFile& image) {
    Bytes bytes = WriteImage(image);
    // An image shorter than kImageMinSizeBytes is filled up with zero bytes at its end before it
    // goes to the loader, so that even a one-command program has the minimum size.
    if (bytes.size() < size_t(kImageMinSizeBytes)) bytes.resize(kImageMinSizeBytes, 0);
    char error[200];
    EXPECT_TRUE(LoadProgram(bytes.data(), uint32_t(bytes.size()), error, sizeof error)) << error;
    RegisterElementBindings();
    CompileProgram();
    const ExecItem& first = ExecCode.items[ProgramLink(0).code_start];
    // With RunMany the field a holds the number of commands less one, so a == 1 reads as 2
    // commands. RunOne stands for exactly one, and any other handler counts as an empty body.
    int count = first.handler.cmd == RunMany ? first.a + 1 : first.handler.cmd == RunOne ? 1 : 0;
    // The count is taken before this, as first refers into ExecCode.items. Code and image are both
    // dropped so that the next command of the loop starts without leftovers.
    ResetExecCode();
    ResetLoadedImage();
    return count;
}

TEST(ToolCheckAgreement, CommandsLeftOutAreTheOnesTheCompilerLeavesOut) {
    ASSERT_TRUE(CreateMemoryManager());
    SetNumberEvaluationMode();
    // The text ends with program, main and body still open; the ")))" added after each command
    // closes these three.
    const std::string declarations =
        "(program (globals (sprite hero (sprite_x 0)) (list l (list_size 3) (list_index 0) (real "
        "member 0))\n"
        "  (function f (params (real a 0)) (body (set a 1)))\n"
        "  (function g (result (text r \"\")) (body (set r \"x\")))\n"
        "  (background old :data 11 -1))\n"
        "(main (locals (real i 0) (text t \"\") (function helper (body break)))\n(body\n";
    // Each entry is a single command of the body, which is why the compiled count can only be
    // compared with 1 or 0.
    const std::vector<std::string> commands = {
        "(set i 1)",
        "(set i \"hello\")",
        "(+ 1 2)",
        "(set t (text_add i))",
        "(set t (text_add i \"x\"))",
        "(f (a \"no\"))",
        "(set i (g))",
        "(set t (g))",
        "(set i 1 :flags 0x10)",
        "(set i)",
        "(sqrt 4)",
        "(set i (sqrt))",
        "(set i (random))",
        "(set (sprite_x hero) \"far\")",
        "(set (list_index member) 2)",
        "(set i (helper))",
        "(helper)",
        "(set old (backdrop_picture))",
        "(console_out 5)",
        "console",
        "(if (cond \"yes\") (then break))",
        "(case (case_on (case_equ 1) break))",
        "(case (case_expr i) (case_on (case_equ 1) break))",
        "(return_code \"x\")",
    };
    for (const std::string& command : commands) {
        ImageFile image;
        TextError error;
        ASSERT_TRUE(AssembleText("t.wxs", declarations + command + ")))", "", &image, &error))
            << command << ": " << error.Format();
        int left_out = 0;
        for (const CheckFinding& f : CheckProgram(image)) {
            const std::string& m = f.message;
            const std::string tail = " is left out";
            // Only a message that ends in the tail counts. "it is left out of 'text_add'" drops an
            // operand, not the command, and does not match. The size test comes first because the
            // subtraction would wrap on a shorter message.
            if (m.size() >= tail.size() &&
                m.compare(m.size() - tail.size(), tail.size(), tail) == 0)
                ++left_out;
        }
        // (set i 1) has no such finding and must compile to 1 command; (set i "hello") has one and
        // must compile to 0.
        EXPECT_EQ(CompiledCommands(image), 1 - left_out) << command;
    }
}

}  // namespace
}  // namespace wexel::tools
