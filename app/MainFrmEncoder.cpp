// The encoder command: a picture file into one line of Base64 text.

#include "MainFrm.h"

void TForm1::Button2Click() {}
