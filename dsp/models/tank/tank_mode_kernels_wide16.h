// The two per-mode passes 16 modes at a time (two blocks of 8 per vector, the
// even block in the low half), for the AVX-512 build only. Per mode they do
// the operations of the 8-wide passes in the same order; each sum keeps one
// accumulator per half, as the paired 8-wide build does, and adds the halves
// before the fixed pairwise reduction.
// Included only by the AVX-512 kernel file, after the shared body.

static inline __attribute__((always_inline)) __m512 loadPair(const float* even, const float* odd) {
    return __builtin_shufflevector(load8(even), load8(odd), 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
}

static inline __attribute__((always_inline)) float hsum16(__m512 v) {
    typedef float V16 __attribute__((vector_size(64)));
    const V16 x = (V16)v;
    const V8 lo = __builtin_shufflevector(x, x, 0, 1, 2, 3, 4, 5, 6, 7);
    const V8 hi = __builtin_shufflevector(x, x, 8, 9, 10, 11, 12, 13, 14, 15);
    return hsum8(lo + hi);
}

struct Acc16 {
    __m512 a, b, c, d;
};

static inline __attribute__((always_inline)) Acc16 zeroAcc16() {
    const __m512 z = _mm512_setzero_ps();
    return Acc16{z, z, z, z};
}

template <bool Side, bool Strike, bool Bow, bool Inject>
static inline __attribute__((always_inline)) void pass1Band16(const TankPass1Args& a, int32_t band,
                                                              TankPass1Sums& out) {
    const __m512 mid = _mm512_set1_ps(a.midH);
    const __m512 side = _mm512_set1_ps(a.sideH);
    const __m512 strike = _mm512_set1_ps(a.strikeH);
    const __m512 bow = _mm512_set1_ps(a.bowH);
    Acc16 s = zeroAcc16();
    const int32_t i0 = band * kTankKernelModesPerBand;
    const TankPass1Block* blk = a.blocks + i0 / kTankKernelBlock;
    for (int32_t i = i0; i < i0 + kTankKernelModesPerBand; i += 2 * kTankKernelBlock, blk += 2) {
        const __m512 q = _mm512_loadu_ps(a.displacement + i);
        const __m512 d = loadPair(blk[0].invDiag, blk[1].invDiag);
        __m512 t = _mm512_fmadd_ps(mid, loadPair(blk[0].driveMid, blk[1].driveMid), _mm512_loadu_ps(a.velocity + i));
        if constexpr (Side) t = _mm512_fmadd_ps(side, loadPair(blk[0].driveSide, blk[1].driveSide), t);
        if constexpr (Strike) t = _mm512_fmadd_ps(strike, _mm512_loadu_ps(a.strikeShape + i), t);
        if constexpr (Bow) {
            if (i < a.bowCount) {
                // bowCount is a multiple of 8: the odd block may lie past it,
                // and its shape must then be neither read nor applied.
                const __mmask16 m = i + 2 * kTankKernelBlock <= a.bowCount ? 0xFFFF : 0x00FF;
                t = _mm512_mask3_fmadd_ps(bow, _mm512_maskz_loadu_ps(m, a.bowShape + i), t, m);
            }
        }
        t = _mm512_fnmadd_ps(loadPair(blk[0].stiffness, blk[1].stiffness), q, t);
        const __m512 cq = _mm512_mul_ps(loadPair(blk[0].tension, blk[1].tension), q);
        const __m512 p = _mm512_mul_ps(d, t);
        _mm512_storeu_ps(a.predicted + i, p);
        const __m512 dcq = _mm512_mul_ps(d, cq);
        _mm512_storeu_ps(a.tensionDisp + i, dcq);
        s.a = _mm512_fmadd_ps(dcq, cq, s.a);
        s.c = _mm512_fmadd_ps(p, cq, s.c);
        if constexpr (Inject) {
            const __m512 w = loadPair(blk[0].injection, blk[1].injection);
            s.b = _mm512_fmadd_ps(w, dcq, s.b);
            s.d = _mm512_fmadd_ps(w, p, s.d);
        }
    }
    out.s1[band] = hsum16(s.a);
    out.s2[band] = hsum16(s.b);
    out.s3[band] = hsum16(s.c);
    out.s4[band] = hsum16(s.d);
}

template <bool Side, bool Strike, bool Bow>
static void pass1Kernel16(const TankPass1Args& args, TankPass1Sums& out) {
    const TankPass1Args a = args;
    const int32_t last = a.firstBand + a.bandCount;
    for (int32_t b = a.firstBand; b < last; ++b) {
        if (b == 0) {
            pass1Band16<Side, Strike, Bow, false>(a, 0, out);
        } else {
            pass1Band16<Side, Strike, false, true>(a, b, out);
        }
    }
}

template <bool Reanchor, bool Inject>
static inline __attribute__((always_inline)) void pass2Band16(const TankPass2Args& a, int32_t band,
                                                              TankPass2Sums& out) {
    const __m512 negLambda = _mm512_set1_ps(-a.lambdaH[band]);
    const __m512 negNu = _mm512_set1_ps(-a.nuH[band]);
    const __m512 t = _mm512_set1_ps(a.timeStep);
    Acc16 s = zeroAcc16();
    const int32_t i0 = band * kTankKernelModesPerBand;
    const TankPass2Block* blk = a.blocks + i0 / kTankKernelBlock;
    const TankPass1Block* b1 = a.pass1Blocks + i0 / kTankKernelBlock;
    for (int32_t i = i0; i < i0 + kTankKernelModesPerBand; i += 2 * kTankKernelBlock, blk += 2, b1 += 2) {
        __m512 q = _mm512_loadu_ps(a.displacement + i);
        const __m512 v = _mm512_loadu_ps(a.velocity + i);
        __m512 u = _mm512_fmadd_ps(negLambda, _mm512_loadu_ps(a.tensionDisp + i), _mm512_loadu_ps(a.predicted + i));
        if constexpr (Inject) u = _mm512_fmadd_ps(negNu, loadPair(blk[0].injectionD, blk[1].injectionD), u);
        q = _mm512_fmadd_ps(t, u, q);
        _mm512_storeu_ps(a.displacement + i, q);
        _mm512_storeu_ps(a.velocity + i, _mm512_sub_ps(_mm512_add_ps(u, u), v));
        s.a = _mm512_fmadd_ps(u, loadPair(blk[0].pickupL, blk[1].pickupL), s.a);
        s.b = _mm512_fmadd_ps(u, loadPair(blk[0].pickupR, blk[1].pickupR), s.b);
        if constexpr (Reanchor) {
            s.c = _mm512_fmadd_ps(_mm512_mul_ps(loadPair(b1[0].tension, b1[1].tension), q), q, s.c);
            if constexpr (Inject) s.d = _mm512_fmadd_ps(loadPair(b1[0].injection, b1[1].injection), q, s.d);
        }
    }
    out.left[band] = hsum16(s.a);
    out.right[band] = hsum16(s.b);
    out.ec[band] = hsum16(s.c);
    out.ew[band] = hsum16(s.d);
}

template <bool Reanchor>
static void pass2Kernel16(const TankPass2Args& args, TankPass2Sums& out) {
    const TankPass2Args a = args;
    pass2Band16<Reanchor, false>(a, 0, out);
    for (int32_t b = 1; b < kTankKernelBands; ++b) pass2Band16<Reanchor, true>(a, b, out);
}

#define VURU_P1(S, K, B) &pass1Kernel16<S, K, B>
constexpr TankModeKernels kWide16Table = {
    {{{VURU_P1(false, false, false), VURU_P1(false, false, true)},
      {VURU_P1(false, true, false), VURU_P1(false, true, true)}},
     {{VURU_P1(true, false, false), VURU_P1(true, false, true)},
      {VURU_P1(true, true, false), VURU_P1(true, true, true)}}},
    {&pass2Kernel16<false>, &pass2Kernel16<true>},
    &chirpKernel,
    &auxKernel,
    &symmetricSolveKernel,
};
#undef VURU_P1
