// Builds small programs as trees of nodes, loads them as a real image, compiles them and
// runs or evaluates their code: the fixture of the engine's tests.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "display/run_loop.h"
#include "engine/control.h"
#include "engine/dump.h"
#include "engine/exec.h"
#include "engine/tables.h"
#include "engine/tree.h"
#include "image_builder.h"
#include "platform/fpu.h"
#include "platform/headless.h"
#include "startup/base/exit.h"
#include "startup/base/memory.h"
#include "startup/element_bindings.h"
#include "startup/image.h"
#include "startup/startup.h"
#include "values/factorial.h"
#include "values/text/text.h"

// One program item with its children.
struct Node {
    ProgItem item;
    std::vector<Node> kids;
};

inline Node N(int32_t function_id, std::vector<Node> kids = {}) {
    return Node{ProgItem{0, kRefBuiltIn, 0, -1, -1, 0, -1, function_id}, std::move(kids)};
}
// A parameter slot (given as 20000 + its number, as the tables write it).
inline Node Slot(int32_t slot, std::vector<Node> kids) {
    return N(slot - kSlotBase, kids);
}
// An item that refers to a GLOBAL object.
inline Node GlobalRef(int32_t function_id, int32_t global_index, std::vector<Node> kids = {}) {
    Node n = N(function_id, std::move(kids));
    n.item.ref_block = kRefGlobal;
    n.item.ref_index = global_index;
    return n;
}
inline Node Excluded(Node n) {
    n.item.flags |= 0x10;
    return n;
}
// A number literal written as digit items ("-", "0".."9", ".", "E").
inline Node Lit(const std::string& digits) {
    std::vector<Node> kids;
    for (char c : digits) {
        int32_t id = c == '-' ? 10 : c == '.' ? 27 : (c == 'E' || c == 'e') ? 28 : 17 + (c - '0');
        kids.push_back(N(id));
    }
    return N(16, std::move(kids));
}
// A number literal carried by its name text.
inline Node NamedLit(int32_t text_index) {
    Node n = N(16);
    n.item.name = text_index;
    return n;
}
inline Node TextLit(int32_t text_index) {  // text_const
    Node n = N(64);
    n.item.name = text_index;
    return n;
}

inline void Flatten(const Node& n, int depth, std::vector<std::pair<int, ProgItem>>* out) {
    out->push_back({depth, n.item});
    for (const Node& k : n.kids) Flatten(k, depth + 1, out);
}

class EngineTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_TRUE(CreateMemoryManager());
        SetNumberEvaluationMode();
        BuildFactorialTable();
    }
    void SetUp() override {
        ResetExecCode();
        UnwindFlags = 0;
        ExitCode = 0;
        LoopPollCounter = kLoopPollPasses;
        RedrawCountdown = kRedrawTicks;
        Paused = 0;
        UseHeadlessPlatform(0);
        InstallRunLoop();
        ClearQuitRequest();
    }
    void TearDown() override {
        ResetExecCode();
        ResetLoadedImage();
        UnwindFlags = 0;
    }

    // A global number variable with its initial value; returns its GLOBAL index.
    int32_t NumberVar(double initial) {
        int32_t slot = image_.AddReal(initial);
        return image_.AddItem(kSectionGlobal, MakeItem(43, 0, kSectionReal, slot));
    }
    int32_t TextVar(const char* initial) {
        int32_t slot = image_.AddText(initial);
        return image_.AddItem(kSectionGlobal, MakeItem(51, 0, kSectionText, slot));
    }
    int32_t LogicVar(uint8_t initial) {
        int32_t slot = image_.AddBool(initial);
        return image_.AddItem(kSectionGlobal, MakeItem(63, 0, kSectionBool, slot));
    }
    int32_t AddText(const char* s) { return image_.AddText(s); }

    // Adds a body (a top-level PROGRAM item holding commands); returns its PROGRAM index.
    int32_t Body(std::vector<Node> commands) {
        int32_t first = next_program_;
        Node body = N(47, std::move(commands));
        std::vector<std::pair<int, ProgItem>> flat;
        Flatten(body, 0, &flat);
        next_program_ += int32_t(flat.size());
        bodies_.insert(bodies_.end(), flat.begin(), flat.end());
        return first;
    }

    // Loads the image (padded to the minimum size) and links the tree.
    void Load() {
        RegisterElementBindings();
        // Siblings at the top level: the bodies follow one another.
        image_.AddTree(kSectionProgram, bodies_);
        bytes_ = image_.Build();
        if (bytes_.size() < size_t(kImageMinSizeBytes)) bytes_.resize(kImageMinSizeBytes, 0);
        char error[200];
        ASSERT_TRUE(LoadProgram(bytes_.data(), uint32_t(bytes_.size()), error, sizeof error))
            << error;
    }
    void LoadAndCompile() {
        Load();
        CompileProgram();
    }

    // Compiles one PROGRAM item in a context; the code position, or -1.
    int32_t CompileAt(CompileFunction compile, int32_t index) {
        int32_t p = ExecCode.count;
        return compile(index) ? p : -1;
    }

    long double RunNum(int32_t position) {
        cur = ExecCode.items + position;
        return RunNextNum();
    }
    uint8_t RunBool(int32_t position) {
        cur = ExecCode.items + position;
        return RunNextBool();
    }
    std::string RunText(int32_t position) {
        class Text t;
        cur = ExecCode.items + position;
        RunNextText(&t);
        return std::string(t.View());
    }
    // Runs body b (its compiled code) and checks that it ended exactly at its end.
    void RunBody(int32_t body) {
        int32_t start = ProgramLink(body).code_start;
        EnterCode(start);
    }
    double Global(int32_t global_index) {
        return NumberTable.Get(GlobalLink(global_index).value_index);
    }
    std::string GlobalText(int32_t global_index) {
        return std::string(TextTable.Get(GlobalLink(global_index).value_index).View());
    }

    ImageBuilder image_;
    std::vector<uint8_t> bytes_;
    std::vector<std::pair<int, ProgItem>> bodies_;
    int32_t next_program_ = 0;
};

// Commands and expressions by name, for readable trees.
inline Node Assign(int32_t var, Node value) {
    return GlobalRef(43, var, {std::move(value)});
}
inline Node Read(int32_t var) {
    return GlobalRef(43, var);
}
inline Node AssignText(int32_t var, Node value) {
    return GlobalRef(51, var, {std::move(value)});
}
inline Node ReadText(int32_t var) {
    return GlobalRef(51, var);
}
inline Node Op(int32_t id, std::vector<Node> operands) {
    return N(id, std::move(operands));
}
