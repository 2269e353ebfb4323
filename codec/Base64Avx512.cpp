// The AVX-512 kernel without VBMI2 (see Base64Avx512Kernel.h), and the choice
// between the two AVX-512 kernels.

#define PNGB64_KERNEL_FN __attribute__((target("avx512f,avx512bw,avx512vbmi"))) inline
#define PNGB64_AVX512_VBMI2 0

#include "Base64Avx512Kernel.h"

namespace base64detail {

const Kernels* avx512Kernels() {
    if (!__builtin_cpu_supports("avx512f") || !__builtin_cpu_supports("avx512bw") ||
        !__builtin_cpu_supports("avx512vbmi"))
        return nullptr;
    if (__builtin_cpu_supports("avx512vbmi2"))
        return avx512Vbmi2Kernels();
    return driver::kernelsOf<Avx512Kernel>();
}

} // namespace base64detail
