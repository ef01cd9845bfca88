// TXT handlers: text literals, the line break, joining and number-to-text.
#include "engine/compile_owners.h"
#include "engine/dump.h"
#include "engine/exec.h"
#include "engine/tables.h"
#include "engine/tree.h"
#include "startup/base/image_sections.h"
#include "values/text/text.h"

// The join and the number-to-text, recognised by assignments that append to their own
// variable.

namespace {

void TextConst(const ExecItem* self, Text* result) {  // the TEXT-section text a, shared
    *result = TextTable.Get(self->a);
}

void NewLine(const ExecItem*, Text* result) {  // the two bytes 13, 10
    static const Text kNewLine = Text::FromBytes("\r\n", 2);
    *result = kNewLine;
}

void TextAdd(const ExecItem* self, Text* result) {  // all operands joined in order
    result->Clear();
    for (int32_t n = self->a; n >= 0; --n) {
        Text part;
        RunNextText(&part);
        result->Append(part);
    }
}

void NumToText(const ExecItem*, Text* result) {  // the number as the language writes it
    *result = NumberToText(double(RunNextNum()));
}

HandlerPtr Txt(TextHandler h) {
    HandlerPtr p;
    p.text = h;
    return p;
}

}  // namespace

CompileResult CompileTextOp(int32_t index) {
    ProgItem item = ProgramItem(index);
    switch (item.function_id) {
        case 64:
            // Only records of the TEXT section are literals; later slots belong to variables.
            if (item.name >= 0 && item.name < SectionCount(kSectionText) &&
                item.name < TextTable.length) {
                Emit(TextConst, item.name);
            } else {
                Emit(EmptyText);
            }
            return CompileResult::kCompiled;
        case 523:
            Emit(NewLine);
            return CompileResult::kCompiled;
        case 285:
            return CompileSequence(CompileText, index, Txt(TextAdd), Txt(PassThroughText))
                       ? CompileResult::kCompiled
                       : CompileResult::kFailed;
        case 287:
            return EmitWithOperand(CompileNum, index, Txt(NumToText)) ? CompileResult::kCompiled
                                                                      : CompileResult::kFailed;
        default:
            return CompileResult::kNotMine;
    }
}

bool IsTextJoin(const ExecItem& item) {
    return item.handler.text == TextAdd;
}
bool IsNumToText(const ExecItem& item) {
    return item.handler.text == NumToText;
}

HandlerNameTable TextOpHandlerNames() {
    static const HandlerName kNames[] = {
        Named(TextConst, "text_const"),
        Named(NewLine, "new_line"),
        Named(TextAdd, "text_add"),
        Named(NumToText, "num_to_text"),
    };
    return {kNames, int32_t(sizeof kNames / sizeof kNames[0])};
}
