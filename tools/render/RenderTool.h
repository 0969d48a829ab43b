#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace vuruvidad::render
{
// Runs the whole command line of vuruvidad-render (arguments without the program name).
// Returns the process exit code: 0 when every file was written, 1 when any failed, 2 for a
// malformed command line. Errors are one line each on `err`; summaries go to `out`.
int run (const std::vector<std::string>& args, std::ostream& out, std::ostream& err, bool showProgress);
} // namespace vuruvidad::render
