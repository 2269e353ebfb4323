// The decoder and save commands: Base64 text into a held PNG picture, and
// that picture into a PNG file.

#include "MainFrm.h"

void TForm1::Button3Click() {}

void TForm1::Button4Click() {}
