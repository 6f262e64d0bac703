#pragma once
// One function per v10 command; each parses its own arguments (without the
// command name) and returns the exit status.
#include "cli.h"

namespace v10 {

int RunRender(Args args);
int RunMake(Args args);

}  // namespace v10
