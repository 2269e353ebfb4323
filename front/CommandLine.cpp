/*
 * Looks for "--version" among all arguments first, so it outranks a file name; otherwise only the
 * first argument counts.
 */
#include "CommandLine.h"

#include "Files.h"

#include <algorithm>

StartUp readCommandLine(const std::vector<std::string>& arguments) {
    StartUp start;
    if (std::ranges::find(arguments, "--version") != arguments.end())
        start.printVersionAndQuit = true;
    else if (!arguments.empty())
        start.fileToEncode = pathFromUtf8(arguments.front());
    return start;
}
