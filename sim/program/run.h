// Running cynor-sim: the simulated terminals, or a hostile terminal, until SIGINT or SIGTERM.
#pragma once

namespace cynor::sim::program {

// Reads the command line and runs; returns the exit status: 0 after a stop by signal, 1 when an
// endpoint cannot be served or the state cannot be written at the end, 2 for a refused command
// line or state file.
int runProgram(int argc, char** argv);

}  // namespace cynor::sim::program
