// cynor-sim: serves simulated terminals of both families (or a hostile terminal) over TCP and
// pseudo-terminals until interrupted, optionally starting from and keeping a state file.
#include "run.h"

int main(int argc, char** argv) { return cynor::sim::program::runProgram(argc, argv); }
