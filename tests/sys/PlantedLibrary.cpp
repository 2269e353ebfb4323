// A library that does nothing: the stand-in for one an attacker leaves in
// the folder a program is started from (SysWindowsTest.cpp).

extern "C" __declspec(dllexport) int pngb64PlantedLibrary() {
    return 1;
}
