#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace vuruvidad::render
{
// Runs the whole command line of vuruvidad-render (arguments without the program name).
// Returns the process exit code; errors are one line on `err`, the summary goes to `out`.
int run (const std::vector<std::string>& args, std::ostream& out, std::ostream& err, bool showProgress);

extern const char* const usage;
} // namespace vuruvidad::render
