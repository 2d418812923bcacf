// Kernel bodies shared by the baseline, AVX2/FMA and AVX-512 builds. Included
// only by those files, each inside its own namespace, so nothing here may
// include a library header (its inline functions would be compiled for one ISA
// and could be picked for the whole program); the AVX-512 file takes its
// intrinsics, which are never emitted out of line, before this body.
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

// c - a*b, fused where the build has FMA.
static inline __attribute__((always_inline)) V8 nmad(V8 a, V8 b, V8 c) {
#if defined(__FMA__)
    return __builtin_ia32_vfmaddps256(-a, b, c);
#else
    return c - a * b;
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

// One band's four sums. The kernels store each kind for all four bands at
// once: the caller reads them as vectors, and a load that spans several
// smaller stores still in flight would wait for all of them to retire.
struct BandSums {
    float a, b, c, d;
};

typedef float V4 __attribute__((vector_size(16)));

static inline __attribute__((always_inline)) void storeSums(const BandSums r[4], float* a, float* b, float* c,
                                                            float* d) {
    const V4 va = {r[0].a, r[1].a, r[2].a, r[3].a};
    const V4 vb = {r[0].b, r[1].b, r[2].b, r[3].b};
    const V4 vc = {r[0].c, r[1].c, r[2].c, r[3].c};
    const V4 vd = {r[0].d, r[1].d, r[2].d, r[3].d};
    __builtin_memcpy(a, &va, sizeof(V4));
    __builtin_memcpy(b, &vb, sizeof(V4));
    __builtin_memcpy(c, &vc, sizeof(V4));
    __builtin_memcpy(d, &vd, sizeof(V4));
}

// Keeps a loaded value in a register: the AVX2 build would otherwise fold the
// load into both of its uses and load it twice.
static inline __attribute__((always_inline)) void keepInRegister(V8& v) {
#if defined(__AVX__)
    __asm__("" : "+x"(v));
#else
    (void)v;
#endif
}

struct DriveConsts {
    V8 mid, side, strike, bow;
};

static inline __attribute__((always_inline)) DriveConsts driveConsts(const TankDrive& d) {
    return DriveConsts{splat8(d.midH), splat8(d.sideH), splat8(d.strikeH), splat8(d.bowH)};
}

// What both passes form per mode, in the same operations: p' = D*(v - h*(w^2
// q - F)) (h folded into the stiffness and the drive constants), with t the
// bracket, cq = c*q and D*c*q.
struct Predicted {
    V8 t, p, cq, dcq;
};

// Modes i .. i + 7 are the half at offset o (0 or 8) of block blk.
template <bool Side, bool Strike, bool Bow>
static inline __attribute__((always_inline)) Predicted predict(const TankDrive& dr, const DriveConsts& k,
                                                               const TankModeBlock& blk, int32_t o, int32_t i, V8 q,
                                                               V8 v) {
    V8 d = load8(blk.invDiag + o);
    keepInRegister(d);
    keepInRegister(q);
    V8 t = mad(k.mid, load8(blk.driveMid + o), v);
    if constexpr (Side) t = mad(k.side, load8(blk.driveSide + o), t);
    if constexpr (Strike) t = mad(k.strike, load8(dr.strikeShape + i), t);
    if constexpr (Bow) {
        if (i < dr.bowCount) t = mad(k.bow, load8(dr.bowShape + i), t);
    }
    t = nmad(load8(blk.stiffness + o), q, t);
    const V8 cq = load8(blk.tension + o) * q;
    return Predicted{t, d * t, cq, d * cq};
}

template <bool Side, bool Strike, bool Bow, bool Inject>
static inline __attribute__((always_inline)) void pass1Block(const TankPass1Args& a, const DriveConsts& k,
                                                             const TankModeBlock& blk, int32_t o, int32_t i,
                                                             Acc4& s, V8& s4) {
    const Predicted r =
        predict<Side, Strike, Bow>(a.drive, k, blk, o, i, load8(a.displacement + i), load8(a.velocity + i));
    store8(a.predicted + i, r.p);
    store8(a.tensionDisp + i, r.dcq);
    s.a = mad(r.dcq, r.cq, s.a);
    s.c = mad(r.p, r.cq, s.c);
    if constexpr (Inject) {
        // S2 and S4 as sums of D*w: w D c q and w p' = (D w) t.
        V8 dw = load8(blk.injectionD + o);
        keepInRegister(dw);
        s.b = mad(dw, r.cq, s.b);
        s4 = mad(dw, r.t, s4);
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
static inline __attribute__((always_inline)) void pass1Band(const TankPass1Args& a, const DriveConsts& k,
                                                            int32_t band, BandSums& out) {
    Acc4 s0 = zeroAcc();
    Acc4 s1 = zeroAcc();
    const int32_t i0 = band * kTankKernelModesPerBand;
    const TankModeBlock* blk = a.blocks + i0 / kTankKernelBlock;
    for (int32_t i = i0; i < i0 + kTankKernelModesPerBand; i += kTankKernelBlock, ++blk) {
        // One S4 accumulator for both halves: a separate one would not fit the
        // registers, and its spill would put a store on the sum's chain.
        pass1Block<Side, Strike, Bow, Inject>(a, k, *blk, 0, i, s0, s0.d);
        pass1Block<Side, Strike, Bow, Inject>(a, k, *blk, 8, i + 8, VURU_TANK_PAIRED ? s1 : s0, s0.d);
    }
    out = BandSums{hsum8(s0.a + s1.a), hsum8(s0.b + s1.b), hsum8(s0.c + s1.c), hsum8(s0.d + s1.d)};
}

template <bool Side, bool Strike, bool Bow>
static void pass1Kernel(const TankPass1Args& args, TankPass1Sums& out) {
    // The stores never alias the inputs; a local copy keeps the pointers in registers.
    const TankPass1Args a = args;
    const DriveConsts k = driveConsts(a.drive);
    BandSums r[kTankKernelBands];
    if (a.firstBand == 0 && a.bandCount == kTankKernelBands) {
        pass1Band<Side, Strike, Bow, false>(a, k, 0, r[0]);
        pass1Band<Side, Strike, false, true>(a, k, 1, r[1]);
        pass1Band<Side, Strike, false, true>(a, k, 2, r[2]);
        pass1Band<Side, Strike, false, true>(a, k, 3, r[3]);
        storeSums(r, out.s1, out.s2, out.s3, out.s4);
        return;
    }
    const int32_t last = a.firstBand + a.bandCount;
    for (int32_t b = a.firstBand; b < last; ++b) {
        if (b == 0) {
            pass1Band<Side, Strike, Bow, false>(a, k, 0, r[0]);
        } else {
            pass1Band<Side, Strike, false, true>(a, k, b, r[b]);
        }
        out.s1[b] = r[b].a;
        out.s2[b] = r[b].b;
        out.s3[b] = r[b].c;
        out.s4[b] = r[b].d;
    }
}

template <bool Reanchor, bool Inject>
static inline __attribute__((always_inline)) void pass2Block(const TankPass2Args& a, V8 lambda, V8 nu, V8 t,
                                                             const TankModeBlock& blk, int32_t o, int32_t i,
                                                             Acc4& s) {
    V8 q = load8(a.displacement + i);
    const V8 v = load8(a.velocity + i);
    V8 u = mad(-lambda, load8(a.tensionDisp + i), load8(a.predicted + i));
    if constexpr (Inject) u = mad(-nu, load8(blk.injectionD + o), u);
    q = mad(t, u, q);
    store8(a.displacement + i, q);
    // 2u - v in one operation where the build fuses: 2u is exact, so both
    // forms round once, alike.
#if defined(__FMA__)
    store8(a.velocity + i, mad(splat8(2.0f), u, -v));
#else
    store8(a.velocity + i, u + u - v);
#endif
    s.a = mad(u, load8(blk.pickupL + o), s.a);
    s.b = mad(u, load8(blk.pickupR + o), s.b);
    if constexpr (Reanchor) {
        s.c = mad(load8(blk.tension + o) * q, q, s.c);
        if constexpr (Inject) s.d = mad(load8(a.injection + i), q, s.d);
    }
}

template <bool Reanchor, bool Inject>
static inline __attribute__((always_inline)) void pass2Band(const TankPass2Args& a, int32_t band,
                                                            BandSums& out) {
    const V8 lambda = splat8(a.lambdaH[band]);
    const V8 nu = splat8(a.nuH[band]);
    const V8 t = splat8(a.timeStep);
    Acc4 s0 = zeroAcc();
    Acc4 s1 = zeroAcc();
    const int32_t i0 = band * kTankKernelModesPerBand;
    // Last block first: see pass2Kernel.
    for (int32_t i = i0 + kTankKernelModesPerBand - kTankKernelBlock; i >= i0; i -= kTankKernelBlock) {
        const TankModeBlock& blk = a.blocks[i / kTankKernelBlock];
        pass2Block<Reanchor, Inject>(a, lambda, nu, t, blk, 0, i, s0);
        pass2Block<Reanchor, Inject>(a, lambda, nu, t, blk, 8, i + 8, VURU_TANK_PAIRED ? s1 : s0);
    }
    out = BandSums{hsum8(s0.a + s1.a), hsum8(s0.b + s1.b), hsum8(s0.c + s1.c), hsum8(s0.d + s1.d)};
}

template <bool Reanchor>
static void pass2Kernel(const TankPass2Args& args, TankPass2Sums& out) {
    // Backwards over the modes: the first pass has just gone forwards, so the
    // modes it touched last are the first this pass needs, and the modes this
    // pass touches last are the ones the next sample's first pass starts with.
    const TankPass2Args a = args;
    BandSums r[kTankKernelBands];
    pass2Band<Reanchor, true>(a, 3, r[3]);
    pass2Band<Reanchor, true>(a, 2, r[2]);
    pass2Band<Reanchor, true>(a, 1, r[1]);
    pass2Band<Reanchor, false>(a, 0, r[0]);
    storeSums(r, out.left, out.right, out.ec, out.ew);
}

typedef double D4 __attribute__((vector_size(32)));

static inline __attribute__((always_inline)) D4 loadD4(const double* p) {
    D4 v;
    __builtin_memcpy(&v, p, sizeof(D4));
    return v;
}

static inline __attribute__((always_inline)) D4 splatD4(double x) { return D4{x, x, x, x}; }

static inline __attribute__((always_inline)) D4 madD4(D4 a, D4 b, D4 c) {
#if defined(__FMA__)
    return __builtin_ia32_vfmaddpd256(a, b, c);
#else
    return a * b + c;
#endif
}

// a*b + c on scalars, fused where the build has FMA.
static inline __attribute__((always_inline)) double madS(double a, double b, double c) {
#if defined(__FMA__)
    return __builtin_fma(a, b, c);
#else
    return a * b + c;
#endif
}

// The symmetric 4 x 4 system by block elimination over 2 x 2 blocks, each
// inverted in closed form: M = [A B'; B C], S = C - B A^-1 B'. Two divisions
// instead of four square roots and four divisions in a row, and as accurate
// as the Cholesky factorisation for a positive definite M. The Cholesky pivots
// are m00, det(A)/m00, S00 and det(S)/S00; each must exceed 1e-14 (a value
// that is not a number fails every comparison).
static inline __attribute__((always_inline)) bool solveSymmetric4(const double m[10], const double r[4], double y[4]) {
    const double m00 = m[0], m10 = m[1], m11 = m[2], m20 = m[3], m21 = m[4], m22 = m[5];
    const double m30 = m[6], m31 = m[7], m32 = m[8], m33 = m[9];
    const double detA = madS(m00, m11, -(m10 * m10));
    if (!(m00 > 1e-14 && detA > 1e-14 * m00)) return false;
    const double iA = 1.0 / detA;
    // W = B A^-1.
    const double w00 = madS(m20, m11, -(m21 * m10)) * iA;
    const double w01 = madS(m21, m00, -(m20 * m10)) * iA;
    const double w10 = madS(m30, m11, -(m31 * m10)) * iA;
    const double w11 = madS(m31, m00, -(m30 * m10)) * iA;
    const double s00 = m22 - madS(w00, m20, w01 * m21);
    const double s10 = m32 - madS(w10, m20, w11 * m21);
    const double s11 = m33 - madS(w10, m30, w11 * m31);
    const double detS = madS(s00, s11, -(s10 * s10));
    if (!(s00 > 1e-14 && detS > 1e-14 * s00)) return false;
    const double iS = 1.0 / detS;
    const double r2 = r[2] - madS(w00, r[0], w01 * r[1]);
    const double r3 = r[3] - madS(w10, r[0], w11 * r[1]);
    const double y2 = madS(s11, r2, -(s10 * r3)) * iS;
    const double y3 = madS(s00, r3, -(s10 * r2)) * iS;
    const double t0 = r[0] - madS(m20, y2, m30 * y3);
    const double t1 = r[1] - madS(m21, y2, m31 * y3);
    y[0] = madS(m11, t0, -(m10 * t1)) * iA;
    y[1] = madS(m00, t1, -(m10 * t0)) * iA;
    y[2] = y2;
    y[3] = y3;
    return true;
}

static bool symmetricSolveKernel(const double lower[10], const double r[4], double y[4]) {
    return solveSymmetric4(lower, r, y);
}

static inline __attribute__((always_inline)) void storeD4(double* p, D4 v) { __builtin_memcpy(p, &v, sizeof(D4)); }

// The auxiliary system's pieces for a unit scale: with u_b = kCascadeRows[.][b]
// and d_b = kCascadeDiag[b], the rows of u_b u_b' and of u_b d_b' + d_b u_b'.
struct AuxPattern {
    double outer[4][4][4];  // [b][row]
    double cross[4][4][4];  // [b][row]
    double column[4][4];    // [b]: u_b
    double row[4][4];       // [k]: u_b[k] over the bands
    double diag[4];         // d_b
};

static constexpr AuxPattern makeAuxPattern() {
    AuxPattern p{};
    for (int b = 0; b < 4; ++b) {
        const double d = kCascadeDiag[b];
        p.diag[b] = d;
        for (int k = 0; k < 4; ++k) {
            p.column[b][k] = kCascadeRows[k][b];
            p.row[k][b] = kCascadeRows[k][b];
        }
        for (int r = 0; r < 4; ++r) {
            for (int c = 0; c < 4; ++c) {
                p.outer[b][r][c] = kCascadeRows[r][b] * kCascadeRows[c][b];
                p.cross[b][r][c] = (c == b ? kCascadeRows[r][b] * d : 0.0) + (r == b ? d * kCascadeRows[c][b] : 0.0);
            }
        }
    }
    return p;
}

alignas(32) static constexpr AuxPattern kAuxPattern = makeAuxPattern();

// Row r of M - I without the injection-energy term, two partial sums so that
// they do not wait on each other.
static inline __attribute__((always_inline)) D4 auxRow(const D4 s1[4], const D4 s2[4], int r) {
    const AuxPattern& t = kAuxPattern;
    D4 lo = loadD4(t.outer[0][r]) * s1[0];
    D4 hi = loadD4(t.outer[1][r]) * s1[1];
    lo = madD4(loadD4(t.outer[2][r]), s1[2], lo);
    hi = madD4(loadD4(t.outer[3][r]), s1[3], hi);
    lo = madD4(loadD4(t.cross[1][r]), s2[1], lo);
    hi = madD4(loadD4(t.cross[2][r]), s2[2], hi);
    lo = madD4(loadD4(t.cross[3][r]), s2[3], lo);
    return lo + hi;
}

static bool auxKernel(const TankAuxArgs& a) {
    const AuxPattern& t = kAuxPattern;
    const TankPass1Sums& s = *a.sums;
    // a_b a_b' = scaleA^2 u u', a_b e_b' = scaleA scaleB u d'.
    const double aa = a.scaleA * a.scaleA;
    const double ae = a.scaleA * a.scaleB;
    const D4 s1[4] = {splatD4(s.s1[0] * aa), splatD4(s.s1[1] * aa), splatD4(s.s1[2] * aa), splatD4(s.s1[3] * aa)};
    const D4 s2[4] = {splatD4(0.0), splatD4(s.s2[1] * ae), splatD4(s.s2[2] * ae), splatD4(s.s2[3] * ae)};
    const D4 row0 = auxRow(s1, s2, 0);
    const D4 row1 = auxRow(s1, s2, 1);
    const D4 row2 = auxRow(s1, s2, 2);
    const D4 row3 = auxRow(s1, s2, 3);
    // The injection energy on the diagonal (e_0 is zero: band 0 has no pattern).
    const D4 e = loadD4(t.diag) * splatD4(a.scaleB);
    const D4 diag = madD4(D4{a.bandEnergy[0], a.bandEnergy[1], a.bandEnergy[2], a.bandEnergy[3]} * e, e,
                          splatD4(1.0));
    const double lower[10] = {row0[0] + diag[0], row1[0], row1[1] + diag[1], row2[0], row2[1], row2[2] + diag[2],
                              row3[0], row3[1], row3[2], row3[3] + diag[3]};
    const D4 z = loadD4(a.z);
    const double sa = a.scaleA;
    D4 rhs = madD4(loadD4(t.column[0]), splatD4(s.s3[0] * sa), z);
    D4 rhs2 = madD4(e, D4{0.0, s.s4[1], s.s4[2], s.s4[3]}, loadD4(t.column[1]) * splatD4(s.s3[1] * sa));
    rhs = madD4(loadD4(t.column[2]), splatD4(s.s3[2] * sa), rhs);
    rhs2 = madD4(loadD4(t.column[3]), splatD4(s.s3[3] * sa), rhs2);
    rhs += rhs2;
    const double r4[4] = {rhs[0], rhs[1], rhs[2], rhs[3]};
    double y[4];
    const bool solved = solveSymmetric4(lower, r4, y);
    const D4 yv = solved ? D4{y[0], y[1], y[2], y[3]} : z;
    D4 lambda = loadD4(t.row[0]) * splatD4(yv[0]);
    D4 lambda2 = loadD4(t.row[1]) * splatD4(yv[1]);
    lambda = madD4(loadD4(t.row[2]), splatD4(yv[2]), lambda);
    lambda2 = madD4(loadD4(t.row[3]), splatD4(yv[3]), lambda2);
    lambda = (lambda + lambda2) * splatD4(sa);
    typedef float F4 __attribute__((vector_size(16)));
    const F4 lambdaF = __builtin_convertvector(lambda, F4);
    const F4 nuF = __builtin_convertvector(e * yv, F4);
    __builtin_memcpy(a.lambdaH, &lambdaF, sizeof(F4));
    __builtin_memcpy(a.nuH, &nuF, sizeof(F4));
    storeD4(a.z, (yv + yv) - z);
    return solved;
}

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
#if defined(__AVX__)
static inline __attribute__((always_inline)) V8 join8(V4 lo, V4 hi) {
    return __builtin_shufflevector(lo, hi, 0, 1, 2, 3, 4, 5, 6, 7);
}

static inline __attribute__((always_inline)) V4 low4(V8 v) { return __builtin_shufflevector(v, v, 0, 1, 2, 3); }

static inline __attribute__((always_inline)) V8 bothHalves(const float* p) {
    // One load into both halves. GCC 12 would keep the shuffle form as a
    // shuffle after the load, on a shuffle unit; clang folds it into the load
    // and has no builtin for it.
#if defined(__clang__)
    const V4 v = load4(p);
    return __builtin_shufflevector(v, v, 0, 1, 2, 3, 0, 1, 2, 3);
#else
    typedef float U4 __attribute__((vector_size(16), aligned(4), may_alias));
    return __builtin_ia32_vbroadcastf128_ps256(reinterpret_cast<const U4*>(p));
#endif
}

// The lower half of a with the upper half of b: a blend, which any vector unit takes.
static inline __attribute__((always_inline)) V8 lowHigh(V8 a, V8 b) { return __builtin_ia32_blendps256(a, b, 0xF0); }

// The upper half of a with the lower half of b.
static inline __attribute__((always_inline)) V8 highLow(V8 a, V8 b) {
    return __builtin_shufflevector(a, b, 4, 5, 6, 7, 8, 9, 10, 11);
}

// The upper halves of a and b.
static inline __attribute__((always_inline)) V8 highHigh(V8 a, V8 b) {
    return __builtin_shufflevector(a, b, 4, 5, 6, 7, 12, 13, 14, 15);
}

// Eight floats are two neighbouring sections side by side, and the chain's
// input is in both halves. Loads bound this chain's throughput, not the
// arithmetic, so the coefficients and states are read 8 wide and the pieces
// the serial part needs come from blends and shuffles of those loads. The
// running A_m sit in the upper halves: against the pair of coefficients and
// states one section further on, one 8-wide multiply-add gives the next A_m
// in its upper half (its lower half is not used).
static void chirpKernel(const TankChirpArgs& args, float lanes[4]) {
    constexpr int kSections = 80;
    // The stores never alias the arguments; a local copy keeps the pointers in registers.
    const TankChirpArgs a = args;
    V8 x = bothHalves(lanes);
    for (int k = 0; k < kSections; k += 4) {
        const float* c1 = a.c1 + 4 * k;
        const float* c2 = a.c2 + 4 * k;
        float* s1 = a.s1 + 4 * k;
        float* s2 = a.s2 + 4 * k;
        const float* g = a.group + 4 * k;  // 16 floats per group of 4 sections
        V8 s101 = load8(s1), s123 = load8(s1 + 8);
        V8 c101 = load8(c1), c123 = load8(c1 + 8);
        // Each is used more than once: one load each.
        keepInRegister(s101);
        keepInRegister(s123);
        keepInRegister(c101);
        keepInRegister(c123);
        // Upper halves: A_1, A_2, A_3.
        const V8 t1 = mad(c101, bothHalves(s1), s101);
        const V8 t2 = mad(highLow(c101, c123), t1, highLow(s101, s123));
        const V8 t3 = mad(c123, t2, s123);
        const V8 a3 = highHigh(t3, t3);
        const V8 y01 = mad(load8(g), x, lowHigh(s101, t1));
        const V8 y23 = mad(load8(g + 8), x, highHigh(t2, t3));
        const V8 x01 = __builtin_shufflevector(x, y01, 0, 1, 2, 3, 8, 9, 10, 11);
        const V8 x23 = highLow(y01, y23);
        store8(s1, mad(load8(c2), x01 - y01, load8(s2)));
        store8(s2, nmad(c101, y01, x01));
        store8(s1 + 8, mad(load8(c2 + 8), x23 - y23, load8(s2 + 8)));
        store8(s2 + 8, nmad(c123, y23, x23));
        // The chain's next input on its own, without waiting for the shuffles.
        x = mad(bothHalves(g + 12), x, a3);
    }
    store4(lanes, low4(x));
}
#else
// Four-wide throughout: the SSE build has no wider registers to pair into.
static void chirpKernel(const TankChirpArgs& a, float lanes[4]) {
    constexpr int kSections = 80;
    V4 x = load4(lanes);
    for (int k = 0; k < kSections; k += 4) {
        const float* c1 = a.c1 + 4 * k;
        const float* c2 = a.c2 + 4 * k;
        float* s1 = a.s1 + 4 * k;
        float* s2 = a.s2 + 4 * k;
        const float* g = a.group + 4 * k;  // 16 floats per group of 4 sections
        const V4 c1a = load4(c1), c1b = load4(c1 + 4), c1c = load4(c1 + 8), c1d = load4(c1 + 12);
        const V4 s1a = load4(s1), s1b = load4(s1 + 4), s1c = load4(s1 + 8), s1d = load4(s1 + 12);
        const V4 a1 = mad4(c1b, s1a, s1b);
        const V4 a2 = mad4(c1c, a1, s1c);
        const V4 a3 = mad4(c1d, a2, s1d);
        const V4 y0 = mad4(c1a, x, s1a);
        const V4 y1 = mad4(load4(g + 4), x, a1);
        const V4 y2 = mad4(load4(g + 8), x, a2);
        const V4 y3 = mad4(load4(g + 12), x, a3);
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
#endif

#define VURU_P1(S, K, B) &pass1Kernel<S, K, B>
constexpr TankModeKernels kBuiltTable = {
    {{{VURU_P1(false, false, false), VURU_P1(false, false, true)},
      {VURU_P1(false, true, false), VURU_P1(false, true, true)}},
     {{VURU_P1(true, false, false), VURU_P1(true, false, true)},
      {VURU_P1(true, true, false), VURU_P1(true, true, true)}}},
    {&pass2Kernel<false>, &pass2Kernel<true>},
    &chirpKernel,
    &auxKernel,
    &symmetricSolveKernel,
};
#undef VURU_P1
