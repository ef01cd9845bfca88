// TXT expressions over texts and numbers: substrings and lines, case, characters and digit
// forms, date and time texts, and the command line with its parameters.
#pragma once

#include <cstdint>

#include "values/text/text.h"

// Registers the bindings of the text expressions.
void RegisterTextExprBindings();

// Parameter n of a command line (`length` bytes, which a zero byte also ends): parameters are
// separated by bytes 1 … 32 outside double quotes, and the quotes are removed from the result
// (two in a row leave one). Parameter 0 is the program as typed; n < 0 and n past the last
// parameter give the empty text.
Text CommandLineParameter(const char* line, int32_t length, int32_t n);
