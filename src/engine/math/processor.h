#pragma once
// What the processor the engine runs on offers beyond x86-64's SSE2, asked
// once by each path that has vector lanes for it. Only for x86-64 builds.

// AVX2: eight 32-bit lanes.
inline bool ProcessorHasAvx2() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2");
}

// AVX2 with fused multiply-add and BMI2's bit deposit and extract.
inline bool ProcessorHasAvx2FmaBmi2() {
  return ProcessorHasAvx2() && __builtin_cpu_supports("fma") && __builtin_cpu_supports("bmi2");
}

// AVX-512's foundation with byte and word lanes and 128/256-bit forms: the
// masked byte stores.
inline bool ProcessorHasAvx512Bw() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
         __builtin_cpu_supports("avx512vl");
}
