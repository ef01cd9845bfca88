// The owners of FunctionIds in each compile context. A context's compile function asks its
// owners in turn; the first that knows the item's FunctionId decides whether it compiles.
// A subsystem whose handlers join a context adds its hook here and to that context's list
// in engine/compile.cpp.
#pragma once

#include <cstdint>

#include "engine/exec.h"

// Flow of control: if, while, repeat, case, break, return, wait.
CompileResult CompileControlCmd(int32_t index);

// Number constants, arithmetic, mathematical functions, numbers from texts, time numbers.
CompileResult CompileNumberOp(int32_t index);

// Comparison chains, logic operators, text comparisons.
CompileResult CompileLogicOp(int32_t index);

// Text literals, the line break, joining and number-to-text.
CompileResult CompileTextOp(int32_t index);
// Whether a compiled item is the join of texts, or number-to-text (assignments append in
// place instead of joining into a new text).
bool IsTextJoin(const ExecItem& item);
bool IsNumToText(const ExecItem& item);

// Substrings, lines, case, characters, digit forms, date and time texts, the command line.
CompileResult CompileTextExprOp(int32_t index);

// Variable reads and assignments; return_code.
CompileResult CompileVariableCmd(int32_t index);
CompileResult CompileVariableNum(int32_t index);
CompileResult CompileVariableBool(int32_t index);
CompileResult CompileVariableText(int32_t index);
// Reads of media variables in the storing contexts.
CompileResult CompileVariableIcon(int32_t index);
CompileResult CompileVariableMap(int32_t index);
CompileResult CompileVariablePicture(int32_t index);
CompileResult CompileVariableSprite(int32_t index);
CompileResult CompileVariableSound(int32_t index);
CompileResult CompileVariableMusic(int32_t index);

// Operands that a handler may read in place instead of dispatching them: a one-item read of
// a global number variable (its slot in `a`) and a number constant. The items stay in the
// code, so distances and skipping are unchanged; the reader steps `cur` over them.
bool IsGlobalNumberRead(const ExecItem& item);
inline bool IsNumberConstant(const ExecItem& item) {
    return item.handler.num == NumConstant;
}

// For `global := value` with the global slot in the assignment's `a`: a handler doing both
// in one step when the value's first item is a two-operand arithmetic operator; else null.
CmdHandler FusedGlobalAssignment(const ExecItem& value);
