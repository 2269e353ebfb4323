#pragma once

#include <QStringList>

class TForm1;
class UiSeam;

// What the program does with its command line, apart from the window itself:
// "--version" prints the version and ends the program; a file name opens the
// window and runs the encoder on that file as if it had been chosen in the
// open dialog (desktops pass a file this way for "Open with"). No argument:
// the window starts as always.
struct StartUp {
    bool printVersionAndQuit = false;
    QString fileToEncode;
};

StartUp readCommandLine(const QStringList& arguments); // without the program's name
// Runs the encoder on the file once the window shows, through the error
// report like every command.
void encodeOnStart(TForm1& form, UiSeam& ui, const QString& fileName);
