#pragma once

// The command-line tool's commands (one table in CommandLine.cpp). Errors are
// CliError exceptions carrying the message.

#include <span>
#include <string>

// Runs the whole command line (without the program name); returns the exit
// status after printing any error to standard error.
int runCommandLine(std::span<const std::string> args);
