// TXT handlers: text literals, the line break, joining and number-to-text.
#include "values/text_ops.h"

#include "engine/bindings.h"
#include "engine/dump.h"
#include "engine/exec.h"
#include "engine/operands.h"
#include "engine/tables.h"
#include "engine/tree.h"
#include "startup/base/image_sections.h"
#include "values/text/text.h"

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

// A text literal: only records of the TEXT section are literals; later slots belong to
// variables.
CompileResult CompileTextLiteral(int32_t index) {
    ProgItem item = ProgramItem(index);
    if (item.name >= 0 && item.name < SectionCount(kSectionText) && item.name < TextTable.length) {
        Emit(TextConst, item.name);
    } else {
        Emit(EmptyText);
    }
    return CompileResult::kCompiled;
}

// Texts, one line each: element, context, handler.
constexpr ElementBinding kTextBindings[] = {
    BindCompile(64, Context::Txt, CompileTextLiteral),      // text_const: the item's name text
    Bind(523, Context::Txt, NewLine),                       // new_line: carriage return, line feed
    BindNary(285, Context::Txt, TextAdd, PassThroughText),  // text_add: operands joined
    Bind(287, Context::Txt, NumToText),                     // num_to_text: a number as text
};

// A literal shows as its element.
const HandlerName kTextNames[] = {
    Named(TextConst, "text_const"),
};

// Assignments that append in place recognise the join and the number-to-text.
const HandlerFacts kTextFacts[] = {
    {.handler = Handler(TextAdd), .text = kTextJoin},
    {.handler = Handler(NumToText), .text = kTextNumToText},
};

}  // namespace

void RegisterTextBindings() {
    RegisterBindings(kTextBindings, "text");
    RegisterHandlerFacts(kTextFacts);
    RegisterHandlerNames(kTextNames);
}
