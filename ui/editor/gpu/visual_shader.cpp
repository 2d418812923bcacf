/*
 * Holds the GLSL of the panel's fragment shader as six string pieces and joins them once into one
 * source. In the shader, main() takes the pixel footprint of uv, and orrinwakeV1FS picks one
 * vertical zone by the horizontal position: tank picture, meters or scopes, with thin dividers
 * between. Each zone function gets coordinates rescaled to 0..1 with y running downwards and adds
 * light onto a dark base colour. All of them read the one uniform block U and share the helpers,
 * but pass nothing to each other. The text declares no #version, no uv and no fragColor, so
 * whoever compiles it has to put those in front.
 */
#include "ui/editor/gpu/visual_shader.h"

namespace varnholt::ui::gpu {
namespace {

// Under std140 a plain float array spends 16 bytes on each element, so the sample arrays are
// packed four to a vec4 and read back through the accessors: sample 37 is element 37 >> 2 = 9,
// component 37 & 3 = 1. The scalars come in rows of four, padding included, so each row fills 16
// bytes; the whole block is 199 such rows, or 3184 bytes. Order, types and padding must change
// together with GPUUniformsV1CPU, or the members behind the change read the wrong bytes. The
// accessors check no index: waveAt takes 0..255, the other four take 0..127.
constexpr std::string_view kBlock = R"(
layout(std140) uniform GPUUniforms {
  vec4 waveGrid[64];
  vec4 bandEnergy;
  vec4 bhH[32];
  vec4 bhB[32];
  vec4 modEnv[32];
  vec4 modLfo[32];
  float pickL_x; float pickL_y; float pickR_x; float pickR_y;
  float sagVolts; float envNow; float lfoNow; float timeSec;
  int topology; int driveCircuit; int frozen; int pad1;
  float inDbL; float inDbR; float outDbL; float outDbR;
  float inHoldL; float inHoldR; float outHoldL; float outHoldR;
  float autoGainDb; float padF1; float padF2; float padF3;
} U;

float waveAt(int i) { return U.waveGrid[i >> 2][i & 3]; }
float bhHAt(int i) { return U.bhH[i >> 2][i & 3]; }
float bhBAt(int i) { return U.bhB[i >> 2][i & 3]; }
float modEnvAt(int i) { return U.modEnv[i >> 2][i & 3]; }
float modLfoAt(int i) { return U.modLfo[i >> 2][i & 3]; }
)";

// GLSL leaves smoothstep undefined for e0 >= e1; the picture uses falling
// edges everywhere, so every edge goes through this one.
constexpr std::string_view kHelpers = R"(
const float PI = 3.14159265358979;

float sstep(float e0, float e1, float x) {
  float t = clamp((x - e0) / (e1 - e0), 0.0, 1.0);
  return t * t * (3.0 - 2.0 * t);
}

// Derivatives are taken once in uniform control flow (main); every grid
// coordinate is a linear map of uv, so its footprint is fw scaled.
float gridLine(float t, float n, float fwT) {
  return abs(fract(t * n - 0.5) - 0.5) / max(fwT * n, 1e-6);
}
float grid(vec2 t, vec2 n, vec2 fwT) {
  return 1.0 - min(min(gridLine(t.x, n.x, fwT.x), gridLine(t.y, n.y, fwT.y)), 1.0);
}

float sdSegment(vec2 p, vec2 a, vec2 b) {
  vec2 pa = p - a, ba = b - a;
  float h = clamp(dot(pa, ba) / max(dot(ba, ba), 1e-6), 0.0, 1.0);
  return length(pa - ba * h);
}

float samplePlate2D(vec2 p) {
  vec2 g = clamp(p, 0.0, 1.0) * 15.0;
  ivec2 i0 = ivec2(floor(g));
  ivec2 i1 = min(ivec2(15), i0 + 1);
  vec2 f = g - vec2(i0);
  vec2 s = f * f * (3.0 - 2.0 * f);
  float a = waveAt(i0.y * 16 + i0.x), b = waveAt(i0.y * 16 + i1.x);
  float c = waveAt(i1.y * 16 + i0.x), d = waveAt(i1.y * 16 + i1.x);
  return mix(mix(a, b, s.x), mix(c, d, s.x), s.y);
}

vec3 alloyAccent(int circuit) {
  if (circuit == 0) return vec3(0.26, 0.88, 1.00);
  if (circuit == 1) return vec3(1.00, 0.64, 0.22);
  return vec3(0.24, 0.96, 0.60);
}

float dbToMeterNorm(float db) { return clamp((db + 54.0) / 60.0, 0.0, 1.0); }

vec3 meterSegmentColor(float t) {
  if (t < 0.60) return mix(vec3(0.08, 0.62, 0.72), vec3(0.20, 0.94, 0.68), t / 0.60);
  if (t < 0.80) return mix(vec3(0.20, 0.94, 0.68), vec3(1.00, 0.78, 0.24), (t - 0.60) / 0.20);
  if (t < 0.90) return mix(vec3(1.00, 0.78, 0.24), vec3(1.00, 0.50, 0.16), (t - 0.80) / 0.10);
  return mix(vec3(1.00, 0.42, 0.18), vec3(1.00, 0.20, 0.22), clamp((t - 0.90) / 0.10, 0.0, 1.0));
}

// Bit (4 - row) * 5 + (4 - column) of the glyph's mask; row 0 is the top.
float sampleGlyph5x5(int id, vec2 g) {
  if (g.x < 0.0 || g.x > 1.0 || g.y < 0.0 || g.y > 1.0) return 0.0;
  int mask = 0;
  if (id == 0) mask = 0x0E2108E;        // I
  else if (id == 1) mask = 0x11CA671;   // N
  else if (id == 2) mask = 0x108421F;   // L
  else if (id == 3) mask = 0x118C62E;   // U
  else if (id == 4) mask = 0x0E8C62E;   // O
  else if (id == 5) mask = 0x1F21084;   // T
  else if (id == 6) mask = 0x1E8FA51;   // R
  else if (id == 7) mask = 0x1E8FA3E;   // B
  else if (id == 8) mask = 0x118FE31;   // H
  else if (id == 9) mask = 0x11DA631;   // M
  else if (id == 10) mask = 0x1E8C63E;  // D
  else if (id == 11) mask = 0x0003800;  // -
  else return 0.0;
  int col = clamp(int(5.0 * g.x), 0, 4);
  int row = clamp(int(5.0 * g.y), 0, 4);
  int bit = (4 - row) * 5 + (4 - col);
  return float((mask >> bit) & 1);
}

vec3 sheen(vec2 q) {
  float s = 0.85 * q.x + 0.55 * q.y;
  return vec3(0.70, 0.86, 1.00) *
         (0.035 * exp(-55.0 * (s - 0.34) * (s - 0.34)) + 0.022 * exp(-180.0 * (s - 0.42) * (s - 0.42)));
}

float lensProfile(float x, float x0, float x1) { return 0.72 + 0.36 * sin(PI * (x - x0) / (x1 - x0)); }

float segmentMask(float f, float a0, float a1, float b0, float b1) { return sstep(a0, a1, f) * sstep(b0, b1, f); }
)";

// waveGrid has two readings: the plate (topology 2) takes it as a 16 x 16 grid, the springs
// (topology 1) as one line of 256 samples; any other topology draws the circuit. The plate gets
// its slope from samples 0.020 to either side, and the fixed 0.32 in the normal keeps normalize()
// away from a zero vector. A flat, zero field shows no nodal glow, because that glow is multiplied
// by the slope. plateColor replaces the background, so the grid shows only in the margin. Sag runs
// from 245 V (0) to 219 V (1): 232 V gives 0.5, and with envNow 0 a heat of 0.87.
constexpr std::string_view kTank = R"(
vec3 plateColor(vec2 p, vec3 col) {
  bool fz = U.frozen != 0;
  float w = samplePlate2D(p);
  float wx = samplePlate2D(p + vec2(0.020, 0.0)) - samplePlate2D(p - vec2(0.020, 0.0));
  float wy = samplePlate2D(p + vec2(0.0, 0.020)) - samplePlate2D(p - vec2(0.0, 0.020));
  vec3 n = normalize(vec3(-2.8 * wx, -2.8 * wy, 0.32));
  float specWarm = pow(max(dot(n, normalize(vec3(-0.45, -0.48, 0.75))), 0.0), 22.0);
  float specCool = pow(max(dot(n, normalize(vec3(0.52, 0.35, 0.78))), 0.0), 26.0);
  vec3 steel = fz ? vec3(0.055, 0.105, 0.158) : vec3(0.058, 0.070, 0.090);
  steel += 0.018 * sin(460.0 * p.y + 1.6 * sin(28.0 * p.x));
  steel += max(0.0, 0.030 * (1.0 - length((p - vec2(0.38, 0.35)) * vec2(1.2, 0.9))));
  float amp = clamp(1.62 * abs(w), 0.0, 1.0);
  vec3 wave = w >= 0.0 ? (fz ? vec3(0.55, 0.96, 1.00) : vec3(1.00, 0.62, 0.20)) : vec3(0.22, 0.84, 1.00);
  float contour = sstep(0.038, 0.0, abs(fract(4.2 * w) - 0.5));
  float nodal = exp(-34.0 * abs(w)) * clamp(9.0 * (abs(wx) + abs(wy)), 0.0, 1.0);
  col = steel + wave * (0.62 * amp + 0.34 * contour * amp) +
        vec3(1.00, 0.88, 0.68) * (0.28 * specWarm * (0.20 + amp) + 0.18 * nodal) +
        vec3(0.62, 0.92, 1.00) * 0.24 * specCool * (0.20 + amp) +
        vec3(1.00, 0.86, 0.55) * 0.38 * U.bandEnergy[3] * amp;
  float e = min(min(p.x, 1.0 - p.x), min(p.y, 1.0 - p.y));
  col *= sstep(0.0, 0.016, e);
  col += vec3(0.48, 0.56, 0.68) * 0.45 * sstep(0.008, 0.002, abs(e - 0.005));

  const vec2 aspect = vec2(1.86, 1.0);
  for (int side = 0; side < 2; ++side) {
    vec2 pk = side == 0 ? vec2(U.pickL_x, U.pickL_y) : vec2(U.pickR_x, U.pickR_y);
    float d = length((p - pk) * aspect);
    vec3 cross = side == 0 ? vec3(1.00, 0.72, 0.24) : vec3(0.28, 0.90, 1.00);
    vec3 collar = side == 0 ? vec3(0.92, 0.68, 0.34) : vec3(0.66, 0.84, 0.98);
    vec3 core = side == 0 ? vec3(1.00, 0.76, 0.24) : vec3(0.26, 0.90, 1.00);
    vec3 hot = side == 0 ? vec3(1.00, 0.98, 0.92) : vec3(0.94, 0.99, 1.00);
    col += cross * sstep(0.0030, 0.0005, min(1.86 * abs(p.x - pk.x), abs(p.y - pk.y))) *
           sstep(0.16, 0.03, d) * 0.35;
    col = mix(col, vec3(0.04, 0.05, 0.07), sstep(0.033, 0.028, d));
    col += collar * sstep(0.0055, 0.0012, abs(d - 0.029));
    float r = 0.036 + 0.012 * U.envNow;
    col += core * (sstep(0.017, 0.004, d) + 0.42 * exp(-115.0 * abs(d - r)));
    col += hot * sstep(0.006, 0.001, d);
  }
  return col;
}

float sdBox(vec2 p, vec2 c, vec2 h) {
  vec2 q = abs(p - c) - h;
  return length(max(q, 0.0)) + min(max(q.x, q.y), 0.0);
}

vec3 springColor(vec2 t, vec3 col) {
  for (int k = 0; k < 4; ++k) {
    float centre = 0.20 + 0.20 * float(k);
    float gain = k == 0 ? 0.105 : (k == 1 ? -0.088 : (k == 2 ? 0.088 : -0.105));
    vec3 metal = k < 2 ? vec3(0.86, 0.62, 0.36) : vec3(0.56, 0.78, 0.96);
    vec3 glowTint = U.frozen != 0 ? vec3(0.45, 0.94, 1.00)
                                  : (k < 2 ? vec3(1.00, 0.58, 0.18) : vec3(0.24, 0.86, 1.00));
    if (t.x >= 0.070 && t.x <= 0.930) {
      float xn = clamp((t.x - 0.075) / 0.85, 0.0, 1.0);
      int i = min(255, int(255.0 * xn));
      float disp = waveAt(i) * gain;
      float phase = xn * (232.0 + 18.0 * float(k)) + 26.0 * disp;
      float z = 0.5 + 0.5 * cos(phase);
      float dist = abs(t.y - (centre + disp + 0.046 * sin(phase)));
      col += metal * sstep(0.0105, 0.0018, dist) * (0.35 + 0.85 * z);
      col += vec3(1.0, 0.98, 0.95) * 0.48 * sstep(0.0045, 0.0008, dist) * pow(z, 5.0);
      col += glowTint * exp(-82.0 * dist) * (0.24 + 0.55 * abs(waveAt(i)) + 0.35 * U.bandEnergy[2]);
    }
    float sd = min(sdBox(t, vec2(0.048, centre), vec2(0.018, 0.042)),
                   sdBox(t, vec2(0.952, centre), vec2(0.018, 0.042)));
    col = mix(col, vec3(0.14, 0.17, 0.22), sstep(0.004, 0.001, sd));
    col += glowTint * 0.75 * sstep(0.0045, 0.001, abs(sd));
  }
  return col;
}

vec3 circuitColor(vec2 t, vec3 col, vec3 accent) {
  float sagRatio = clamp((245.0 - U.sagVolts) / 26.0, 0.0, 1.0);
  float heat = clamp(0.48 + 0.78 * sagRatio + 0.42 * U.envNow, 0.0, 1.45);
  vec2 c = (t - 0.5) * vec2(1.82, 1.0);
  float r = length(c);
  col += accent * exp(-24.0 * abs(r - 0.43)) *
         (0.22 + 0.25 * (0.5 + 0.5 * sin(44.0 * r - 3.2 * U.timeSec)) * heat);
  if (U.driveCircuit == 0) {
    float angle = atan(c.y, c.x);
    col += vec3(0.20, 0.58, 0.90) * sstep(0.39, 0.37, r) * 0.09;
    col += vec3(0.28, 0.86, 1.00) * (exp(-30.0 * abs(r - 0.31)) * 0.72 +
                                     0.55 * exp(-36.0 * abs(r - 0.23)) * (0.38 + 0.28 * sin(24.0 * angle)));
    col += vec3(1.00, 0.56, 0.16) * (exp(-38.0 * abs(r - 0.15)) * (0.58 + 0.92 * sagRatio) +
                                     exp(-12.5 * r) * heat);
    col += vec3(1.00, 0.94, 0.80) * sstep(0.045, 0.008, r) * 0.65;
  } else if (U.driveCircuit == 1) {
    for (int u = 0; u < 2; ++u) {
      vec2 centre = vec2(u == 0 ? -0.32 : 0.32, 0.0);
      vec2 q = c - centre;
      float rt = length(q);
      col += vec3(0.62, 0.74, 0.88) * exp(-28.0 * abs(rt - 0.22)) * 0.65;
      col += vec3(1.00, 0.72, 0.28) * 0.58 * exp(-40.0 * abs(rt - 0.13)) * (0.5 + 0.5 * cos(18.0 * atan(q.y, q.x)));
      col += vec3(1.00, 0.46, 0.10) * exp(-13.5 * length(q * vec2(1.35, 0.78))) * heat;
      col += vec3(1.00, 0.92, 0.72) * sstep(0.032, 0.006, rt) * 0.55;
    }
  } else {
    vec2 k0 = vec2(0.0, -0.30), k1 = vec2(0.32, 0.0), k2 = vec2(0.0, 0.30), k3 = vec2(-0.32, 0.0);
    float seg = min(min(sdSegment(c, k0, k1), sdSegment(c, k1, k2)),
                    min(sdSegment(c, k2, k3), sdSegment(c, k3, k0)));
    float nodes = min(min(length(c - k0), length(c - k1)), min(length(c - k2), length(c - k3)));
    col += vec3(0.24, 0.98, 0.60) * (0.70 * exp(-28.0 * seg) * heat + 0.95 * sstep(0.011, 0.0025, seg));
    col += vec3(0.75, 1.00, 0.88) * sstep(0.034, 0.008, nodes);
  }
  return col;
}

vec3 tankZone(vec2 t, vec2 fwT, vec3 baseBg, vec3 accent, vec3 sh) {
  vec3 col = baseBg + vec3(0.014, 0.020, 0.030) * grid(t, vec2(24.0, 14.0), fwT) +
             vec3(0.028, 0.040, 0.058) * grid(t, vec2(6.0, 4.0), fwT);
  if (U.topology == 2) {
    const vec2 margin = vec2(0.040, 0.060);
    if (all(greaterThanEqual(t, margin)) && all(lessThanEqual(t, 1.0 - margin)))
      col = plateColor((t - margin) / (1.0 - 2.0 * margin), col);
  } else if (U.topology == 1) {
    col = springColor(t, col);
  } else {
    col = circuitColor(t, col, accent);
  }
  vec2 dv = t - 0.5;
  col *= 1.0 - 0.16 * dot(dv, dv);
  return col + sh;
}
)";

constexpr std::string_view kMeters = R"(
vec3 meterZone(vec2 m, vec3 sh) {
  vec3 col = vec3(0.014, 0.018, 0.026);
  if (m.y >= 0.030 && m.y <= 0.066) {
    float gv = (m.y - 0.030) / 0.036;
    float s = sampleGlyph5x5(0, vec2((m.x - 0.115) / 0.068, gv)) + sampleGlyph5x5(1, vec2((m.x - 0.205) / 0.068, gv)) +
              sampleGlyph5x5(2, vec2((m.x - 0.420) / 0.068, gv)) + sampleGlyph5x5(3, vec2((m.x - 0.510) / 0.068, gv)) +
              sampleGlyph5x5(4, vec2((m.x - 0.675) / 0.068, gv)) + sampleGlyph5x5(3, vec2((m.x - 0.760) / 0.068, gv)) +
              sampleGlyph5x5(5, vec2((m.x - 0.845) / 0.068, gv));
    col += min(s, 1.0) * vec3(0.75, 0.86, 0.98) * 0.88;
  }
  if (m.y >= 0.938 && m.y <= 0.972) {
    float gv = (m.y - 0.938) / 0.034;
    float s = sampleGlyph5x5(2, vec2((m.x - 0.098) / 0.064, gv)) + sampleGlyph5x5(6, vec2((m.x - 0.228) / 0.064, gv)) +
              sampleGlyph5x5(2, vec2((m.x - 0.698) / 0.064, gv)) + sampleGlyph5x5(6, vec2((m.x - 0.828) / 0.064, gv));
    col += min(s, 1.0) * vec3(0.58, 0.72, 0.86) * 0.82;
  }
  if (m.y >= 0.090 && m.y <= 0.915) {
    float n = 1.0 - (m.y - 0.090) / 0.825;
    float pos = 48.0 * n;
    int idx = clamp(int(floor(pos)), 0, 47);
    float mask = segmentMask(fract(pos), 0.06, 0.18, 0.94, 0.82);
    float sn = (float(idx) + 0.5) / 48.0;
    if (m.x > 0.34 && m.x < 0.66) {
      const float ticks[7] = float[7](6.0, 0.0, -6.0, -12.0, -24.0, -36.0, -48.0);
      for (int k = 0; k < 7; ++k) {
        float tick = (ticks[k] + 54.0) / 60.0;
        col += vec3(0.24, 0.32, 0.42) * (k == 1 ? 1.8 : 1.0) * sstep(0.0045, 0.0008, abs(n - tick));
      }
    }
    const vec2 spans[4] = vec2[4](vec2(0.075, 0.185), vec2(0.205, 0.315), vec2(0.675, 0.785), vec2(0.805, 0.915));
    for (int c = 0; c < 4; ++c) {
      if (m.x < spans[c].x || m.x > spans[c].y) continue;
      float db = c == 0 ? U.inDbL : (c == 1 ? U.inDbR : (c == 2 ? U.outDbL : U.outDbR));
      float holdDb = c == 0 ? U.inHoldL : (c == 1 ? U.inHoldR : (c == 2 ? U.outHoldL : U.outHoldR));
      float v = dbToMeterNorm(db), h = dbToMeterNorm(holdDb);
      float cyl = lensProfile(m.x, spans[c].x, spans[c].y);
      vec3 seg = meterSegmentColor(sn);
      if (sn <= v && v > 0.005) {
        col += seg * mask * cyl * (0.78 + 0.28 * sn / max(0.08, v));
        if (abs(sn - v) < 0.025) col += vec3(0.95, 0.98, 1.00) * mask * 0.35;
      } else {
        col += seg * 0.065 * mask * cyl;
      }
      if (h > 0.02 && idx == clamp(int(floor(48.0 * h)), 0, 47))
        col = max(col, (0.65 * seg + vec3(0.55, 0.55, 0.52)) * mask * 1.15);
    }
    if (m.x >= 0.435 && m.x <= 0.565) {
      float cyl = lensProfile(m.x, 0.435, 0.565);
      float a = clamp(0.5 + U.autoGainDb / 24.0, 0.0, 1.0);
      if (sn >= min(0.5, a) - 0.012 && sn <= max(0.5, a) + 0.012)
        col += (U.autoGainDb >= 0.0 ? vec3(0.26, 0.94, 0.72) : vec3(0.32, 0.84, 1.00)) * mask * cyl * 0.95;
      else
        col += vec3(0.10, 0.16, 0.22) * 0.20 * mask * cyl;
      col += vec3(0.95, 0.82, 0.42) * sstep(0.006, 0.001, abs(n - 0.5));
    }
  }
  return col + 0.85 * sh;
}
)";

// The B-H trace: 127 segment distances a pixel, the costliest pixels of the panel.
constexpr std::string_view kScopes = R"(
vec3 bhScope(vec2 b, vec3 col, vec3 accent) {
  vec2 p = 2.55 * vec2(b.x - 0.5, 0.5 - b.y);
  col += vec3(0.06, 0.10, 0.15) * sstep(0.026, 0.004, min(abs(p.x), abs(p.y)));
  float r = length(p);
  col += vec3(0.04, 0.07, 0.11) * (sstep(0.022, 0.004, abs(r - 0.55)) + sstep(0.022, 0.004, abs(r - 1.05)));
  if (b.y >= 0.055 && b.y <= 0.125) {
    float gv = (b.y - 0.055) / 0.070;
    float s = sampleGlyph5x5(7, vec2((b.x - 0.050) / 0.068, gv)) + sampleGlyph5x5(11, vec2((b.x - 0.126) / 0.068, gv)) +
              sampleGlyph5x5(8, vec2((b.x - 0.202) / 0.068, gv));
    col += min(s, 1.0) * vec3(0.66, 0.80, 0.94) * 0.78;
  }
  float m = 1e9;
  vec2 a = vec2(bhHAt(0), bhBAt(0));
  for (int i = 0; i < 127; ++i) {
    vec2 nb = vec2(bhHAt(i + 1), bhBAt(i + 1));
    m = min(m, sdSegment(p, a, nb));
    a = nb;
  }
  col += accent * (0.48 * exp(-19.0 * m) + 0.95 * sstep(0.034, 0.006, m)) +
         vec3(1.0, 0.97, 0.90) * 0.55 * sstep(0.012, 0.002, m);
  float dq = length(p - vec2(bhHAt(127), bhBAt(127)));
  col += vec3(1.0, 0.88, 0.55) * (sstep(0.065, 0.012, dq) + 0.45 * exp(-18.0 * dq));
  return col;
}

vec3 bandColumns(vec2 s, float ly, vec3 col) {
  float bx = (s.x - 0.77) / 0.21;
  if (bx < 0.0 || bx > 1.0 || ly < 0.08 || ly > 0.92) return col;
  int band = clamp(int(4.0 * bx), 0, 3);
  float cell = fract(4.0 * bx);
  if (cell < 0.14 || cell > 0.86) return col;
  float y = 1.0 - (ly - 0.08) / 0.84;
  float mask = segmentMask(fract(24.0 * y), 0.08, 0.22, 0.92, 0.78);
  float l = clamp(U.bandEnergy[band], 0.04, 1.0);
  vec3 c = mix(vec3(0.22, 0.82, 1.00), vec3(1.00, 0.66, 0.20), float(band) / 3.0);
  if (y <= l) col += c * mask * (0.65 + 0.40 * y / max(0.05, l));
  else col += c * mask * 0.08;
  return col;
}

vec3 modScope(vec2 s, float my, vec2 fwM, vec3 col) {
  col += vec3(0.015, 0.022, 0.034) * grid(vec2(s.x, my), vec2(8.0, 4.0), fwM);
  col += vec3(0.07, 0.10, 0.14) * sstep(0.016, 0.002, abs(my - 0.5));
  if (my >= 0.055 && my <= 0.155) {
    float gv = (my - 0.055) / 0.100;
    float g = sampleGlyph5x5(9, vec2((s.x - 0.032) / 0.050, gv)) + sampleGlyph5x5(4, vec2((s.x - 0.092) / 0.050, gv)) +
              sampleGlyph5x5(10, vec2((s.x - 0.152) / 0.050, gv));
    col += min(g, 1.0) * vec3(0.66, 0.80, 0.94) * 0.78;
  }
  float xi = clamp(126.0 * s.x, 0.0, 126.0);
  int i0 = int(floor(xi));
  int i1 = min(127, i0 + 1);
  float f = xi - float(i0);
  float env = mix(clamp(modEnvAt(i0), 0.0, 1.0), clamp(modEnvAt(i1), 0.0, 1.0), f);
  float lfo = mix(clamp(modLfoAt(i0), -1.0, 1.0), clamp(modLfoAt(i1), -1.0, 1.0), f);
  float envY = 0.88 - 0.76 * env;
  float lfoY = 0.50 - 0.38 * lfo;
  if (my >= envY && my <= 0.88) {
    float fade = 1.0 - (my - envY) / max(0.02, 0.88 - envY);
    col += vec3(1.00, 0.64, 0.18) * 0.22 * fade * fade;
  }
  float span = abs(lfoY - 0.5);
  if (my >= min(lfoY, 0.5) && my <= max(lfoY, 0.5))
    col += vec3(0.22, 0.88, 1.00) * 0.20 * abs(my - 0.5) / max(0.02, span);
  float de = abs(my - envY);
  col += vec3(1.00, 0.68, 0.22) * (0.95 * sstep(0.028, 0.005, de) + 0.32 * exp(-30.0 * de));
  float dl = abs(my - lfoY);
  col += vec3(0.26, 0.90, 1.00) * (0.92 * sstep(0.026, 0.005, dl) + 0.28 * exp(-30.0 * dl));
  return col;
}

vec3 scopeZone(vec2 s, vec2 fwS, vec3 accent, vec3 sh) {
  vec3 col = vec3(0.014, 0.019, 0.028);
  if (s.y < 0.568) {
    float ly = s.y / 0.568;
    if (s.x < 0.75) col = bhScope(vec2(s.x / 0.75, ly), col, accent);
    else col = bandColumns(s, ly, col);
    return col + 0.75 * sh;
  }
  if (s.y < 0.584) return vec3(0.06, 0.08, 0.11) + vec3(0.24, 0.30, 0.40) * exp(-500.0 * abs(s.y - 0.576));
  float my = (s.y - 0.588) / 0.412;
  return modScope(s, my, vec2(fwS.x, fwS.y / 0.412), col) + 0.75 * sh;
}
)";

// The zone widths 0.575, 0.140 and 0.273 and two dividers of 0.006 add up to 1. Each zone
// subtracts its left edge and divides by its width, so q.x = 0.651 becomes 0.5 in the meters, the
// middle of the gain strip. Where a footprint is passed on, it is divided by the same width;
// otherwise grid lines would change thickness. sheen() gets the coordinate of the whole panel, so
// the highlight runs on across the zones. Freeze overrides the circuit's accent colour.
// queryHoverPopoverInfo splits the same panel at 0.575 and 0.722, so moving an edge here means
// moving it there too.
constexpr std::string_view kMain = R"(
vec4 orrinwakeV1FS(vec2 q, vec2 fw) {
  bool fz = U.frozen != 0;
  vec3 baseBg = fz ? vec3(0.016, 0.036, 0.060) : vec3(0.015, 0.020, 0.030);
  vec3 accent = fz ? vec3(0.45, 0.94, 1.00) : alloyAccent(U.driveCircuit);
  vec3 sh = sheen(q);
  vec3 col;
  if (q.x < 0.575) {
    col = tankZone(vec2(q.x / 0.575, q.y), vec2(fw.x / 0.575, fw.y), baseBg, accent, sh);
  } else if (q.x < 0.581) {
    col = vec3(0.06, 0.08, 0.11) + vec3(0.28, 0.34, 0.44) * exp(-900.0 * abs(q.x - 0.578));
  } else if (q.x < 0.721) {
    col = meterZone(vec2((q.x - 0.581) / 0.140, q.y), sh);
  } else if (q.x < 0.727) {
    col = vec3(0.06, 0.08, 0.11) + vec3(0.28, 0.34, 0.44) * exp(-900.0 * abs(q.x - 0.724));
  } else {
    col = scopeZone(vec2((q.x - 0.727) / 0.273, q.y), vec2(fw.x / 0.273, fw.y), accent, sh);
  }
  return vec4(col, 1.0);
}

void main() {
  vec2 fw = fwidth(uv);
  fragColor = orrinwakeV1FS(uv, fw);
}
)";

}  // namespace

// The view points into a string literal, so it stays valid for the whole run and nobody has to
// free it. The same text already opens visualShaderSource(); a shader that uses both would declare
// the block and its accessors twice and fail to compile.
std::string_view gpuUniformsBlockGlsl() { return kBlock; }

// Builds the text on the first call and hands out the same string from then on, so later calls
// cost no copying and a caller may keep the reference, or its c_str(), as long as static objects
// live. C++ guarantees that a local static is initialised once even when several threads arrive
// together, so no lock is needed. Nothing in the text depends on the state of the panel: circuit,
// topology and freeze are chosen at run time from U, so one compiled program serves every picture
// and a change of mode needs no rebuild.
const std::string& visualShaderSource() {
  // The lambda is called on the spot, which lets the string be put together in steps and still be
  // const afterwards. Its result initialises the static directly, so no half-built text can be
  // seen from outside.
  static const std::string source = [] {
    std::string s;
    // The order matters because GLSL needs a function declared before its first use: the block
    // comes first, since the zones read U and its accessors, then the helpers, then the zones, and
    // kMain last, since it calls tankZone, meterZone and scopeZone. The three zone pieces use
    // nothing of each other and could trade places. Every raw string starts and ends with a
    // newline, so the last line of one piece cannot run into the first line of the next. All
    // pieces share one global scope, so a new function must not repeat the name and parameters of
    // one in another piece.
    for (std::string_view part : {kBlock, kHelpers, kTank, kMeters, kScopes, kMain}) s += part;
    return s;
  }();
  return source;
}

}  // namespace varnholt::ui::gpu
