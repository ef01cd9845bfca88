// The sub-commands of wexel-tool. Each takes its own arguments (after the sub-command name)
// and returns the process exit code: 0 done, 1 bad input (and out of memory, and a write that
// failed), 2 usage.
#pragma once

#include <string>
#include <vector>

namespace wexel::tools {

inline constexpr int kExitOk = 0;
inline constexpr int kExitBadInput = 1;
inline constexpr int kExitUsage = 2;

int RunAsm(const std::vector<std::string>& args);
int RunDis(const std::vector<std::string>& args);
int RunInfo(const std::vector<std::string>& args);
int RunRender(const std::vector<std::string>& args);
int RunPixels(const std::vector<std::string>& args);
int RunElements(const std::vector<std::string>& args);
// `tool_path` is how wexel-tool was started, to find the run-time beside it.
int RunPack(const std::vector<std::string>& args, const std::string& tool_path);

}  // namespace wexel::tools
