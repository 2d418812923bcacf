// The two per-mode passes 16 modes at a time (a whole block per vector; the
// 8-wide passes take its halves) and the chirp chain four sections at a time,
// for the AVX-512 build only. Per mode they do the operations of the 8-wide
// passes in the same order; each sum keeps one accumulator per half, as the
// paired 8-wide build does, and adds the halves before the fixed pairwise
// reduction.
// Included only by the AVX-512 kernel file, after the shared body.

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

struct DriveConsts16 {
    __m512 mid, side, strike, bow;
};

static inline __attribute__((always_inline)) DriveConsts16 driveConsts16(const TankDrive& d) {
    return DriveConsts16{_mm512_set1_ps(d.midH), _mm512_set1_ps(d.sideH), _mm512_set1_ps(d.strikeH),
                         _mm512_set1_ps(d.bowH)};
}

// keepInRegister() for the 16-wide vectors: one load of a value used twice.
static inline __attribute__((always_inline)) void keepInRegister16(__m512& v) { __asm__("" : "+v"(v)); }

struct Predicted16 {
    __m512 t, p, cq, dcq;
};

// predict() of the 8-wide body for two blocks at once.
template <bool Side, bool Strike, bool Bow>
static inline __attribute__((always_inline)) Predicted16 predict16(const TankDrive& dr, const DriveConsts16& k,
                                                                   const TankModeBlock& blk, int32_t i, __m512 q,
                                                                   __m512 v) {
    __m512 d = _mm512_load_ps(blk.invDiag);
    keepInRegister16(d);
    keepInRegister16(q);
    __m512 t = _mm512_fmadd_ps(k.mid, _mm512_load_ps(blk.driveMid), v);
    if constexpr (Side) t = _mm512_fmadd_ps(k.side, _mm512_load_ps(blk.driveSide), t);
    if constexpr (Strike) t = _mm512_fmadd_ps(k.strike, _mm512_loadu_ps(dr.strikeShape + i), t);
    if constexpr (Bow) {
        if (i < dr.bowCount) {
            // bowCount is a multiple of 8: the odd block may lie past it,
            // and its shape must then be neither read nor applied.
            const __mmask16 m = i + kTankKernelBlock <= dr.bowCount ? 0xFFFF : 0x00FF;
            t = _mm512_mask3_fmadd_ps(k.bow, _mm512_maskz_loadu_ps(m, dr.bowShape + i), t, m);
        }
    }
    t = _mm512_fnmadd_ps(_mm512_load_ps(blk.stiffness), q, t);
    const __m512 cq = _mm512_mul_ps(_mm512_load_ps(blk.tension), q);
    return Predicted16{t, _mm512_mul_ps(d, t), cq, _mm512_mul_ps(d, cq)};
}

template <bool Side, bool Strike, bool Bow, bool Inject>
static inline __attribute__((always_inline)) void pass1Band16(const TankPass1Args& a, const DriveConsts16& k,
                                                              int32_t band, BandSums& out) {
    Acc16 s = zeroAcc16();
    const int32_t i0 = band * kTankKernelModesPerBand;
    const TankModeBlock* bp = a.blocks + i0 / kTankKernelBlock;
    for (int32_t i = i0; i < i0 + kTankKernelModesPerBand; i += kTankKernelBlock, ++bp) {
        const TankModeBlock& blk = *bp;
        const Predicted16 r = predict16<Side, Strike, Bow>(a.drive, k, blk, i, _mm512_loadu_ps(a.displacement + i),
                                                           _mm512_loadu_ps(a.velocity + i));
        _mm512_storeu_ps(a.predicted + i, r.p);
        _mm512_storeu_ps(a.tensionDisp + i, r.dcq);
        s.a = _mm512_fmadd_ps(r.dcq, r.cq, s.a);
        s.c = _mm512_fmadd_ps(r.p, r.cq, s.c);
        if constexpr (Inject) {
            __m512 dw = _mm512_load_ps(blk.injectionD);
            keepInRegister16(dw);
            s.b = _mm512_fmadd_ps(dw, r.cq, s.b);
            s.d = _mm512_fmadd_ps(dw, r.t, s.d);
        }
    }
    out = BandSums{hsum16(s.a), hsum16(s.b), hsum16(s.c), hsum16(s.d)};
}

template <bool Side, bool Strike, bool Bow>
static void pass1Kernel16(const TankPass1Args& args, TankPass1Sums& out) {
    const TankPass1Args a = args;
    const DriveConsts16 k = driveConsts16(a.drive);
    BandSums r[kTankKernelBands];
    if (a.firstBand == 0 && a.bandCount == kTankKernelBands) {
        pass1Band16<Side, Strike, Bow, false>(a, k, 0, r[0]);
        pass1Band16<Side, Strike, false, true>(a, k, 1, r[1]);
        pass1Band16<Side, Strike, false, true>(a, k, 2, r[2]);
        pass1Band16<Side, Strike, false, true>(a, k, 3, r[3]);
        storeSums(r, out.s1, out.s2, out.s3, out.s4);
        return;
    }
    const int32_t last = a.firstBand + a.bandCount;
    for (int32_t b = a.firstBand; b < last; ++b) {
        if (b == 0) {
            pass1Band16<Side, Strike, Bow, false>(a, k, 0, r[0]);
        } else {
            pass1Band16<Side, Strike, false, true>(a, k, b, r[b]);
        }
        out.s1[b] = r[b].a;
        out.s2[b] = r[b].b;
        out.s3[b] = r[b].c;
        out.s4[b] = r[b].d;
    }
}

template <bool Reanchor, bool Inject>
static inline __attribute__((always_inline)) void pass2Band16(const TankPass2Args& a, int32_t band,
                                                              BandSums& out) {
    const __m512 negLambda = _mm512_set1_ps(-a.lambdaH[band]);
    const __m512 negNu = _mm512_set1_ps(-a.nuH[band]);
    const __m512 t = _mm512_set1_ps(a.timeStep);
    const __m512 two = _mm512_set1_ps(2.0f);
    Acc16 s = zeroAcc16();
    const int32_t i0 = band * kTankKernelModesPerBand;
    for (int32_t i = i0 + kTankKernelModesPerBand - kTankKernelBlock; i >= i0; i -= kTankKernelBlock) {
        const TankModeBlock& blk = a.blocks[i / kTankKernelBlock];
        __m512 q = _mm512_loadu_ps(a.displacement + i);
        const __m512 v = _mm512_loadu_ps(a.velocity + i);
        __m512 u = _mm512_fmadd_ps(negLambda, _mm512_loadu_ps(a.tensionDisp + i), _mm512_loadu_ps(a.predicted + i));
        if constexpr (Inject) u = _mm512_fmadd_ps(negNu, _mm512_load_ps(blk.injectionD), u);
        q = _mm512_fmadd_ps(t, u, q);
        _mm512_storeu_ps(a.displacement + i, q);
        _mm512_storeu_ps(a.velocity + i, _mm512_fmsub_ps(two, u, v));
        s.a = _mm512_fmadd_ps(u, _mm512_load_ps(blk.pickupL), s.a);
        s.b = _mm512_fmadd_ps(u, _mm512_load_ps(blk.pickupR), s.b);
        if constexpr (Reanchor) {
            s.c = _mm512_fmadd_ps(_mm512_mul_ps(_mm512_load_ps(blk.tension), q), q, s.c);
            if constexpr (Inject) s.d = _mm512_fmadd_ps(_mm512_loadu_ps(a.injection + i), q, s.d);
        }
    }
    out = BandSums{hsum16(s.a), hsum16(s.b), hsum16(s.c), hsum16(s.d)};
}

template <bool Reanchor>
static void pass2Kernel16(const TankPass2Args& args, TankPass2Sums& out) {
    const TankPass2Args a = args;
    BandSums r[kTankKernelBands];
    pass2Band16<Reanchor, true>(a, 3, r[3]);
    pass2Band16<Reanchor, true>(a, 2, r[2]);
    pass2Band16<Reanchor, true>(a, 1, r[1]);
    pass2Band16<Reanchor, false>(a, 0, r[0]);
    storeSums(r, out.left, out.right, out.ec, out.ew);
}

// The chirp chain a group of four sections per vector: the per-section and
// per-lane operations of the 8-wide form, in the same order; the sections'
// inputs (the group's input, then the first three outputs) are the outputs
// shifted by one section. The group's states load as one vector whose upper
// three quarters the running sums replace: building it from quarters cost as
// many shuffles and register copies as the group has arithmetic.
static void chirpKernel16(const TankChirpArgs& args, float lanes[4]) {
    constexpr int kSections = 80;
    // The stores never alias the arguments; a local copy keeps the pointers in registers.
    const TankChirpArgs a = args;
    __m128 x = _mm_loadu_ps(lanes);
#pragma GCC unroll 4
    for (int k = 0; k < kSections; k += 4) {
        const float* c1 = a.c1 + 4 * k;
        const float* c2 = a.c2 + 4 * k;
        float* s1 = a.s1 + 4 * k;
        float* s2 = a.s2 + 4 * k;
        const float* g = a.group + 4 * k;
        typedef float V16 __attribute__((vector_size(64)));
        const __m512 s1v = _mm512_loadu_ps(s1);
        const V16 s1x = (V16)s1v;
        const __m128 s1a = (__m128)__builtin_shufflevector(s1x, s1x, 0, 1, 2, 3);
        const __m128 a1 = _mm_fmadd_ps(_mm_loadu_ps(c1 + 4), s1a, _mm_loadu_ps(s1 + 4));
        const __m128 a2 = _mm_fmadd_ps(_mm_loadu_ps(c1 + 8), a1, _mm_loadu_ps(s1 + 8));
        const __m128 a3 = _mm_fmadd_ps(_mm_loadu_ps(c1 + 12), a2, _mm_loadu_ps(s1 + 12));
        const __m512 acc = _mm512_insertf32x4(_mm512_insertf32x4(_mm512_insertf32x4(s1v, a1, 1), a2, 2), a3, 3);
        // The lanes' input in every quarter. The broadcast intrinsic starts
        // from an undefined vector that GCC 12 reports, and the vector form
        // goes through memory.
        __m512 xx;
        __asm__("vshuff32x4 $0, %g1, %g1, %0" : "=v"(xx) : "v"(x));
        const __m512 y = _mm512_fmadd_ps(_mm512_loadu_ps(g), xx, acc);
        // The last quarter of xx, then the first three of y.
#if defined(__clang__)
        const __m512 in = _mm512_castsi512_ps(_mm512_alignr_epi32(_mm512_castps_si512(y), _mm512_castps_si512(xx), 12));
#else
        // GCC 12's intrinsic passes through an undefined vector it then reports.
        typedef int I16 __attribute__((vector_size(64)));
        const __m512 in = (__m512)__builtin_ia32_alignd512_mask((I16)y, (I16)xx, 12, (I16)y, (__mmask16)-1);
#endif
        _mm512_storeu_ps(s1, _mm512_fmadd_ps(_mm512_loadu_ps(c2), _mm512_sub_ps(in, y), _mm512_loadu_ps(s2)));
        _mm512_storeu_ps(s2, _mm512_fnmadd_ps(_mm512_loadu_ps(c1), y, in));
        // The chain's next input on its own, without waiting for the shuffles.
        x = _mm_fmadd_ps(_mm_loadu_ps(g + 12), x, a3);
    }
    _mm_storeu_ps(lanes, x);
}

#define VURU_P1(S, K, B) &pass1Kernel16<S, K, B>
constexpr TankModeKernels kWide16Table = {
    {{{VURU_P1(false, false, false), VURU_P1(false, false, true)},
      {VURU_P1(false, true, false), VURU_P1(false, true, true)}},
     {{VURU_P1(true, false, false), VURU_P1(true, false, true)},
      {VURU_P1(true, true, false), VURU_P1(true, true, true)}}},
    {&pass2Kernel16<false>, &pass2Kernel16<true>},
    &chirpKernel16,
    &auxKernel,
    &symmetricSolveKernel,
};
#undef VURU_P1
