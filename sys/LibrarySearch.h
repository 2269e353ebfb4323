#pragma once

// Where the program's process looks for libraries loaded by name.

// From here on, a library loaded by name (by our code or by a system
// library on our behalf) comes from the system's own folder only: never
// from the current folder, the program's folder or PATH, where anyone who
// can write a file could plant one. Call first thing in main. On Windows
// the process keeps the setting for its lifetime; false when the system
// refused it. Elsewhere the programs carry no search path of their own and
// this does nothing (true).
bool useSystemLibraryFolderOnly();
