// The effect's grade of one pixel in OpenCL C: the same stages, in the same
// order and with the same constants, as the CPU kernel (shared/PixelKernel.cpp
// over PixelMath). The build puts the primaries matrices of the colour-space
// codes in front of this text (kCodes, kToAP1, kFromAP1), taken from
// PixelMath's own tables.
//
// The curves that PixelMath evaluates in double precision use double where
// the device has it.

#ifdef cl_khr_fp64
#pragma OPENCL EXTENSION cl_khr_fp64 : enable
typedef double real;
#else
typedef float real;
#endif

typedef struct {
    int width, height;
    uint sourceRowLength, destinationRowLength;
    int inputSpace, outputSpace;
    uchar flagA, flagB, padding26, padding27;
    float lift[3], gamma[3], gain[3], printerLights[3], pushPull[3], temperature[3];
    float saturation;
    float cmy[3];
    float gamutMix[3];
    float postProcessMix, contrastMix, negativeMix, printMix, blend, crunch;
    uint idtShaperSize;
    uint idtSize, contrastSize, negativeSize, printSize, odtSize;
    uint gamutSize[3];
    uint postProcessSize;
    uint odtShaperSize;
    uint testImageBytes, zonesLUTSize, zonesOverlayBytes, referenceBytes, referenceWidth, referenceHeight;
    int referenceCorner;
    uint reserved224, one228;
    uint preProcessSize;
    float preProcessMix;
} KernelParams;

// NaN and v <= 0 give 0.
float clamp01(float v) { return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f; }
float mixf(float a, float b, float t) { return a * (1.0f - t) + b * t; }
float luma709(float r, float g, float b) { return 0.2126f * r + 0.7152f * g + 0.0722f * b; }
// x^e for x > 0, else 0.
float powPositive(float x, float e) { return x > 0.0f ? pow(x, e) : 0.0f; }
float exponentOf(float amount) { return amount == 0.0f ? 100.0f : 1.0f / amount; }

float4 mul3(int i, __constant const float* m, float4 c) {
    __constant const float* a = m + 9 * i;
    return (float4)(a[0] * c.x + a[1] * c.y + a[2] * c.z, a[3] * c.x + a[4] * c.y + a[5] * c.z,
                    a[6] * c.x + a[7] * c.y + a[8] * c.z, 0.0f);
}

// ---- LUTs ----------------------------------------------------------------------------------

float3 lutEntry(__global const float* lut, uint n, int r, int g, int b) {
    __global const float* e = lut + 3 * (((size_t)b * n + (size_t)g) * n + (size_t)r);
    return (float3)(e[0], e[1], e[2]);
}

// Tetrahedral lookup, inputs clamped to 0..1; an input of 1 lies in the last cell.
float4 lut3D(__global const float* lut, uint n, float4 c) {
    if (n <= 1) return (float4)(lutEntry(lut, 1, 0, 0, 0), 1.0f);
    const float s = (float)(n - 1);
    const float x[3] = {clamp01(c.x) * s, clamp01(c.y) * s, clamp01(c.z) * s};
    int i[3];
    float f[3];
    for (int k = 0; k < 3; ++k) {
        int v = (int)x[k];
        if (v > (int)n - 2) v = (int)n - 2;
        i[k] = v;
        f[k] = x[k] - (float)v;
    }
    const int r = i[0], g = i[1], b = i[2];
    const float fr = f[0], fg = f[1], fb = f[2];
    const float3 c000 = lutEntry(lut, n, r, g, b), c111 = lutEntry(lut, n, r + 1, g + 1, b + 1);
    float3 out;
    if (fr >= fg && fg >= fb) {
        const float3 c100 = lutEntry(lut, n, r + 1, g, b), c110 = lutEntry(lut, n, r + 1, g + 1, b);
        out = c000 + fr * (c100 - c000) + fg * (c110 - c100) + fb * (c111 - c110);
    } else if (fr >= fb && fb >= fg) {
        const float3 c100 = lutEntry(lut, n, r + 1, g, b), c101 = lutEntry(lut, n, r + 1, g, b + 1);
        out = c000 + fr * (c100 - c000) + fb * (c101 - c100) + fg * (c111 - c101);
    } else if (fb >= fr && fr >= fg) {
        const float3 c001 = lutEntry(lut, n, r, g, b + 1), c101 = lutEntry(lut, n, r + 1, g, b + 1);
        out = c000 + fb * (c001 - c000) + fr * (c101 - c001) + fg * (c111 - c101);
    } else if (fg >= fr && fr >= fb) {
        const float3 c010 = lutEntry(lut, n, r, g + 1, b), c110 = lutEntry(lut, n, r + 1, g + 1, b);
        out = c000 + fg * (c010 - c000) + fr * (c110 - c010) + fb * (c111 - c110);
    } else if (fg >= fb && fb >= fr) {
        const float3 c010 = lutEntry(lut, n, r, g + 1, b), c011 = lutEntry(lut, n, r, g + 1, b + 1);
        out = c000 + fg * (c010 - c000) + fb * (c011 - c010) + fr * (c111 - c011);
    } else {
        const float3 c001 = lutEntry(lut, n, r, g, b + 1), c011 = lutEntry(lut, n, r, g + 1, b + 1);
        out = c000 + fb * (c001 - c000) + fg * (c011 - c001) + fr * (c111 - c011);
    }
    return (float4)(out, 1.0f);
}

float4 mixLut(float4 c, __global const float* lut, uint n, float m) {
    const float4 l = lut3D(lut, n, c);
    return (float4)(mixf(c.x, l.x, m), mixf(c.y, l.y, m), mixf(c.z, l.z, m), mixf(c.w, l.w, m));
}

float lut1D(__global const float* lut, uint n, int channel, float x) {
    const float t = clamp01(x) * (float)(n - 1);
    const int i = (int)t;
    const int j = i < (int)n - 1 ? i + 1 : i;
    const float f = t - (float)i;
    const float a = lut[3 * i + channel], b = lut[3 * j + channel];
    return (b - a) * f + a;
}

// A shaper column that rises from 0 like a power below 1 (a display encode)
// is read on its first step as the power through its first entries, as
// PixelMath's Lut1DEncode reads it; other columns, and the rest, linearly.
float lut1DEncode(__global const float* lut, uint n, int channel, float x) {
    const float t = clamp01(x) * (float)(n - 1);
    if (t < 1.0f && n >= 3) {
        const float c0 = lut[channel], c1 = lut[3 + channel], c2 = lut[6 + channel];
        if (c0 == 0.0f && c1 > 0.0f && c2 > c1 && c2 < 2.0f * c1) {
            const float power = log2(c2 / c1);
            const float floorT = 1.0f / 512.0f;
            return t >= floorT ? c1 * pow(t, power) : c1 * pow(floorT, power) * (t / floorT);
        }
    }
    return lut1D(lut, n, channel, x);
}

// A transform's table between the columns of its shaper (shaperSize 0: the
// table alone): the first column maps each channel before the table, the
// second each channel after it.
float4 shapedLut3D(__global const float* lut, uint n, __global const float* shaper, uint shaperSize, float4 c) {
    if (shaperSize == 0 || !shaper) return lut3D(lut, n, c);
    c = (float4)(lut1D(shaper, shaperSize, 0, c.x), lut1D(shaper, shaperSize, 0, c.y), lut1D(shaper, shaperSize, 0, c.z),
                 c.w);
    c = lut3D(lut, n, c);
    return (float4)(lut1DEncode(shaper, shaperSize, 1, c.x), lut1DEncode(shaper, shaperSize, 1, c.y),
                    lut1DEncode(shaper, shaperSize, 1, c.z), 1.0f);
}

// ---- Curves (code value <-> linear) ------------------------------------------------------------

real LogC3Decode(real v) {
    return v > 0.149658 ? (pow((real)10.0, (v - 0.385537) / 0.24719) - 0.052272) / 5.555556 : (v - 0.092809) / 5.367655;
}
real LogC3Encode(real x) {
    return x > 0.010591 ? 0.24719 * log10(5.555556 * x + 0.052272) + 0.385537 : 5.367655 * x + 0.092809;
}
float LogC4Decode(float v) {
    return v < 0.0f ? 0.11359722f * v - 0.018056994f
                    : (exp2(14.0f * (v - 0.092864126f) / 0.9071359f + 6.0f) - 64.0f) / 2231.8264f;
}
float LogC4Encode(float x) {
    return x < -0.018056994f ? (x + 0.018056994f) / 0.11359722f
                             : (log2(2231.8264f * x + 64.0f) - 6.0f) / 14.0f * 0.9071359f + 0.092864126f;
}
float AppleLogDecode(float v) {
    if (v >= 0.2085553f) return exp2((v - 0.69336945f) / 0.08550479f) - 0.00964052f;
    if (v >= 0.0f) return sqrt(v / 47.287113f) - 0.05641088f;
    return -0.05641088f;
}
float AppleLogEncode(float x) {
    if (x >= 0.01f) return 0.08550479f * log2(x + 0.00964052f) + 0.69336945f;
    if (x >= -0.05641088f) return 47.287113f * (x + 0.05641088f) * (x + 0.05641088f);
    return 0.0f;
}
float BMD5Decode(float v) {
    return v < 0.13388377f ? (v - 0.09246575f) / 8.283606f : exp((v - 0.5300133f) / 0.08692876f) - 0.0054940726f;
}
float BMD5Encode(float x) {
    return x < 0.005f ? 8.283606f * x + 0.09246575f : 0.08692876f * log(x + 0.0054940726f) + 0.5300133f;
}
float CLogDecode(float v) {
    return v < 0.12512247f ? -(pow(10.0f, (0.12512247f - v) / 0.45310178f) - 1.0f) / 10.1596f
                           : (pow(10.0f, (v - 0.12512247f) / 0.45310178f) - 1.0f) / 10.1596f;
}
float CLogEncode(float x) {
    return x < 0.0f ? 0.12512247f - 0.45310178f * log10(1.0f - 10.1596f * x)
                    : 0.12512247f + 0.45310178f * log10(10.1596f * x + 1.0f);
}
float CLog2Decode(float v) {
    return v < 0.092864126f ? -(pow(10.0f, (0.092864126f - v) / 0.24136077f) - 1.0f) / 87.09937f
                            : (pow(10.0f, (v - 0.092864126f) / 0.24136077f) - 1.0f) / 87.09937f;
}
float CLog2Encode(float x) {
    return x <= 0.0f ? 0.092864126f - 0.24136077f * log10(1.0f - 87.09937f * x)
                     : 0.092864126f + 0.24136077f * log10(87.09937f * x + 1.0f);
}
float CLog3Decode(float v) {
    if (v < 0.09746547f) return -(pow(10.0f, (0.12783901f - v) / 0.36726844f) - 1.0f) / 14.98325f;
    if (v <= 0.15277891f) return (v - 0.12512219f) / 1.9754798f;
    return (pow(10.0f, (v - 0.12240537f) / 0.36726844f) - 1.0f) / 14.98325f;
}
float CLog3Encode(float x) {
    if (x < -0.014f) return 0.12783901f - 0.36726844f * log10(1.0f - 14.98325f * x);
    if (x <= 0.014f) return 1.9754798f * x + 0.12512219f;
    return 0.12240537f + 0.36726844f * log10(14.98325f * x + 1.0f);
}
real DLogDecode(real v) {
    return v <= 0.14 ? (v - 0.0929) / 6.025 : (pow((real)10.0, 3.89616 * v - 2.27752) - 0.0108) / 0.9892;
}
real DLogEncode(real x) {
    return x <= 0.0078 ? 6.025 * x + 0.0929 : 0.256663 * log10(0.9892 * x + 0.0108) + 0.584555;
}
float FLogDecode(float v) {
    return v >= 0.10053778f ? pow(10.0f, (v - 0.790453f) / 0.344676f) / 0.555556f - 0.017042387f
                            : (v - 0.092864f) / 8.735631f;
}
float FLogEncode(float x) {
    return x >= 0.00089f ? 0.344676f * log10(0.555556f * x + 0.009468f) + 0.790453f : 8.735631f * x + 0.092864f;
}
float LLogDecode(float v) {
    return v <= 0.138f ? (v - 0.09f) * 0.125f : (pow(10.0f, (v - 0.6f) / 0.27f) - 0.0115f) / 1.3f;
}
float LLogEncode(float x) { return x <= 0.006f ? 8.0f * x + 0.09f : 0.27f * log10(1.3f * x + 0.0115f) + 0.6f; }
float NLogDecode(float v) {
    if (v < 0.44183773f) {
        const float y = v / 0.6353861f;
        return y * y * y - 0.0075f;
    }
    return exp((v - 0.6050831f) / 0.14662756f);
}
float NLogEncode(float x) {
    if (x < 0.328f) {
        const float y = x + 0.0075f;
        return 0.6353861f * copysign(pow(fabs(y), 0.33333334f), y);
    }
    return 0.14662756f * log(x) + 0.6050831f;
}
float VLogDecode(float v) {
    return v < 0.181f ? (v - 0.125f) / 5.6f : pow(10.0f, (v - 0.598206f) / 0.241514f) - 0.00873f;
}
float VLogEncode(float x) { return x < 0.01f ? 5.6f * x + 0.125f : 0.241514f * log10(x + 0.00873f) + 0.598206f; }
float Log3G10Decode(float v) {
    return v < 0.0f ? v / 15.1927f - 0.01f : (pow(10.0f, v / 0.224282f) - 1.0f) / 155.97533f - 0.01f;
}
float Log3G10Encode(float x) {
    const float y = x + 0.01f;
    return y < 0.0f ? 15.1927f * y : 0.224282f * log10(155.97533f * y + 1.0f);
}
float SLog1Decode(float v) {
    const float y = (1023.0f * v - 64.0f) / 876.0f;
    return v > 0.08797654f ? 0.9f * (pow(10.0f, (y - 0.616596f - 0.03f) / 0.432699f) - 0.037584f)
                           : 0.9f * (y - 0.030001223f) / 5.0f;
}
float SLog1Encode(float x) {
    const float linearBreak = 0.9f * ((90.0f - 64.0f) / 876.0f - 0.030001223f) / 5.0f;
    const float y = x >= linearBreak ? 0.432699f * log10(x / 0.9f + 0.037584f) + 0.03f + 0.616596f
                                     : 5.0f * (x / 0.9f) + 0.030001223f;
    return (876.0f * y + 64.0f) / 1023.0f;
}
float SLog2Decode(float v) {
    const float y = (1023.0f * v - 64.0f) / 876.0f;
    return v > 0.08797654f ? 0.9f * (pow(10.0f, (y - 0.616596f - 0.03f) / 0.432699f) - 0.037584f) * 219.0f / 155.0f
                           : 0.9f * (y - 0.030001223f) / 3.5388129f;
}
float SLog2Encode(float x) {
    const float y = x >= 0.0f ? 0.432699f * log10(155.0f * x / 197.1f + 0.037584f) + 0.616596f + 0.03f
                              : (x / 0.9f) * 3.5388129f + 0.030001223f;
    return (876.0f * y + 64.0f) / 1023.0f;
}
real SLog3Decode(real v) {
    return v >= 0.16736099187966763 ? 0.19 * pow((real)10.0, (1023.0 * v - 420.0) / 261.5) - 0.01
                                    : (1023.0 * v - 95.0) * 0.01125 / 76.21029469289999;
}
real SLog3Encode(real x) {
    return x >= 0.01125 ? (420.0 + 261.5 * log10((x + 0.01) / 0.19)) / 1023.0
                        : (76.21029469289999 * x / 0.01125 + 95.0) / 1023.0;
}
real ProtuneDecode(real v) { return (pow((real)113.0, v) - 1.0) / 112.0; }
real ProtuneEncode(real x) { return log(112.0 * x + 1.0) / 4.727387818712341; }
float DaVinciIntermediateDecode(float v) {
    return v <= 0.02740668f ? v / 10.444268f : exp2(v / 0.07329248f - 7.0f) - 0.0075f;
}
float DaVinciIntermediateEncode(float x) {
    return x <= 0.00262409f ? 10.444268f * x : (log2(x + 0.0075f) + 7.0f) * 0.07329248f;
}
float JPLog2Decode(float v) { return v <= 0.16129032f ? (v - 0.0907775f) / 10.367739f : exp2(20.46f * v - 10.5f); }
float JPLog2Encode(float x) {
    return x <= 0.0068011764f ? 10.367739f * x + 0.0907775f : (log(x) / 0.6931472f + 10.5f) / 20.46f;
}
float ACEScctDecode(float v) { return v <= 0.15525115f ? (v - 0.072905533f) / 10.540237f : exp2(17.52f * v - 9.72f); }
float ACEScctEncode(float x) {
#ifdef cl_khr_fp64
    return x <= 0.0078125f ? 10.540237f * x + 0.072905533f : (float)((log2((double)x) + 9.72) / 17.52);
#else
    return x <= 0.0078125f ? 10.540237f * x + 0.072905533f : (log2(x) + 9.72f) / 17.52f;
#endif
}
float ACESccDecode(float v) {
    if (v <= -0.3013698630136986f) return 2.0f * (exp2(17.52f * v - 9.72f) - 1.52587890625e-05f);
    if (v >= 1.4679963120447153f) return 65504.0f;
    return exp2(17.52f * v - 9.72f);
}
float ACESccEncode(float x) {
    if (x <= 0.0f) return -0.35844749f;
    if (x < 3.0517578125e-05f) return (log2(1.52587890625e-05f + 0.5f * x) + 9.72f) / 17.52f;
    return (log2(x) + 9.72f) / 17.52f;
}
float DisplayDecode(float v, float gamma, float k) { return k * pow(fmax(0.0f, v), gamma); }
float DisplayEncode(float x, float inverseGamma, float k) { return fmax(0.0f, pow(fmax(0.0f, x / k), inverseGamma)); }
float PQDecode(float v) {
    const float p = (float)pow((real)fmax(0.0f, v), (real)0.012683313515655966);
    return 100.0f * pow(fmax(0.0f, p - 0.8359375f) / (18.8515625f - 18.6875f * p), 6.2773948f);
}
float PQEncode(float x) {
    const float y = fmax(0.0f, 0.01f * x);
    const float q = pow(y, 0.1593017578125f);
    return pow(fmax(0.0f, (18.8515625f * q + 0.8359375f) / (1.0f + 18.6875f * q)), 78.84375f);
}

// The curve of code at one value: decode (code value to linear) or encode.
float curve(int code, float v, int decode) {
    switch (code) {
        case 100: return decode ? (float)LogC3Decode(v) : (float)LogC3Encode(v);
        case 110: return decode ? LogC4Decode(v) : LogC4Encode(v);
        case 116: return decode ? AppleLogDecode(v) : AppleLogEncode(v);
        case 120: return decode ? BMD5Decode(v) : BMD5Encode(v);
        case 129: return decode ? CLogDecode(v) : CLogEncode(v);
        case 130: return decode ? CLog2Decode(v) : CLog2Encode(v);
        case 140: return decode ? CLog3Decode(v) : CLog3Encode(v);
        case 150: return decode ? (float)DLogDecode(v) : (float)DLogEncode(v);
        case 153: return decode ? FLogDecode(v) : FLogEncode(v);
        case 155: return decode ? LLogDecode(v) : LLogEncode(v);
        case 157: return decode ? NLogDecode(v) : NLogEncode(v);
        case 160: return decode ? VLogDecode(v) : VLogEncode(v);
        case 170: return decode ? Log3G10Decode(v) : Log3G10Encode(v);
        case 178: return decode ? SLog1Decode(v) : SLog1Encode(v);
        case 179: return decode ? SLog2Decode(v) : SLog2Encode(v);
        case 180:
        case 190: return decode ? (float)SLog3Decode(v) : (float)SLog3Encode(v);
        case 200: return decode ? (float)ProtuneDecode(v) : (float)ProtuneEncode(v);
        case 210: return decode ? DaVinciIntermediateDecode(v) : DaVinciIntermediateEncode(v);
        case 215: return decode ? JPLog2Decode(v) : JPLog2Encode(v);
        case 220:
        case 230: return decode ? DisplayDecode(v, 2.4f, 3.5f) : DisplayEncode(v, 0.41666666f, 3.5f);
        case 240: return decode ? DisplayDecode(v, 2.6f, 3.5f) : DisplayEncode(v, 0.3846154f, 3.5f);
        case 250: return decode ? DisplayDecode(v, 2.2f, 3.5000002f) : DisplayEncode(v, 0.45454544f, 3.5000002f);
        case 260:
        case 270: return decode ? PQDecode(v) : PQEncode(v);
        case 280: return decode ? ACEScctDecode(v) : ACEScctEncode(v);
        case 290: return decode ? ACESccDecode(v) : ACESccEncode(v);
        default: return v;  // 300 (ACEScg) and 310 (ACES 2065-1: matrices only)
    }
}

int codeIndex(int code) {
    for (int i = 0; i < kCodeCount; ++i)
        if (kCodes[i] == code) return i;
    return -1;
}

// Code values of the space at table row i into ACEScg, and back.
float4 toACEScg(int i, float4 c) {
    const int code = kCodes[i];
    const float4 v = (float4)(curve(code, c.x, 1), curve(code, c.y, 1), curve(code, c.z, 1), 0.0f);
    return mul3(i, kToAP1, v);
}
float4 fromACEScg(int i, float4 c) {
    const int code = kCodes[i];
    const float4 p = mul3(i, kFromAP1, c);
    return (float4)(curve(code, p.x, 0), curve(code, p.y, 0), curve(code, p.z, 0), 0.0f);
}

float compressDistance(float d, float threshold, float scale) {
    if (d < threshold) return d;
    const float y = (d - threshold) / scale;
    return threshold + scale * y / pow(1.0f + pow(y, 1.2f), 0.8333333f);
}

float4 gamutCompress(float4 c) {
    const float ach = c.x > c.y ? (c.x > c.z ? c.x : c.z) : (c.y > c.z ? c.y : c.z);
    if (ach == 0.0f) return (float4)(0.0f, 0.0f, 0.0f, c.w);
    const float a = fabs(ach);
    const float dr = compressDistance((ach - c.x) / a, 0.815f, 0.32730192f);
    const float dg = compressDistance((ach - c.y) / a, 0.803f, 0.28593805f);
    const float db = compressDistance((ach - c.z) / a, 0.88f, 0.14682145f);
    return (float4)(ach - dr * a, ach - dg * a, ach - db * a, c.w);
}

float4 CSIN(float4 c, int code) {
    if (code < 110 || code > 310) return c;
    const int i = codeIndex(code);
    if (i < 0) return c;
    float4 lin = toACEScg(i, c);
    if (code != 280 && code != 290 && code != 300) lin = gamutCompress(lin);
    float4 out = fromACEScg(codeIndex(100), lin);
    out.w = c.w;
    return out;
}

float4 CSOUT(float4 c, int code) {
    int i = codeIndex(code);
    if (i < 0) i = codeIndex(100);
    float4 out = fromACEScg(i, toACEScg(codeIndex(100), c));
    out.w = c.w;
    return out;
}

// ---- Pictures ---------------------------------------------------------------------------------------

float4 sample16(__global const ushort* p) {
    return (float4)(p[0] / 65535.0f, p[1] / 65535.0f, p[2] / 65535.0f, p[3] / 65535.0f);
}

float4 overlayImage(float x, float y, float frameWidth, float frameHeight, float imageWidth, float imageHeight,
                    __global const ushort* image, int corner) {
    const float4 outside = (float4)(0.0f, 0.0f, 0.0f, -1.0f);
    if (!(imageWidth >= 1.0f) || !(imageHeight >= 1.0f)) return outside;
    const float s = fmin(frameWidth / (2.0f * imageWidth), frameHeight / (2.0f * imageHeight));
    if (!(s > 0.0f)) return outside;
    const float w = s * imageWidth, h = s * imageHeight;
    const float x0 = (corner == 1 || corner == 3) ? frameWidth - w : 0.0f;
    const float y0 = (corner == 0 || corner == 1) ? frameHeight - h : 0.0f;
    if (!(x >= x0 && x < x0 + w && y >= y0 && y < y0 + h)) return outside;
    const int iw = (int)imageWidth, ih = (int)imageHeight;
    int col = (int)((x - x0) / s), row = (int)((y - y0) / s);
    col = col < 0 ? 0 : (col >= iw ? iw - 1 : col);
    row = row < 0 ? 0 : (row >= ih ? ih - 1 : row);
    return sample16(image + ((size_t)iw * (size_t)row + (size_t)col) * 4);
}

void capture(__global ushort* buffer, float4 c, int x, int y, int width, int height) {
    __global ushort* slot = buffer + ((size_t)(height - 1 - y) * (size_t)width + (size_t)x) * 4;
    slot[0] = (ushort)(clamp01(c.x) * 65535.0f);
    slot[1] = (ushort)(clamp01(c.y) * 65535.0f);
    slot[2] = (ushort)(clamp01(c.z) * 65535.0f);
    slot[3] = (ushort)(clamp01(c.w) * 65535.0f);
}

// A frame-sized picture's pixel, or null past its bytes.
__global const ushort* framePixel(__global const ushort* image, uint bytes, int x, int y, int width) {
    const size_t index = ((size_t)y * (size_t)width + (size_t)x) * 4;
    if (!image || (index + 4) * 2 > (size_t)bytes) return 0;
    return image + index;
}

__kernel void applyEffectKernel(__global const KernelParams* p, __global const float* source,
                                __global float* destination, __global const ushort* testImage,
                                __global const float* shapers, __global const float* idtLUT,
                                __global const float* contrastLUT, __global const float* negativeLUT,
                                __global const float* printLUT, __global const float* gamutR,
                                __global const float* gamutG, __global const float* gamutB,
                                __global const float* postProcessLUT, __global const float* odtLUT,
                                __global const float* zonesLUT, __global const ushort* zonesOverlay,
                                __global const ushort* referenceImage, __global ushort* processedCapture,
                                __global ushort* unprocessedCapture, __global const float* preProcessLUT,
                                int4 window, long sourceOrigin,
                                long sourceStride, long destinationOrigin, long destinationStride) {
    // The work item's pixel of the window (x, y, width, height within the frame).
    if ((int)get_global_id(0) >= window.z || (int)get_global_id(1) >= window.w) return;
    const int x = window.x + (int)get_global_id(0), y = window.y + (int)get_global_id(1);
    const int width = p->width, height = p->height;
    if (x >= width || y >= height) return;
    // Rows may be padded or stored top-down: signed strides in floats.
    const float4 in = vload4(0, source + (sourceOrigin + (long)y * sourceStride + (long)x * 4));
    float4 c = in;
    // 1. Gamut limit.
    __global const float* gamut[3] = {gamutR, gamutG, gamutB};
    for (int ch = 0; ch < 3; ++ch)
        if (p->gamutSize[ch] != 0 && gamut[ch]) c = mixLut(c, gamut[ch], p->gamutSize[ch], 1.0f - p->gamutMix[ch]);
    // 2. Input transform.
    if (p->inputSpace < 1001) c = CSIN(c, p->inputSpace);
    else if (p->idtSize != 0 && idtLUT) c = shapedLut3D(idtLUT, p->idtSize, shapers, p->idtShaperSize, c);
    // 3. The ungraded frame.
    if (unprocessedCapture) capture(unprocessedCapture, c, x, y, width, height);
    // 4. Test picture.
    if (p->testImageBytes != 0) {
        __global const ushort* t = framePixel(testImage, p->testImageBytes, x, y, width);
        if (t) c = (float4)(t[0] / 65535.0f, t[1] / 65535.0f, t[2] / 65535.0f, 1.0f);
    }
    float4 u = c;
    // 5. The show look's pre-process table, the first look stage.
    if (p->preProcessSize != 0 && preProcessLUT) {
        const float4 l = lut3D(preProcessLUT, p->preProcessSize, c);
        c = (float4)(mixf(c.x, l.x, p->preProcessMix), mixf(c.y, l.y, p->preProcessMix),
                     mixf(c.z, l.z, p->preProcessMix), c.w);
    }
    float v[3] = {c.x, c.y, c.z};
    // Crunch.
    if (p->crunch > 0.0f) {
        const float layer = powPositive(luma709(v[0], v[1], v[2]), 0.6770481f);
        for (int ch = 0; ch < 3; ++ch) {
            const float s = v[ch] * v[ch] + 2.0f * v[ch] * layer * (1.0f - v[ch]);
            v[ch] = v[ch] + p->crunch * (s - v[ch]);
        }
    }
    const float pushPull = exponentOf(p->pushPull[0]);
    for (int ch = 0; ch < 3; ++ch) {
        // 6. Printer lights, lift, gain.
        float t = v[ch] + p->printerLights[ch];
        t = t + (1.0f - t) * p->lift[ch];
        t = clamp01(clamp01(t) * p->gain[ch]);
        // 7. Gamma.
        t = clamp01(powPositive(t, exponentOf(p->gamma[ch])));
        // 8. Temperature and subtractive colour.
        t = clamp01(t * p->temperature[ch]);
        t = 1.0f - clamp01((1.0f - t) * p->cmy[ch]);
        // 9. Push/pull.
        v[ch] = clamp01(powPositive(t, pushPull));
    }
    // 10. Saturation.
    {
        const float Y = luma709(v[0], v[1], v[2]);
        for (int ch = 0; ch < 3; ++ch) v[ch] = clamp01(Y + p->saturation * (v[ch] - Y));
    }
    // 11. Look LUTs.
    if (p->contrastSize != 0 && contrastLUT)
        for (int ch = 0; ch < 3; ++ch) v[ch] = mixf(v[ch], lut1D(contrastLUT, p->contrastSize, ch, v[ch]), p->contrastMix);
    c = (float4)(v[0], v[1], v[2], 1.0f);
    if (p->negativeSize != 0 && negativeLUT) c = mixLut(c, negativeLUT, p->negativeSize, p->negativeMix);
    if (p->printSize != 0 && printLUT) c = mixLut(c, printLUT, p->printSize, p->printMix);
    if (p->postProcessSize != 0 && postProcessLUT) c = mixLut(c, postProcessLUT, p->postProcessSize, p->postProcessMix);
    // 12. The graded frame.
    if (processedCapture) capture(processedCapture, c, x, y, width, height);
    // 13. Zones LUT.
    if (p->zonesLUTSize != 0 && zonesLUT) c = lut3D(zonesLUT, p->zonesLUTSize, c);
    // 14. Reference picture.
    if (p->referenceBytes != 0 && referenceImage) {
        const float4 r = overlayImage((float)x, (float)y, (float)width, (float)height, (float)p->referenceWidth,
                                      (float)p->referenceHeight, referenceImage, p->referenceCorner);
        if (r.w >= 0.0f) c = u = r;
    }
    // 15. Output transform.
    if (p->outputSpace < 1001) {
        c = CSOUT(c, p->outputSpace);
        u = CSOUT(u, p->outputSpace);
    } else if (p->odtSize != 0 && odtLUT) {
        // The output shaper follows the input's in the shapers' buffer.
        __global const float* odtShaper = shapers ? shapers + 3 * (size_t)p->idtShaperSize : 0;
        c = shapedLut3D(odtLUT, p->odtSize, odtShaper, p->odtShaperSize, c);
        u = shapedLut3D(odtLUT, p->odtSize, odtShaper, p->odtShaperSize, u);
    }
    // 16. Global blend (1: the grade itself).
    float4 out = c;
    if (p->blend != 1.0f) out = (float4)(mixf(u.x, c.x, p->blend), mixf(u.y, c.y, p->blend), mixf(u.z, c.z, p->blend), 0.0f);
    // 17. Zones guide.
    if (p->zonesOverlayBytes != 0) {
        __global const ushort* g = framePixel(zonesOverlay, p->zonesOverlayBytes, x, y, width);
        if (g && g[3] != 0) out = (float4)(g[0] / 65535.0f, g[1] / 65535.0f, g[2] / 65535.0f, 0.0f);
    }
    // 18. The source's alpha.
    out.w = in.w;
    vstore4(out, 0, destination + (destinationOrigin + (long)y * destinationStride + (long)x * 4));
}
