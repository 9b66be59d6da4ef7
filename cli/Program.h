// The console program from its arguments to its exit status.
#pragma once

int CliMain(int argc, const char* const* argv);
