// Kernel bodies shared by the baseline and AVX2/FMA builds. Included only by
// those two files, each inside its own namespace, so nothing here may include
// a library header (its inline functions would be compiled for one ISA and
// could be picked for the whole program).
// 8-wide generic vectors: the baseline build splits them into SSE pairs.

// The helpers below pass 32-byte vectors by value but are always inlined into
// file-local kernels, so no ABI boundary is crossed. GCC reports this at the
// end of the file, so the including file keeps the warning off (it holds
// nothing else).
#pragma GCC diagnostic ignored "-Wpsabi"

typedef float V8 __attribute__((vector_size(32)));

static inline __attribute__((always_inline)) V8 load8(const float* p) {
    V8 v;
    __builtin_memcpy(&v, p, sizeof(V8));
    return v;
}

static inline __attribute__((always_inline)) void store8(float* p, V8 v) {
    __builtin_memcpy(p, &v, sizeof(V8));
}

static inline __attribute__((always_inline)) V8 splat8(float x) {
    return V8{x, x, x, x, x, x, x, x};
}

// a*b + c, fused where the build has FMA.
static inline __attribute__((always_inline)) V8 mad(V8 a, V8 b, V8 c) {
#if defined(__FMA__)
    return __builtin_ia32_vfmaddps256(a, b, c);
#else
    return a * b + c;
#endif
}

// Fixed pairwise order so both builds reduce alike.
static inline __attribute__((always_inline)) float hsum8(V8 v) {
    const float a = (v[0] + v[4]) + (v[2] + v[6]);
    const float b = (v[1] + v[5]) + (v[3] + v[7]);
    return a + b;
}

template <bool Side, bool Strike, bool Bow, bool Inject>
static void pass1Kernel(const TankPass1Args& a, TankPass1Sums& out) {
    const V8 vMid = splat8(a.mid);
    const V8 vSide = splat8(a.side);
    const V8 vStrike = splat8(a.strikeLevel);
    const V8 vBow = splat8(a.bowForce);
    const V8 vH = splat8(a.h);
    const V8 vF = splat8(a.tensionCoeff);
    const V8 vG = splat8(a.injectionCoeff);
    // Local restrict copies: the stores cannot alias the argument record or
    // each other, so the pointers stay in registers.
    const float* __restrict qp = a.displacement;
    const float* __restrict vp = a.velocity;
    const float* __restrict cp = a.tensionWeight;
    const float* __restrict dp = a.invDiag;
    const float* __restrict wp = a.injection;
    const float* __restrict w2p = a.omegaSq;
    const float* __restrict midp = a.driveMid;
    const float* __restrict sidep = a.driveSide;
    const float* __restrict strikep = a.strikeShape;
    const float* __restrict bowp = a.bowShape;
    float* __restrict outp = a.predicted;
    const int32_t count = a.count;
    const int32_t bowCount = a.bowCount;
    V8 s1 = splat8(0.0f), s2 = s1, s3 = s1, s4 = s1;
    for (int32_t i = 0; i < count; i += 8) {
        const V8 q = load8(qp + i);
        const V8 v = load8(vp + i);
        const V8 c = load8(cp + i);
        const V8 d = load8(dp + i);
        V8 force = vMid * load8(midp + i);
        if constexpr (Side) force = mad(vSide, load8(sidep + i), force);
        if constexpr (Strike) force = mad(vStrike, load8(strikep + i), force);
        if constexpr (Bow) {
            if (i < bowCount) force = mad(vBow, load8(bowp + i), force);
        }
        const V8 cq = c * q;
        V8 acc = mad(load8(w2p + i), q, mad(vF, cq, -force));
        V8 w = splat8(0.0f);
        if constexpr (Inject) {
            w = load8(wp + i);
            acc = mad(vG, w, acc);
        }
        const V8 p = d * mad(-vH, acc, v);
        store8(outp + i, p);
        const V8 dcq = d * cq;
        s1 = mad(dcq, cq, s1);
        s3 = mad(p, cq, s3);
        if constexpr (Inject) {
            s2 = mad(w, dcq, s2);
            s4 = mad(w, p, s4);
        }
    }
    out.s1 = hsum8(s1);
    out.s2 = hsum8(s2);
    out.s3 = hsum8(s3);
    out.s4 = hsum8(s4);
}

template <bool Reanchor, bool Inject>
static void pass2Kernel(const TankPass2Args& a, TankPass2Sums& out) {
    const V8 vLambda = splat8(a.lambda);
    const V8 vNu = splat8(a.nu);
    const V8 vT = splat8(a.timeStep);
    const V8 two = splat8(2.0f);
    float* __restrict qp = a.displacement;
    float* __restrict vp = a.velocity;
    const float* __restrict pp = a.predicted;
    const float* __restrict dp = a.invDiag;
    const float* __restrict cp = a.tensionWeight;
    const float* __restrict wp = a.injection;
    const float* __restrict lp = a.pickupL;
    const float* __restrict rp = a.pickupR;
    const int32_t count = a.count;
    V8 l = splat8(0.0f), r = l, ec = l, ew = l;
    for (int32_t i = 0; i < count; i += 8) {
        V8 q = load8(qp + i);
        const V8 v = load8(vp + i);
        const V8 c = load8(cp + i);
        const V8 d = load8(dp + i);
        V8 corr = vLambda * (c * q);
        V8 w = splat8(0.0f);
        if constexpr (Inject) {
            w = load8(wp + i);
            corr = mad(vNu, w, corr);
        }
        const V8 u = mad(-d, corr, load8(pp + i));
        q = mad(vT, u, q);
        store8(qp + i, q);
        store8(vp + i, mad(two, u, -v));
        l = mad(u, load8(lp + i), l);
        r = mad(u, load8(rp + i), r);
        if constexpr (Reanchor) {
            ec = mad(c * q, q, ec);
            if constexpr (Inject) ew = mad(w, q, ew);
        }
    }
    out.left = hsum8(l);
    out.right = hsum8(r);
    out.ec = hsum8(ec);
    out.ew = hsum8(ew);
}

#define VURU_P1(S, K, B, I) &pass1Kernel<S, K, B, I>
constexpr TankModeKernels kBuiltTable = {
    {{{{VURU_P1(false, false, false, false), VURU_P1(false, false, false, true)},
       {VURU_P1(false, false, true, false), VURU_P1(false, false, true, true)}},
      {{VURU_P1(false, true, false, false), VURU_P1(false, true, false, true)},
       {VURU_P1(false, true, true, false), VURU_P1(false, true, true, true)}}},
     {{{VURU_P1(true, false, false, false), VURU_P1(true, false, false, true)},
       {VURU_P1(true, false, true, false), VURU_P1(true, false, true, true)}},
      {{VURU_P1(true, true, false, false), VURU_P1(true, true, false, true)},
       {VURU_P1(true, true, true, false), VURU_P1(true, true, true, true)}}}},
    {{&pass2Kernel<false, false>, &pass2Kernel<false, true>},
     {&pass2Kernel<true, false>, &pass2Kernel<true, true>}},
};
#undef VURU_P1
