// renderhost: runs one print job through the render module as the printer
// driver's rendering host does, and writes the sheets it printed.
//
// Exit status: 0 the job completed; 1 the module reported a failure (a PCL XL
// error, a cancelled job, a failed file-mode call); 2 renderhost could not run
// the job (command line, job file, module, printer); 3 the printer data could
// not be read as sheets (the sheets before the fault are written).
#pragma once
#include <ostream>
#include <string>
#include <vector>

namespace renderhost {

// `args` without the program name. Page lines go to `out`, messages to `err`.
int RunRenderHost(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace renderhost
