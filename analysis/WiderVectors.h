#pragma once
// The passes over every sample and every bin, in versions for processors with AVX-512 and AVX2
// beside the baseline one, chosen when the program loads: the same IEEE operations in wider
// registers (no fused multiply-add, analysis/CMakeLists.txt), so the same bits on every
// processor. Not under ThreadSanitizer: the clones' resolvers run at load, before its runtime
// is up.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && !defined(__SANITIZE_THREAD__)
#define NULBASE_WIDER_VECTORS __attribute__((target_clones("avx512f", "avx2", "default")))
#else
#define NULBASE_WIDER_VECTORS
#endif
