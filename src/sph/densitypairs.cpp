// The density sums over a run of neighbours: the terms of four neighbours
// computed at once, lane by lane with density_pair's operations (no fused
// multiply-add, no reassociation), then added to the sums one neighbour after
// another in their order.
#include "sph/densitypairs.h"

#include <immintrin.h>

#include "commons/kerne.h"
#include "commons/table.h"
#include "sph/sphphys.h"

namespace sph {
namespace {

__attribute__((target("avx2"))) void density_pairs_avx2(const double* m, const double* r2, int32_t n,
                                                        double h, double& s, double& d) {
  const double h2 = h * h, h3 = h2 * h, h4 = h3 * h;
  const __m256d vh = _mm256_set1_pd(h), vh2 = _mm256_set1_pd(h2), vh3 = _mm256_set1_pd(h3),
                vh4 = _mm256_set1_pd(h4);
  const __m256d ws2 = _mm256_set1_pd(kerne.wsupport * kerne.wsupport);
  const __m256d rdq = _mm256_set1_pd(table.rdq2tab), dq = _mm256_set1_pd(table.dq2tab);
  const __m256d three = _mm256_set1_pd(3.0), zero = _mm256_setzero_pd();
  const __m256d sign = _mm256_set1_pd(-0.0);
  const __m128i one = _mm_set1_epi32(1), last = _mm_set1_epi32(40000);
  const double* const wt = table.wtab.data();
  const double* const gwt = table.gwtab.data();
  double sv = s, dv = d;
  for (int32_t k0 = 0; k0 < n; k0 += 4) {
    const int32_t nl = n - k0 < 4 ? n - k0 : 4;
    __m256d vr2, vm;
    if (nl == 4) {
      vr2 = _mm256_loadu_pd(r2 + k0);
      vm = _mm256_loadu_pd(m + k0);
    } else {
      // The lanes past the run are outside every kernel.
      alignas(32) double a[4], b[4];
      for (int l = 0; l < 4; ++l) {
        a[l] = l < nl ? r2[k0 + l] : __builtin_inf();
        b[l] = l < nl ? m[k0 + l] : 0.0;
      }
      vr2 = _mm256_load_pd(a);
      vm = _mm256_load_pd(b);
    }
    const __m256d q2 = _mm256_div_pd(vr2, vh2);
    // Inside: q2 < wsupport^2 (false for a separation that is not a number).
    const __m256d in = _mm256_cmp_pd(q2, ws2, _CMP_LT_OQ);
    const int inside = _mm256_movemask_pd(in);
    if (!inside) continue;
    // The table look-up, formed only from lanes inside.
    const __m256d q2in = _mm256_blendv_pd(zero, q2, in);
    const __m128i i = _mm256_cvttpd_epi32(_mm256_mul_pd(q2in, rdq));
    const __m128i j = _mm_min_epi32(_mm_add_epi32(i, one), last);
    const __m256d fr = _mm256_mul_pd(_mm256_sub_pd(q2in, _mm256_mul_pd(_mm256_cvtepi32_pd(i), dq)), rdq);
    const __m256d all = _mm256_castsi256_pd(_mm256_set1_epi64x(-1));
    const __m256d wi = _mm256_mask_i32gather_pd(zero, wt, i, all, 8);
    const __m256d wj = _mm256_mask_i32gather_pd(zero, wt, j, all, 8);
    const __m256d gi = _mm256_mask_i32gather_pd(zero, gwt, i, all, 8);
    const __m256d gj = _mm256_mask_i32gather_pd(zero, gwt, j, all, 8);
    const __m256d w = _mm256_add_pd(wi, _mm256_mul_pd(fr, _mm256_sub_pd(wj, wi)));
    const __m256d gw = _mm256_add_pd(gi, _mm256_mul_pd(fr, _mm256_sub_pd(gj, gi)));
    const __m256d r = _mm256_sqrt_pd(vr2);
    // mj w / h^3 and (mj / h)(-r w' / (h^3 h) - 3 w / h^3).
    const __m256d ts = _mm256_div_pd(_mm256_mul_pd(vm, w), vh3);
    const __m256d nr = _mm256_xor_pd(r, sign);
    const __m256d td = _mm256_mul_pd(_mm256_div_pd(vm, vh),
                                     _mm256_sub_pd(_mm256_div_pd(_mm256_mul_pd(nr, gw), vh4),
                                                   _mm256_div_pd(_mm256_mul_pd(three, w), vh3)));
    alignas(32) double a[4], b[4];
    _mm256_store_pd(a, ts);
    _mm256_store_pd(b, td);
    for (int l = 0; l < nl; ++l)
      if (inside >> l & 1) {
        sv += a[l];
        dv += b[l];
      }
  }
  s = sv;
  d = dv;
}

}  // namespace

void density_pairs(const double* m, const double* r2, int32_t n, double h, double& s, double& d) {
  static const bool has_avx2 = __builtin_cpu_supports("avx2");
  if (has_avx2 && density_pairs_wide) {
    density_pairs_avx2(m, r2, n, h, s, d);
    return;
  }
  for (int32_t k = 0; k < n; ++k) density_pair(m[k], r2[k], h, s, d);
}

}  // namespace sph
