#pragma once

// The command-line tool's commands. Each command is one entry in a table:
// its name, a line of help and the function that runs it with the arguments
// that follow its name. Errors are CliError exceptions carrying the message.

#include <span>
#include <string>
#include <string_view>

struct CliCommand {
    std::string_view name;
    std::string_view usage; // shown in the help, one or more lines
    int (*run)(std::span<const std::string> args);
};

std::span<const CliCommand> cliCommands();

// Runs the whole command line (without the program name); returns the exit
// status after printing any error to standard error.
int runCommandLine(std::span<const std::string> args);
