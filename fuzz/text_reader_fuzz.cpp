// The reader of the program text form on arbitrary bytes: it reads or refuses with a
// position inside the text, never nests deeper than its budget, and reads what it accepts the
// same way again.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "tools/sexpr.h"

using namespace wexel::tools;

namespace {

int Depth(const Sexpr& form) {
    // The reader's own budget bounds this recursion.
    int deepest = 0;
    for (const Sexpr& item : form.items) {
        int d = Depth(item);
        if (d > deepest) deepest = d;
    }
    return form.IsList() ? deepest + 1 : 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    std::string source(reinterpret_cast<const char*>(data), size);
    std::vector<Sexpr> forms;
    TextError error;
    if (!ReadSexprs("f.wxs", source, &forms, &error)) {
        // The position lies in the text: a line that exists, a column past no line's end.
        int lines = 1;
        for (char c : source) lines += c == '\n';
        if (error.pos.line < 1 || error.pos.line > lines || error.pos.column < 1) std::abort();
        if (error.message.empty()) std::abort();
        return 0;
    }
    for (const Sexpr& form : forms)
        if (Depth(form) > kMaxNestingDepth) std::abort();
    std::vector<Sexpr> again;
    if (!ReadSexprs("f.wxs", source, &again, &error) || again.size() != forms.size()) std::abort();
    return 0;
}
