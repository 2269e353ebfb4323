#pragma once

// The AVX-512 kernel's steps written out with plain arrays, instruction by
// instruction, over the kernel's own tables, and run through the shared
// driver. The driver's 64-character steps and the tables are then tested on
// every processor; only the choice of intrinsics is left to the processors
// that have AVX-512.

#include "Base64Kernels.h"

// With VBMI2's byte compression, or with the 16-byte compression the kernel
// uses without it.
const base64detail::Kernels* emulatedAvx512Kernels(bool vbmi2);
