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

struct Acc4 {
    V8 a, b, c, d;
};

static inline __attribute__((always_inline)) Acc4 zeroAcc() {
    const V8 z = splat8(0.0f);
    return Acc4{z, z, z, z};
}

struct Pass1Consts {
    V8 mid, side, strike, bow, h, f, g;
};

template <bool Side, bool Strike, bool Bow, bool Inject>
static inline __attribute__((always_inline)) void pass1Block(const TankPass1Args& a, const Pass1Consts& k,
                                                             int32_t i, Acc4& s) {
    const V8 q = load8(a.displacement + i);
    const V8 v = load8(a.velocity + i);
    const V8 c = load8(a.tensionWeight + i);
    const V8 d = load8(a.invDiag + i);
    V8 force = k.mid * load8(a.driveMid + i);
    if constexpr (Side) force = mad(k.side, load8(a.driveSide + i), force);
    if constexpr (Strike) force = mad(k.strike, load8(a.strikeShape + i), force);
    if constexpr (Bow) {
        if (i < a.bowCount) force = mad(k.bow, load8(a.bowShape + i), force);
    }
    const V8 cq = c * q;
    V8 acc = mad(load8(a.omegaSq + i), q, mad(k.f, cq, -force));
    V8 w = splat8(0.0f);
    if constexpr (Inject) {
        w = load8(a.injection + i);
        acc = mad(k.g, w, acc);
    }
    const V8 p = d * mad(-k.h, acc, v);
    store8(a.predicted + i, p);
    const V8 dcq = d * cq;
    s.a = mad(dcq, cq, s.a);
    s.c = mad(p, cq, s.c);
    if constexpr (Inject) {
        s.b = mad(w, dcq, s.b);
        s.d = mad(w, p, s.d);
    }
}

// With 16 wide registers, two blocks per step with separate accumulators, so
// the sums do not wait on each other; the SSE build has too few registers for
// that and takes one block per step. Counts are multiples of 16.
#if defined(__AVX__)
#define VURU_TANK_PAIRED 1
#else
#define VURU_TANK_PAIRED 0
#endif
template <bool Side, bool Strike, bool Bow, bool Inject>
static void pass1Kernel(const TankPass1Args& args, TankPass1Sums& out) {
    // The stores never alias the inputs; a local copy keeps the pointers in registers.
    const TankPass1Args a = args;
    const Pass1Consts k{splat8(a.mid), splat8(a.side), splat8(a.strikeLevel), splat8(a.bowForce),
                        splat8(a.h),   splat8(a.tensionCoeff), splat8(a.injectionCoeff)};
    Acc4 s0 = zeroAcc();
    Acc4 s1 = zeroAcc();
    for (int32_t i = 0; i < a.count; i += 16) {
        pass1Block<Side, Strike, Bow, Inject>(a, k, i, s0);
        pass1Block<Side, Strike, Bow, Inject>(a, k, i + 8, VURU_TANK_PAIRED ? s1 : s0);
    }
    out.s1 = hsum8(s0.a + s1.a);
    out.s2 = hsum8(s0.b + s1.b);
    out.s3 = hsum8(s0.c + s1.c);
    out.s4 = hsum8(s0.d + s1.d);
}

template <bool Reanchor, bool Inject>
static inline __attribute__((always_inline)) void pass2Block(const TankPass2Args& a, V8 lambda, V8 nu, V8 t,
                                                             int32_t i, Acc4& s) {
    V8 q = load8(a.displacement + i);
    const V8 v = load8(a.velocity + i);
    const V8 c = load8(a.tensionWeight + i);
    const V8 d = load8(a.invDiag + i);
    V8 corr = lambda * (c * q);
    V8 w = splat8(0.0f);
    if constexpr (Inject) {
        w = load8(a.injection + i);
        corr = mad(nu, w, corr);
    }
    const V8 u = mad(-d, corr, load8(a.predicted + i));
    q = mad(t, u, q);
    store8(a.displacement + i, q);
    store8(a.velocity + i, u + u - v);
    s.a = mad(u, load8(a.pickupL + i), s.a);
    s.b = mad(u, load8(a.pickupR + i), s.b);
    if constexpr (Reanchor) {
        s.c = mad(c * q, q, s.c);
        if constexpr (Inject) s.d = mad(w, q, s.d);
    }
}

template <bool Reanchor, bool Inject>
static void pass2Kernel(const TankPass2Args& args, TankPass2Sums& out) {
    const TankPass2Args a = args;
    const V8 lambda = splat8(a.lambda);
    const V8 nu = splat8(a.nu);
    const V8 t = splat8(a.timeStep);
    Acc4 s0 = zeroAcc();
    Acc4 s1 = zeroAcc();
    for (int32_t i = 0; i < a.count; i += 16) {
        pass2Block<Reanchor, Inject>(a, lambda, nu, t, i, s0);
        pass2Block<Reanchor, Inject>(a, lambda, nu, t, i + 8, VURU_TANK_PAIRED ? s1 : s0);
    }
    out.left = hsum8(s0.a + s1.a);
    out.right = hsum8(s0.b + s1.b);
    out.ec = hsum8(s0.c + s1.c);
    out.ew = hsum8(s0.d + s1.d);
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
