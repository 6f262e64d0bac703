#pragma once
// One function per v10 command; each parses its own arguments (without the
// command name) and returns the exit status.
#include "cli.h"

namespace v10 {

int RunRender(Args args);
int RunMake(Args args);
int RunImport(Args args);
int RunCheck(Args args);
int RunInfo(Args args);
int RunExport(Args args);

}  // namespace v10
