#pragma once
// Inside the harness: what a forked child runs. Not for tests.
#include <string>
#include <vector>

namespace test_support::internal {

// Pointers into the strings, ending with a null, made before a fork.
std::vector<char*> ArgumentPointers(const std::vector<std::string>& strings);

// In a forked child: clears the signal mask and the core size, then
// replaces the child with argv[0] (looked up in the parent's PATH); exit
// status 127 when that fails.
[[noreturn]] void Exec(char* const* argv, char* const* envp);

}  // namespace test_support::internal
