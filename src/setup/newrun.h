// The set-up commands: "initial" builds a new simulation from the answers
// in "setup.txt"; "planet" reads its answers from standard input.  Both end
// the run.
#pragma once

[[noreturn]] void initial_command();
[[noreturn]] void planet_command();
