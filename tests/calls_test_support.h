// Functions for the engine fixture: definitions in LOCAL with their parameters, results and
// locals, their GLOBAL items, and references to locals, so that tests can build calls.
#pragma once

#include "engine/calls.h"
#include "engine/compile_state.h"
#include "exec_test_support.h"

// A LOCAL item of a definition: a variable of FunctionId `id` whose initial value is record
// `slot` of its section.
inline Node LocalVar(int32_t id, int32_t section, int32_t slot, std::vector<Node> kids = {}) {
    Node n = N(id, std::move(kids));
    n.item.data_block = section;
    n.item.data_index = slot;
    return n;
}
// A PROGRAM item that refers to LOCAL item `local_index` (a read, an assignment with a value,
// or an argument with its value).
inline Node LocalRef(int32_t id, int32_t local_index, std::vector<Node> kids = {}) {
    Node n = N(id, std::move(kids));
    n.item.ref_block = kRefLocal;
    n.item.ref_index = local_index;
    return n;
}

class CallsTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        CallDepthBudget = kCallDepthLimit;
    }

    // A definition: its item (FunctionId 47, body patched in later), `iparam`, `oparam` and
    // further items. Returns its LOCAL index; its items follow in pre-order.
    int32_t Definition(std::vector<Node> params, std::vector<Node> results,
                       std::vector<Node> others = {}) {
        std::vector<Node> kids = {N(53, std::move(params)), N(54, std::move(results))};
        for (Node& o : others) kids.push_back(std::move(o));
        Node def = N(47, std::move(kids));
        def.item.data_block = kSectionProgram;
        int32_t first = int32_t(locals_.size());
        Flatten(def, 0, &locals_);
        return first;
    }
    // LOCAL index of item k of definition d's pre-order (k = 0 is the definition itself).
    static int32_t Member(int32_t d, int32_t k) { return d + k; }
    void SetBody(int32_t def, int32_t body) { locals_[size_t(def)].second.data_index = body; }
    // The GLOBAL item of a function with definition `def`.
    int32_t Function(int32_t def) {
        return image_.AddItem(kSectionGlobal, MakeItem(47, 0, kSectionLocal, def));
    }
    void LoadFunctions() {
        image_.AddTree(kSectionLocal, locals_);
        LoadAndCompile();
    }
    // Runs the main call as the run does.
    void RunMain() { EnterCode(MainEntry); }

    int32_t Real(double v) { return image_.AddReal(v); }

    std::vector<std::pair<int, ProgItem>> locals_;
};

inline Node Call(int32_t function_global, std::vector<Node> arguments = {}) {
    return GlobalRef(47, function_global, std::move(arguments));
}
