// Nesting is bounded wherever a file shapes a recursive walk of the tools: the text form's
// reader and assembler, the disassembler and the check. Each is fed a nesting at its budget
// (which works) and ten times it (which is refused with a message); the commands run with a
// 1 MB stack, so a walk that still recursed past its budget would end in a signal.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "tools/assembler.h"
#include "tools/check.h"
#include "tools/disassembler.h"

namespace wexel::tools {
namespace {

std::string Repeat(const std::string& s, int n) {
    std::string out;
    for (int k = 0; k < n; ++k) out += s;
    return out;
}

// (program (main (body (not (not ... true))))) with `depth` lists in all.
std::string NestedNots(int depth) {
    int nots = depth - 3;
    return "(program (main (body " + Repeat("(not ", nots) + "true" + Repeat(")", nots) + ")))";
}

TEST(ToolDepth, TheTextFormHoldsItsBudgetAndRefusesMore) {
    ImageFile image;
    TextError error;
    EXPECT_TRUE(AssembleText("t.wxs", NestedNots(kMaxNestingDepth), "", &image, &error))
        << error.Format();
    EXPECT_FALSE(AssembleText("t.wxs", NestedNots(kMaxNestingDepth + 1), "", &image, &error));
    EXPECT_EQ(error.Format(), "t.wxs:1:" + std::to_string(22 + 5 * (kMaxNestingDepth - 3)) +
                                  ": nesting deeper than " + std::to_string(kMaxNestingDepth));
}

// An image whose PROGRAM tree is a chain of `depth` items below the body.
ImageFile DeepImage(int depth) {
    ImageFile image;
    TextError error;
    EXPECT_TRUE(AssembleText("t.wxs", "(program (main (body (not true))))", "", &image, &error));
    std::vector<ProgItem>& program = image.items[2];
    ProgItem body = program[0], op = program[1], leaf = program[2];
    program.assign(1, body);
    for (int k = 1; k < depth; ++k) program.push_back(op);
    program.push_back(leaf);
    return image;
}

TEST(ToolDepth, TheDisassemblerAndTheCheckRefuseTreesDeeperThanTheTextHolds) {
    // At the budget the image is written as text that assembles back to it.
    const int budget = kMaxNestingDepth - 8;
    Disassembly text;
    std::string reason;
    ASSERT_TRUE(Disassemble(DeepImage(budget - 1), {}, &text, &reason)) << reason;
    EXPECT_TRUE(CheckProgram(DeepImage(budget - 1)).size() >= 1);  // `not` is no command
    // Deeper, it says why.
    EXPECT_FALSE(Disassemble(DeepImage(budget), {}, &text, &reason));
    EXPECT_EQ(reason, "the PROGRAM tree nests deeper than " + std::to_string(budget) +
                          " items, more than the text form holds");
    std::vector<CheckFinding> findings = CheckProgram(DeepImage(10 * kMaxNestingDepth));
    ASSERT_EQ(findings.size(), 1u);
    EXPECT_EQ(findings[0].message, "the PROGRAM tree nests deeper than " +
                                       std::to_string(kMaxNestingDepth) +
                                       " items; it is not checked");
}

// --- the commands, on a 1 MB stack --------------------------------------------------------------

std::string TempDir() {
    const char* env = std::getenv("WEXEL_TEST_TMP");
    std::string base = env ? env : "build-test-tmp";
    mkdir(base.c_str(), 0777);
    std::string dir =
        base + "/tool_depth_" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
    mkdir(dir.c_str(), 0777);
    return dir;
}

std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

struct Result {
    int status;  // as waitpid gives it: a signal shows here
    std::string out;
    std::string err;
};

Result SmallStack(const std::string& command) {
    std::string dir = TempDir();
    std::string line =
        "ulimit -s 1024 && exec " + command + " >" + dir + "/out.txt 2>" + dir + "/err.txt";
    int status = std::system(("sh -c '" + line + "'").c_str());
    return {status, Slurp(dir + "/out.txt"), Slurp(dir + "/err.txt")};
}

void ExpectExit(const Result& r, int code, const std::string& what) {
    ASSERT_TRUE(WIFEXITED(r.status)) << what << ": ended by a signal";
    EXPECT_EQ(WEXITSTATUS(r.status), code) << what << "\n" << r.err;
}

TEST(ToolDepth, CommandsEndWithAMessageNotASignal) {
    std::string dir = TempDir();
    const std::string tool = WEXEL_TOOL_BINARY, wexel = WEXEL_BINARY;
    const std::string limit = std::to_string(kMaxNestingDepth);
    // Ten times the budget of open lists; 50 000 of them; 9 000 nested (if (then ...)).
    std::ofstream(dir + "/nots.wxs") << NestedNots(10 * kMaxNestingDepth);
    std::ofstream(dir + "/open.wxs") << Repeat("(", 50000);
    std::ofstream(dir + "/ifs.wxs")
        << "(program (main (body " << Repeat("(if (then ", 9000) << Repeat("))", 9000) << ")))";
    for (const char* name : {"nots", "open", "ifs"}) {
        std::string file = dir + "/" + name + ".wxs";
        Result r = SmallStack(tool + " asm -o " + dir + "/x.wxl " + file);
        ExpectExit(r, 1, name);
        EXPECT_NE(r.err.find(": nesting deeper than " + limit + "\n"), std::string::npos) << r.err;
        EXPECT_EQ(r.err.rfind(file + ":1:", 0), 0u) << r.err;
        // The run-time assembles a text before anything runs, with the same message.
        Result run = SmallStack(wexel + " --headless " + file);
        ExpectExit(run, 2, name);
        EXPECT_EQ(run.err, r.err);
        EXPECT_EQ(run.out, "");
    }
    // An image nested 12 500 deep: dis refuses it, info and --check report it.
    std::string image = dir + "/deep.wxl";
    {
        Bytes bytes = WriteImage(DeepImage(12500));
        std::ofstream(image, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    Result dis = SmallStack(tool + " dis " + image);
    ExpectExit(dis, 1, "dis");
    EXPECT_EQ(dis.err, "wexel-tool dis: " + image + ": the PROGRAM tree nests deeper than " +
                           std::to_string(kMaxNestingDepth - 8) +
                           " items, more than the text form holds\n");
    EXPECT_EQ(dis.out, "");
    Result info = SmallStack(tool + " info " + image);
    ExpectExit(info, 0, "info");
    EXPECT_NE(info.out.find("PROGRAM     12501          1  12501"), std::string::npos) << info.out;
    Result check = SmallStack(wexel + " --check " + image);
    ExpectExit(check, 1, "--check");
    EXPECT_EQ(check.err, image + ": warning: the PROGRAM tree nests deeper than " + limit +
                             " items; it is not checked\n");
}

TEST(ToolDepth, DisassemblyStopsIndentingDeepForms) {
    // Text grows with the items, not with the square of the depth.
    Disassembly text;
    std::string reason;
    ASSERT_TRUE(Disassemble(DeepImage(900), {}, &text, &reason)) << reason;
    size_t deepest_indent = 0, at = 0;
    while (at < text.text.size()) {
        size_t end = text.text.find('\n', at);
        if (end == std::string::npos) end = text.text.size();
        deepest_indent = std::max(deepest_indent, text.text.find_first_not_of(' ', at) - at);
        at = end + 1;
    }
    EXPECT_LE(deepest_indent, 64u);
    EXPECT_LT(text.text.size(), 900u * 80);
}

}  // namespace
}  // namespace wexel::tools
