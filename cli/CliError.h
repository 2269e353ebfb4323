#pragma once

// The command line's own failures and the one table of their texts. Its
// texts follow the style of command-line tools (lower case, the file name
// in quotes as typed); failures of the layers below keep their own texts.

#include <stdexcept>
#include <string>
#include <string_view>

enum class CliFailure {
    // A wrong command line: exit status 2, with a pointer to --help.
    UnknownCommand, // %1: the command
    UnknownOption,  // %1: the option
    MoreThanOneFile,
    MissingInput,
    MissingOutput,
    NeedsFileName, // %1: the option
    WrapAndDataUri,
    // Files: exit status 1. %1: the name as typed, %2: the system's reason.
    CannotOpen,
    CannotRead,
    CannotWrite,
    TooLarge,          // %1: the name as typed; above the 1 GiB a command holds whole
    CannotWriteOutput, // standard output; %1: the system's reason
    // extract: exit status 1. %1: the file's name as typed, %2: the line.
    DataUriNotBase64,
    DataUriWithoutText,
    DataUriWithoutBytes,
    NoDataUri,
    SeveralDataUrisToOutput, // %1: how many were found
};

std::string_view cliText(CliFailure failure);

class CliError : public std::runtime_error {
public:
    // `command`: the command a usage error is about ("" when none).
    CliError(CliFailure kind, std::string_view command,
             std::initializer_list<std::string_view> args);
    CliFailure kind() const { return kind_; }
    int exitCode() const;

private:
    CliFailure kind_;
};
