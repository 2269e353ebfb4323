/*
 * Turns a kind of failure into the text shown to the user and the exit code of the program. The
 * constructor builds the whole message up front: cliText supplies the template, fillIn puts the
 * arguments in, and usage mistakes also get the command's name and a hint about --help. The same
 * split between usage mistakes and other failures picks the exit code.
 */
#include "CliError.h"

#include "SysError.h"

namespace {

// Relies on the order of the enum: kinds declared before CannotOpen are usage mistakes. A new kind
// must go on the right side of it.
bool isUsage(CliFailure kind) {
    return kind < CliFailure::CannotOpen;
}

std::string message(CliFailure kind, std::string_view command,
                    std::initializer_list<std::string_view> args) {
    std::string text = fillIn(cliText(kind), args);
    if (!isUsage(kind))
        return text;
    // MissingOutput with command "x" gives "x: missing -o OUT" and then the hint line; an empty
    // command leaves out the prefix.
    if (!command.empty())
        text = std::string(command) + ": " + text;
    return text + "\nTry 'pngb64 --help'.";
}

} // namespace

// The views point at string literals, so they stay valid for the whole run.
std::string_view cliText(CliFailure failure) {
    switch (failure) {
    case CliFailure::UnknownCommand:
        return "unknown command '%1'";
    case CliFailure::UnknownOption:
        return "unknown option '%1'";
    case CliFailure::MoreThanOneFile:
        return "more than one input file";
    case CliFailure::MissingInput:
        return "missing input file (use - for standard input)";
    case CliFailure::MissingOutput:
        return "missing -o OUT";
    case CliFailure::NeedsFileName:
        return "%1 needs a file name";
    case CliFailure::WrapAndDataUri:
        return "--wrap and --data-uri cannot be used together";
    case CliFailure::CannotOpen:
        return "cannot open %1: %2";
    case CliFailure::CannotRead:
        return "cannot read %1: %2";
    case CliFailure::CannotWrite:
        return "cannot write %1: %2";
    case CliFailure::TooLarge:
        return "cannot read %1: larger than the limit of 1 GiB (1073741824 bytes)";
    case CliFailure::CannotWriteOutput:
        return "cannot write to standard output: %1";
    case CliFailure::DataUriNotBase64:
        return "%1 line %2: data URI without ;base64 skipped";
    case CliFailure::DataUriWithoutText:
        return "%1 line %2: data URI without Base64 text skipped";
    case CliFailure::DataUriWithoutBytes:
        return "%1 line %2: data URI whose text holds no bytes skipped";
    case CliFailure::NoDataUri:
        return "no data URI found";
    case CliFailure::SeveralDataUrisToOutput:
        return "-o - writes one data URI, and %1 were found; name a folder instead";
    }
    return {}; // not reached: every kind has its text above
}

// The base is built before kind_, so the message is made from the parameter.
CliError::CliError(CliFailure kind, std::string_view command,
                   std::initializer_list<std::string_view> args)
    : std::runtime_error(message(kind, command, args))
    , kind_(kind) {}

int CliError::exitCode() const {
    return isUsage(kind_) ? 2 : 1;
}
