#pragma once

#include <filesystem>

class TForm1;

// Runs the encoder on the file once the window shows, through the error
// report like every command.
void encodeOnStart(TForm1& form, const std::filesystem::path& file);
