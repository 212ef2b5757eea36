// The cynor-sim mode that serves a hostile terminal: cynor-sim --hostile BEHAVIOUR.
#pragma once

namespace cynor::sim {

// Runs the hostile mode when the arguments ask for it (--hostile NAME, with --tcp ADDR:PORT,
// --pty, --gcu-polling, --seed N and --trace) until SIGINT or SIGTERM, and returns the exit
// status; returns -1 when the arguments do not ask for it.
int runHostileProgram(int argc, char** argv);

}  // namespace cynor::sim
