// The one-line meaning of each built-in element, for the reference the tools print.
#pragma once

#include <cstdint>

namespace wexel::tools {

// The meaning of the element with this FunctionId, or null when it has none.
const char* ElementMeaning(int32_t function_id);

}  // namespace wexel::tools
