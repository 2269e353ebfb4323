// The AVX-512 kernel with VBMI2's byte compression (see Base64Avx512Kernel.h).

#define PNGB64_KERNEL_FN __attribute__((target("avx512f,avx512bw,avx512vbmi,avx512vbmi2"))) inline
#define PNGB64_AVX512_VBMI2 1

#include "Base64Avx512Kernel.h"

namespace base64detail {

// Called only where the processor has F, BW, VBMI and VBMI2.
const Kernels* avx512Vbmi2Kernels() {
    return driver::kernelsOf<Avx512Kernel>();
}

} // namespace base64detail
