#pragma once
// The arguments of the kernel "applyEffectKernelTex", the grade of the Final
// Cut Pro effect: one EffectParams record (buffer 3), the source frame
// (texture 1), the destination frame (texture 2), up to ten LUT textures
// (4 to 13) and the input and output transforms' shapers (14, 15). A LUT
// texture holds RGBA 32-bit float texels: a 3D table of size n as n x (n x n)
// texels (slice b at rows b x n onwards), a 1D table as n x 1 (a long one on
// over whole rows). A slot whose present flag is 0 is not read.

#include <cstddef>
#include <cstdint>

namespace vxai::vxengine {

// Slope, offset, power (three floats and an unused word each) and saturation.
struct SopParams {
    float slope[3];
    float pad0;
    float offset[3];
    float pad1;
    float power[3];
    float pad2;
    float saturation;
    float pad3[3];
};
static_assert(sizeof(SopParams) == 64);
static_assert(offsetof(SopParams, offset) == 16 && offsetof(SopParams, power) == 32);
static_assert(offsetof(SopParams, saturation) == 48);

// The look: its SOP (all-zero slopes and powers stand for none), each stage's
// flag and amount, and the blend of the look with the colour entering it
// (globalMix; the flag is never set).
struct LookBlock {
    SopParams sop;
    std::int32_t prepFlag;
    float prepMix;
    std::int32_t tempFlag;
    float tempMix;
    std::int32_t subFlag;
    float sub[3];  // c, m, y
    std::int32_t pushPullFlag;
    float pushPullMix;
    std::int32_t satFlag;
    float satMix;
    std::int32_t negFlag;
    float negMix;
    std::int32_t crunchFlag;
    float crunchMix;
    std::int32_t conFlag;
    float conMix;
    std::int32_t gamutFlag;
    float gamutMix;
    std::int32_t postFlag;
    float postMix;
    std::int32_t globalFlag;
    float globalMix;
};
static_assert(sizeof(LookBlock) == 160);
static_assert(offsetof(LookBlock, prepFlag) == 64 && offsetof(LookBlock, tempFlag) == 72);
static_assert(offsetof(LookBlock, subFlag) == 80 && offsetof(LookBlock, sub) == 84);
static_assert(offsetof(LookBlock, pushPullFlag) == 96 && offsetof(LookBlock, satFlag) == 104);
static_assert(offsetof(LookBlock, negFlag) == 112 && offsetof(LookBlock, crunchFlag) == 120);
static_assert(offsetof(LookBlock, conFlag) == 128 && offsetof(LookBlock, gamutFlag) == 136);
static_assert(offsetof(LookBlock, postFlag) == 144 && offsetof(LookBlock, globalFlag) == 152);
static_assert(offsetof(LookBlock, globalMix) == 156);

// The kernel's parameter record; every byte not named is 0.
struct EffectParams {
    std::int32_t gamutRedPresent;
    float gamutRed;
    std::int32_t gamutGreenPresent;
    float gamutGreen;
    std::int32_t gamutBluePresent;
    float gamutBlue;
    std::uint8_t pad0[8];
    SopParams sop;  // the shot grade
    LookBlock look;
    std::int32_t idtPresent;
    std::int32_t odtPresent;
    // The input and output transforms' shapers (1D textures 14 and 15) are bound.
    std::int32_t idtShaperPresent;
    std::int32_t odtShaperPresent;
};
static_assert(sizeof(EffectParams) == 272);
static_assert(offsetof(EffectParams, sop) == 32 && offsetof(EffectParams, look) == 96);
static_assert(offsetof(EffectParams, look) + offsetof(LookBlock, prepFlag) == 160);
static_assert(offsetof(EffectParams, look) + offsetof(LookBlock, negFlag) == 208);
static_assert(offsetof(EffectParams, look) + offsetof(LookBlock, conFlag) == 224);
static_assert(offsetof(EffectParams, look) + offsetof(LookBlock, gamutFlag) == 232);
static_assert(offsetof(EffectParams, look) + offsetof(LookBlock, postFlag) == 240);
static_assert(offsetof(EffectParams, idtPresent) == 256 && offsetof(EffectParams, odtPresent) == 260);
static_assert(offsetof(EffectParams, idtShaperPresent) == 264 && offsetof(EffectParams, odtShaperPresent) == 268);

// Binding indices.
enum EffectTexBinding : unsigned {
    eEffectTexSource = 1,
    eEffectTexDestination = 2,
    eEffectTexParams = 3,  // buffer
    eEffectTexIDT = 4,
    eEffectTexPreProcess = 5,
    eEffectTexContrast = 6,
    eEffectTexNegative = 7,
    eEffectTexPrint = 8,
    eEffectTexGamutRed = 9,
    eEffectTexGamutGreen = 10,
    eEffectTexGamutBlue = 11,
    eEffectTexPostProcess = 12,
    eEffectTexODT = 13,
    eEffectTexIDTShaper = 14,
    eEffectTexODTShaper = 15,
};

}  // namespace vxai::vxengine
