/*
 * Runs the command line after process-wide setup and returns its result as exit status.
 */
#include "CommandLine.h"
#include "Files.h"
#include "LibrarySearch.h"

#include <string>
#include <vector>

int main(int argc, char** argv) {
    useSystemLibraryFolderOnly();
    useBinaryStandardStreams();
    const std::vector<std::string> args = commandLineArguments(argc, argv);
    return runCommandLine(args);
}
