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
    V8 mid, side, strike, bow, f, g;
};

template <bool Side, bool Strike, bool Bow, bool Inject>
static inline __attribute__((always_inline)) void pass1Block(const TankPass1Args& a, const Pass1Consts& k,
                                                             const TankPass1Block& blk, int32_t i, Acc4& s,
                                                             V8& s4) {
    const V8 q = load8(a.displacement + i);
    const V8 d = load8(blk.invDiag);
    // p = D*(v - h*(w^2 q + f c q + g w - F)), h folded into the stiffness
    // and the per-band constants.
    V8 force = k.mid * load8(blk.driveMid);
    if constexpr (Side) force = mad(k.side, load8(blk.driveSide), force);
    if constexpr (Strike) force = mad(k.strike, load8(a.strikeShape + i), force);
    if constexpr (Bow) {
        if (i < a.bowCount) force = mad(k.bow, load8(a.bowShape + i), force);
    }
    const V8 cq = load8(blk.tension) * q;
    V8 acc = mad(load8(blk.stiffness), q, mad(k.f, cq, -force));
    V8 w = splat8(0.0f);
    if constexpr (Inject) {
        w = load8(blk.injection);
        acc = mad(k.g, w, acc);
    }
    const V8 p = d * (load8(a.velocity + i) - acc);
    store8(a.predicted + i, p);
    const V8 dcq = d * cq;
    store8(a.tensionDisp + i, dcq);
    s.a = mad(dcq, cq, s.a);
    s.c = mad(p, cq, s.c);
    if constexpr (Inject) {
        s.b = mad(w, dcq, s.b);
        s4 = mad(w, p, s4);
    }
}

// With 16 wide registers, two blocks per step with separate accumulators, so
// the sums do not wait on each other; the SSE build has too few registers for
// that and takes one block per step.
#if defined(__AVX__)
#define VURU_TANK_PAIRED 1
#else
#define VURU_TANK_PAIRED 0
#endif

template <bool Side, bool Strike, bool Bow, bool Inject>
static inline __attribute__((always_inline)) void pass1Band(const TankPass1Args& a, const Pass1Consts& k,
                                                            int32_t band, TankPass1Sums& out) {
    Acc4 s0 = zeroAcc();
    Acc4 s1 = zeroAcc();
    const int32_t i0 = band * kTankKernelModesPerBand;
    const TankPass1Block* blk = a.blocks + i0 / kTankKernelBlock;
    for (int32_t i = i0; i < i0 + kTankKernelModesPerBand; i += 2 * kTankKernelBlock, blk += 2) {
        // One S4 accumulator for both blocks: a separate one would not fit the
        // registers, and its spill would put a store on the sum's chain.
        pass1Block<Side, Strike, Bow, Inject>(a, k, blk[0], i, s0, s0.d);
        pass1Block<Side, Strike, Bow, Inject>(a, k, blk[1], i + kTankKernelBlock, VURU_TANK_PAIRED ? s1 : s0, s0.d);
    }
    out.s1[band] = hsum8(s0.a + s1.a);
    out.s2[band] = hsum8(s0.b + s1.b);
    out.s3[band] = hsum8(s0.c + s1.c);
    out.s4[band] = hsum8(s0.d + s1.d);
}

template <bool Side, bool Strike, bool Bow>
static void pass1Kernel(const TankPass1Args& args, TankPass1Sums& out) {
    // The stores never alias the inputs; a local copy keeps the pointers in registers.
    const TankPass1Args a = args;
    const int32_t last = a.firstBand + a.bandCount;
    for (int32_t b = a.firstBand; b < last; ++b) {
        const Pass1Consts k{splat8(a.midH),        splat8(a.sideH),         splat8(a.strikeH),
                            splat8(a.bowH),        splat8(a.tensionH[b]),   splat8(a.injectionH[b])};
        if (b == 0) {
            pass1Band<Side, Strike, Bow, false>(a, k, 0, out);
        } else {
            pass1Band<Side, Strike, false, true>(a, k, b, out);
        }
    }
}

template <bool Reanchor, bool Inject>
static inline __attribute__((always_inline)) void pass2Block(const TankPass2Args& a, V8 lambda, V8 nu, V8 t,
                                                             const TankPass2Block& blk, const TankPass1Block& b1,
                                                             int32_t i, Acc4& s) {
    V8 q = load8(a.displacement + i);
    const V8 v = load8(a.velocity + i);
    V8 u = mad(-lambda, load8(a.tensionDisp + i), load8(a.predicted + i));
    if constexpr (Inject) u = mad(-nu, load8(blk.injectionD), u);
    q = mad(t, u, q);
    store8(a.displacement + i, q);
    store8(a.velocity + i, u + u - v);
    s.a = mad(u, load8(blk.pickupL), s.a);
    s.b = mad(u, load8(blk.pickupR), s.b);
    if constexpr (Reanchor) {
        s.c = mad(load8(b1.tension) * q, q, s.c);
        if constexpr (Inject) s.d = mad(load8(b1.injection), q, s.d);
    }
}

template <bool Reanchor, bool Inject>
static inline __attribute__((always_inline)) void pass2Band(const TankPass2Args& a, int32_t band,
                                                            TankPass2Sums& out) {
    const V8 lambda = splat8(a.lambdaH[band]);
    const V8 nu = splat8(a.nuH[band]);
    const V8 t = splat8(a.timeStep);
    Acc4 s0 = zeroAcc();
    Acc4 s1 = zeroAcc();
    const int32_t i0 = band * kTankKernelModesPerBand;
    const TankPass2Block* blk = a.blocks + i0 / kTankKernelBlock;
    const TankPass1Block* b1 = a.pass1Blocks + i0 / kTankKernelBlock;
    for (int32_t i = i0; i < i0 + kTankKernelModesPerBand; i += 2 * kTankKernelBlock, blk += 2, b1 += 2) {
        pass2Block<Reanchor, Inject>(a, lambda, nu, t, blk[0], b1[0], i, s0);
        pass2Block<Reanchor, Inject>(a, lambda, nu, t, blk[1], b1[1], i + kTankKernelBlock, VURU_TANK_PAIRED ? s1 : s0);
    }
    out.left[band] = hsum8(s0.a + s1.a);
    out.right[band] = hsum8(s0.b + s1.b);
    out.ec[band] = hsum8(s0.c + s1.c);
    out.ew[band] = hsum8(s0.d + s1.d);
}

template <bool Reanchor>
static void pass2Kernel(const TankPass2Args& args, TankPass2Sums& out) {
    const TankPass2Args a = args;
    pass2Band<Reanchor, false>(a, 0, out);
    for (int32_t b = 1; b < kTankKernelBands; ++b) pass2Band<Reanchor, true>(a, b, out);
}

typedef float V4 __attribute__((vector_size(16)));

static inline __attribute__((always_inline)) V4 load4(const float* p) {
    V4 v;
    __builtin_memcpy(&v, p, sizeof(V4));
    return v;
}

static inline __attribute__((always_inline)) void store4(float* p, V4 v) { __builtin_memcpy(p, &v, sizeof(V4)); }

static inline __attribute__((always_inline)) V4 mad4(V4 a, V4 b, V4 c) {
#if defined(__FMA__)
    return __builtin_ia32_vfmaddps(a, b, c);
#else
    return a * b + c;
#endif
}

// Per section: y = s1 + c1*x; s1 = s2 + c2*(x - y); s2 = x - c1*y. Four
// sections at a time: their outputs are formed from the group's input
// directly (y_m = A_m + c1_m...c1_0 * x with A_m from the states alone), so
// only one multiply-add per group waits on the group before.
static void chirpKernel(const TankChirpArgs& a, float lanes[4]) {
    constexpr int kSections = 80;
    V4 x = load4(lanes);
    for (int k = 0; k < kSections; k += 4) {
        const float* c1 = a.c1 + 4 * k;
        const float* c2 = a.c2 + 4 * k;
        float* s1 = a.s1 + 4 * k;
        float* s2 = a.s2 + 4 * k;
        const float* g = a.group + 3 * k;  // 12 floats per group of 4 sections
        const V4 c1a = load4(c1), c1b = load4(c1 + 4), c1c = load4(c1 + 8), c1d = load4(c1 + 12);
        const V4 s1a = load4(s1), s1b = load4(s1 + 4), s1c = load4(s1 + 8), s1d = load4(s1 + 12);
        const V4 a1 = mad4(c1b, s1a, s1b);
        const V4 a2 = mad4(c1c, a1, s1c);
        const V4 a3 = mad4(c1d, a2, s1d);
        const V4 y0 = mad4(c1a, x, s1a);
        const V4 y1 = mad4(load4(g), x, a1);
        const V4 y2 = mad4(load4(g + 4), x, a2);
        const V4 y3 = mad4(load4(g + 8), x, a3);
        store4(s1, mad4(load4(c2), x - y0, load4(s2)));
        store4(s2, x - c1a * y0);
        store4(s1 + 4, mad4(load4(c2 + 4), y0 - y1, load4(s2 + 4)));
        store4(s2 + 4, y0 - c1b * y1);
        store4(s1 + 8, mad4(load4(c2 + 8), y1 - y2, load4(s2 + 8)));
        store4(s2 + 8, y1 - c1c * y2);
        store4(s1 + 12, mad4(load4(c2 + 12), y2 - y3, load4(s2 + 12)));
        store4(s2 + 12, y2 - c1d * y3);
        x = y3;
    }
    store4(lanes, x);
}

#define VURU_P1(S, K, B) &pass1Kernel<S, K, B>
constexpr TankModeKernels kBuiltTable = {
    {{{VURU_P1(false, false, false), VURU_P1(false, false, true)},
      {VURU_P1(false, true, false), VURU_P1(false, true, true)}},
     {{VURU_P1(true, false, false), VURU_P1(true, false, true)},
      {VURU_P1(true, true, false), VURU_P1(true, true, true)}}},
    {&pass2Kernel<false>, &pass2Kernel<true>},
    &chirpKernel,
};
#undef VURU_P1
