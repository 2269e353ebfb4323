#pragma once

// What the program does with its command line, apart from the window itself:
// "--version" prints the version and ends the program; a file name opens the
// window and runs the encoder on that file as if it had been chosen in the
// open dialog (desktops pass a file this way for "Open with"). No argument:
// the window starts as always.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

struct StartUp {
    bool printVersionAndQuit = false;
    std::optional<std::filesystem::path> fileToEncode;
};

// `arguments` in UTF-8, without the program's name.
StartUp readCommandLine(const std::vector<std::string>& arguments);
