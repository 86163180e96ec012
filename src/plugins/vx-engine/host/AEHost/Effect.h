#pragma once
// The After Effects / Premiere Pro effect interface as the "VX Engine" effect
// and its test host use it: commands, records, extras, callbacks and the
// named suites. Values (commands, flags, errors, four-character codes) are
// the hosts'; the record layouts are this tree's own, shared by the plug-in
// and vxai-effecthost, which are built from the same header.
//
// Plain C declarations: the entry points cross a dlopen boundary.

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef int32_t PF_Err;
typedef int32_t A_Err;
typedef int32_t PF_Cmd;
typedef int32_t PF_ParamIndex;
typedef uint32_t PF_PixelFormat;

// A four-character code with its first character in the highest byte (the
// After Effects form: 'ae32', 'PrMr').
#define VXAI_FOURCC(a, b, c, d) \
    ((uint32_t)(uint8_t)(a) << 24 | (uint32_t)(uint8_t)(b) << 16 | (uint32_t)(uint8_t)(c) << 8 | (uint32_t)(uint8_t)(d))
// Premiere's form: the first character in the lowest byte ('@CDA' = 0x41444340).
#define VXAI_PR_FOURCC(a, b, c, d) \
    ((uint32_t)(uint8_t)(a) | (uint32_t)(uint8_t)(b) << 8 | (uint32_t)(uint8_t)(c) << 16 | (uint32_t)(uint8_t)(d) << 24)

// ---- Commands -----------------------------------------------------------------
enum {
    PF_Cmd_ABOUT = 0,
    PF_Cmd_GLOBAL_SETUP = 1,
    PF_Cmd_GLOBAL_SETDOWN = 3,
    PF_Cmd_PARAMS_SETUP = 4,
    PF_Cmd_RENDER = 11,
    PF_Cmd_USER_CHANGED_PARAM = 13,
    PF_Cmd_ARBITRARY_CALLBACK = 22,
    PF_Cmd_SMART_PRE_RENDER = 23,
    PF_Cmd_SMART_RENDER = 24,
};

// ---- Errors -------------------------------------------------------------------
enum {
    PF_Err_NONE = 0,
    PF_Err_OUT_OF_MEMORY = 4,
    A_Err_MISSING_SUITE = 13,
    PF_Err_INTERNAL_STRUCT_DAMAGED = 512,
    PF_Err_BAD_CALLBACK_PARAM = 516,
};

// ---- Flags --------------------------------------------------------------------
#define PF_OutFlag_USE_OUTPUT_EXTENT 0x40u
#define PF_OutFlag_DISPLAY_ERROR_MESSAGE 0x100u
#define PF_OutFlag_DEEP_COLOR_AWARE 0x2000000u
#define PF_OutFlag_SEND_UPDATE_PARAMS_UI 0x4000000u
#define PF_OutFlag2_SUPPORTS_SMART_RENDER 0x400u
#define PF_OutFlag2_FLOAT_COLOR_AWARE 0x1000u
#define PF_OutFlag2_SUPPORTS_THREADED_RENDERING 0x8000000u

enum {
    PF_PUI_NO_ECW_UI = 8,
    PF_PUI_INVISIBLE = 512,
};
enum {
    PF_ParamFlag_CANNOT_TIME_VARY = 2,
    PF_ParamFlag_SUPERVISE = 64,
};
enum { PF_ChangeFlag_CHANGED_VALUE = 1 };

// ---- Pixel formats ------------------------------------------------------------
#define PF_PixelFormat_ARGB32 VXAI_FOURCC('a', 'r', 'g', 'b')   // 8-bit
#define PF_PixelFormat_ARGB64 VXAI_FOURCC('a', 'e', '1', '6')   // 16-bit
#define PF_PixelFormat_ARGB128 VXAI_FOURCC('a', 'e', '3', '2')  // 32-bit float
#define PF_PixelFormat_INVALID VXAI_FOURCC('b', 'a', 'd', 'f')
// Premiere's main-memory formats as the effect sees them, written like the
// After Effects codes so that 'bgra' and 'argb' stay two formats.
#define PrPixelFormat_BGRA_4444_8u VXAI_FOURCC('b', 'g', 'r', 'a')
#define PrPixelFormat_BGRA_4444_16u VXAI_FOURCC('B', 'g', 'r', 'a')
#define PrPixelFormat_BGRA_4444_32f VXAI_FOURCC('B', 'G', 'r', 'a')
#define PrPixelFormat_GPU_BGRA_4444_32f VXAI_PR_FOURCC('@', 'C', 'D', 'A')  // 0x41444340
#define PrPixelFormat_GPU_BGRA_4444_16f VXAI_PR_FOURCC('@', 'C', 'D', 'a')  // 0x61444340
#define PrPixelFormat_Invalid VXAI_PR_FOURCC('b', 'a', 'd', 'f')

#define PF_APPL_ID_PREMIERE VXAI_FOURCC('P', 'r', 'M', 'r')
#define PF_APPL_ID_AFTER_EFFECTS VXAI_FOURCC('F', 'X', 'T', 'C')

// ---- Handles --------------------------------------------------------------------
// A movable block of host memory, only ever used through the handle suite.
typedef struct PF_OpaqueHandle* PF_Handle;
typedef PF_Handle PF_ArbitraryH;
typedef struct PF_ProgPtr_* PF_ProgPtr;  // the host's effect reference

// ---- Geometry and worlds --------------------------------------------------------
typedef struct {
    int32_t left, top, right, bottom;
} PF_LRect;
typedef PF_LRect PF_Rect;

// A frame in main memory. `rowbytes` may be negative: the first row in
// memory is then the image's last row and `data` points at the image's first
// row as the host addresses it (its rows run downwards in memory from there
// by rowbytes).
typedef struct PF_LayerDef {
    int32_t width;
    int32_t height;
    int32_t rowbytes;
    uint32_t world_flags;
    void* data;
    PF_LRect extent_hint;
    void* platform_ref;  // the host's own
} PF_LayerDef;
typedef PF_LayerDef PF_EffectWorld;

// ---- Parameters -----------------------------------------------------------------
enum {
    PF_Param_LAYER = 0,
    PF_Param_SLIDER = 2,
    PF_Param_CHECKBOX = 4,
    PF_Param_BUTTON = 6,
    PF_Param_POPUP = 7,
    PF_Param_ARBITRARY_DATA = 9,
    PF_Param_FLOAT_SLIDER = 10,
    PF_Param_GROUP_START = 13,
    PF_Param_GROUP_END = 14,
};
#define PF_MAX_EFFECT_PARAM_NAME_LEN 31

typedef struct {
    int32_t value;
    int32_t valid_min, valid_max;
    int32_t slider_min, slider_max;
    int32_t dephault;
} PF_SliderDef;

typedef struct {
    double value;
    float valid_min, valid_max;
    float slider_min, slider_max;
    double dephault;
    int16_t precision;
    int16_t display_flags;
    uint32_t fs_flags;
    float curve_tolerance;
} PF_FloatSliderDef;

typedef struct {
    int32_t value;  // the first byte is the state
    char dephault;
    const char* nameptr;  // the label
} PF_CheckBoxDef;

typedef struct {
    int32_t value;  // 1-based choice
    int16_t num_choices;
    int16_t dephault;
    const char* namesptr;  // choices separated by "|"; "(-" is a separator
} PF_PopupDef;

typedef struct {
    int32_t value;
    const char* namesptr;  // the label
} PF_ButtonDef;

typedef struct {
    int16_t id;
    int16_t pad;
    PF_ArbitraryH dephault;
    PF_ArbitraryH value;
    void* refconPV;
} PF_ArbitraryDef;

typedef struct PF_ParamDef {
    int32_t change_flags;
    int32_t ui_flags;
    int32_t ui_width, ui_height;
    int32_t param_type;
    char name[PF_MAX_EFFECT_PARAM_NAME_LEN + 1];
    int32_t flags;
    int32_t uu_id;  // the persistent id
    union {
        PF_LayerDef ld;
        PF_SliderDef sd;
        PF_FloatSliderDef fs_d;
        PF_CheckBoxDef bd;
        PF_PopupDef pd;
        PF_ButtonDef button_d;
        PF_ArbitraryDef arb_d;
    } u;
} PF_ParamDef;
typedef PF_ParamDef** PF_ParamList;

// ---- in_data, out_data ------------------------------------------------------------
typedef int32_t A_long;
typedef uint32_t A_u_long;

typedef struct PF_InteractCallbacks {
    PF_Err (*checkout_param)(PF_ProgPtr effect_ref, PF_ParamIndex index, int32_t what_time, int32_t time_step,
                             uint32_t time_scale, PF_ParamDef* param);
    PF_Err (*checkin_param)(PF_ProgPtr effect_ref, PF_ParamDef* param);
    PF_Err (*add_param)(PF_ProgPtr effect_ref, PF_ParamIndex index, PF_ParamDef* def);
} PF_InteractCallbacks;

typedef struct PF_UtilCallbacks {
    // The host's string formatter (C printf formatting).
    int (*ansi_sprintf)(char* buffer, const char* format, ...);
} PF_UtilCallbacks;

typedef struct SPBasicSuite SPBasicSuite;

typedef struct PF_InData {
    PF_InteractCallbacks inter;
    PF_UtilCallbacks* utils;
    PF_ProgPtr effect_ref;
    uint32_t appl_id;
    int32_t num_params;
    int32_t what_cpu;
    int32_t current_time;
    int32_t time_step;
    int32_t total_time;
    int32_t local_time_step;
    uint32_t time_scale;
    int32_t width, height;
    SPBasicSuite* pica_basicP;
} PF_InData;

#define PF_RETURN_MSG_LEN 255
typedef struct PF_OutData {
    uint32_t my_version;
    char name[32];
    int32_t num_params;
    uint32_t out_flags;
    uint32_t out_flags2;
    char return_msg[PF_RETURN_MSG_LEN + 1];
} PF_OutData;

// Version word of my_version.
#define PF_VERSION(vers, subvers, bugvers, stage, build) \
    ((uint32_t)((vers) & 0x7F) << 19 | (uint32_t)((subvers) & 0xF) << 15 | (uint32_t)((bugvers) & 0xF) << 11 | \
     (uint32_t)((stage) & 0x3) << 9 | (uint32_t)((build) & 0x1FF))
enum { PF_Stage_DEVELOP = 0, PF_Stage_ALPHA = 1, PF_Stage_BETA = 2, PF_Stage_RELEASE = 3 };

// ---- Extras -----------------------------------------------------------------------
typedef struct {
    PF_ParamIndex param_index;
} PF_UserChangedParamExtra;

enum {
    PF_Arbitrary_NEW_FUNC = 0,
    PF_Arbitrary_DISPOSE_FUNC = 1,
    PF_Arbitrary_COPY_FUNC = 2,
    PF_Arbitrary_FLAT_SIZE_FUNC = 3,
    PF_Arbitrary_FLATTEN_FUNC = 4,
    PF_Arbitrary_UNFLATTEN_FUNC = 5,
    PF_Arbitrary_INTERP_FUNC = 6,
    PF_Arbitrary_COMPARE_FUNC = 7,
    PF_Arbitrary_PRINT_SIZE_FUNC = 8,
    PF_Arbitrary_PRINT_FUNC = 9,
    PF_Arbitrary_SCAN_FUNC = 10,
};
enum {
    PF_ArbCompare_EQUAL = 0,
    PF_ArbCompare_LESS = 1,
    PF_ArbCompare_MORE = 2,
    PF_ArbCompare_NOT_EQUAL = 3,
};

typedef struct PF_ArbParamsExtra {
    int16_t id;  // the parameter's id
    int16_t padding;
    int32_t which_function;
    union {
        struct { void* refconPV; PF_ArbitraryH* arbPH; } new_func_params;
        struct { void* refconPV; PF_ArbitraryH arbH; } dispose_func_params;
        struct { void* refconPV; PF_ArbitraryH src_arbH; PF_ArbitraryH* dst_arbPH; } copy_func_params;
        struct { void* refconPV; PF_ArbitraryH arbH; uint32_t* flat_data_sizePLu; } flat_size_func_params;
        struct { void* refconPV; PF_ArbitraryH arbH; uint32_t buf_sizeLu; void* flat_dataPV; } flatten_func_params;
        struct { void* refconPV; uint32_t buf_sizeLu; const void* flat_dataPV; PF_ArbitraryH* arbPH; } unflatten_func_params;
        struct { void* refconPV; PF_ArbitraryH left_arbH; PF_ArbitraryH right_arbH; double tF; PF_ArbitraryH* interpPH; } interp_func_params;
        struct { void* refconPV; PF_ArbitraryH a_arbH; PF_ArbitraryH b_arbH; int32_t* compareP; } compare_func_params;
        struct { void* refconPV; PF_ArbitraryH arbH; uint32_t* print_sizePLu; } print_size_func_params;
        struct { void* refconPV; uint32_t print_flags; PF_ArbitraryH arbH; uint32_t print_sizeLu; char* print_bufferPC; } print_func_params;
        struct { void* refconPV; const char* bufPC; uint32_t bytes_to_scanLu; PF_ArbitraryH* arbPH; } scan_func_params;
    } u;
} PF_ArbParamsExtra;

// Smart render.
typedef struct {
    PF_LRect rect;
    int16_t field;
    int16_t channel_mask;
    uint8_t preserve_rgb_of_zero_alpha;
    uint8_t unused[3];
} PF_RenderRequest;

typedef struct {
    PF_LRect result_rect;
    PF_LRect max_result_rect;
    int32_t solid;
    int32_t reserved;
} PF_CheckoutResult;

typedef struct {
    PF_RenderRequest output_request;
    int16_t bitdepth;
} PF_PreRenderInput;

typedef struct {
    PF_LRect result_rect;
    PF_LRect max_result_rect;
    uint8_t solid;
    uint8_t reserved;
    uint16_t flags;
} PF_PreRenderOutput;

typedef struct {
    PF_Err (*checkout_layer)(PF_ProgPtr effect_ref, PF_ParamIndex index, int32_t checkout_idL,
                             const PF_RenderRequest* req, int32_t what_time, int32_t time_step, uint32_t time_scale,
                             PF_CheckoutResult* checkout_result);
} PF_PreRenderCallbacks;

typedef struct {
    PF_PreRenderInput* input;
    PF_PreRenderOutput* output;
    PF_PreRenderCallbacks* cb;
} PF_PreRenderExtra;

typedef struct {
    PF_RenderRequest output_request;
    int16_t bitdepth;
} PF_SmartRenderInput;

typedef struct {
    PF_Err (*checkout_layer_pixels)(PF_ProgPtr effect_ref, int32_t checkout_idL, PF_EffectWorld** pixels);
    PF_Err (*checkin_layer_pixels)(PF_ProgPtr effect_ref, int32_t checkout_idL);
    PF_Err (*checkout_output)(PF_ProgPtr effect_ref, PF_EffectWorld** output);
} PF_SmartRenderCallbacks;

typedef struct {
    PF_SmartRenderInput* input;
    PF_SmartRenderCallbacks* cb;
} PF_SmartRenderExtra;

// ---- Suites -------------------------------------------------------------------------
// Suites are looked up by name and version through the basic suite; an
// unknown pair answers A_Err_MISSING_SUITE and no suite.
struct SPBasicSuite {
    A_Err (*AcquireSuite)(const char* name, int32_t version, const void** suite);
    A_Err (*ReleaseSuite)(const char* name, int32_t version);
};

#define kPFHandleSuite "PF Handle Suite"
#define kPFHandleSuiteVersion2 2
typedef struct {
    PF_Handle (*host_new_handle)(uint64_t size);  // null when it cannot be allocated
    void* (*host_lock_handle)(PF_Handle handle);
    void (*host_unlock_handle)(PF_Handle handle);
    void (*host_dispose_handle)(PF_Handle handle);
    uint64_t (*host_get_handle_size)(PF_Handle handle);
    PF_Err (*host_resize_handle)(uint64_t new_size, PF_Handle* handle);
} PF_HandleSuite2;

#define kPFWorldSuite "PF World Suite"
#define kPFWorldSuiteVersion2 2
typedef struct {
    PF_Err (*PF_GetPixelFormat)(const PF_EffectWorld* world, PF_PixelFormat* pixel_format);
} PF_WorldSuite2;

#define kPFPixelFormatSuite "PF Pixel Format Suite"
#define kPFPixelFormatSuiteVersion1 1
typedef struct {
    PF_Err (*AddSupportedPixelFormat)(PF_ProgPtr effect_ref, uint32_t pixel_format);
    PF_Err (*ClearSupportedPixelFormats)(PF_ProgPtr effect_ref);
    PF_Err (*GetPixelFormat)(const PF_EffectWorld* world, uint32_t* pixel_format);
} PF_PixelFormatSuite1;

#define kPFParamUtilsSuite "PF Param Utils Suite"
#define kPFParamUtilsSuiteVersion3 3
typedef struct {
    PF_Err (*PF_UpdateParamUI)(PF_ProgPtr effect_ref, PF_ParamIndex param_index, const PF_ParamDef* def);
} PF_ParamUtilsSuite3;

// The effect entry: cmd, in_data, out_data, params, output, extra.
typedef PF_Err (*PF_EffectEntry)(PF_Cmd cmd, PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[],
                                 PF_LayerDef* output, void* extra);

#ifdef __cplusplus
}  // extern "C"
#endif
