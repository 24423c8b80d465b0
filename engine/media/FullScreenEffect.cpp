/*
 * Runs post-processing passes over the picture in m_source and writes the result back into it.
 * Create picks the effect for an item type, Init fixes its range of views and makes its uniforms,
 * SetSource sizes its targets and sets up the views, SetParameters copies in the item's words, and
 * Render submits the passes. That order matters: the views are numbered from m_firstView, and most
 * Init overrides put parameters back to defaults. Every pass goes through Pass, which draws one
 * oversized triangle with the textures and uniforms bound just before. Passes feed each other
 * through frame buffers, so a view that reads a target needs a higher id than the view that fills
 * it. Shutdown releases the uniforms and targets.
 */
#include "engine/media/FullScreenEffect.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "engine/media/RenderProgram.h"
#include "engine/media/RenderSystem.h"

namespace PL {

namespace {

// The time effects animate with, read through the render system's engine state.
float EngineTime() {
    // Without a getTime hook the time stays 0, so effects animated by it stand still instead of
    // failing.
    const RenderEngineState& state = RenderSystem_Linux::GetEngineState();
    return state.getTime ? state.getTime() : 0.0f;
}

// Copied byte for byte into the transient buffer, so the field order and types must match
// FullScreenLayout: three floats of position, then two of texture coordinates.
struct FullScreenVertex {
    float x, y, z;
    float u, v;
};

const gpu::VertexLayout& FullScreenLayout() {
    // Built on the first call and shared by all effects afterwards; Init calls this once so that
    // the first draw finds it ready.
    static gpu::VertexLayout layout = [] {
        gpu::VertexLayout l;
        l.begin()
            .add(gpu::Attrib::Position, 3, gpu::AttribType::Float)
            .add(gpu::Attrib::TexCoord0, 2, gpu::AttribType::Float)
            .end();
        return l;
    }();
    return layout;
}

// Clamping keeps filter taps that fall beyond an edge on the border pixels instead of wrapping to
// the opposite side of the picture.
constexpr uint64_t kTargetFlags = gpu::TEXTURE_RT | gpu::SAMPLER_U_CLAMP | gpu::SAMPLER_V_CLAMP;
// Source and destination both count in full, so a pass adds its light to what the target already
// holds.
constexpr uint64_t kAdditive = gpu::STATE_DEFAULT | gpu::stateBlendFunc(gpu::BLEND_ONE, gpu::BLEND_ONE);

// Effect items carry only floats, so a switch is on when its word is above zero; 0, negative
// values and NaN all read as off.
bool Flag(float word) { return word > 0.0f; }

} // namespace

// Releases no GPU objects: the owner has to call Shutdown first, while the virtual DestroyTargets
// still reaches the derived class.
FullScreenEffect::~FullScreenEffect() = default;

void FullScreenEffect::Init(gpu::ViewId firstView) {
    const gpu::Caps* caps = gpu::getCaps();
    m_originBottomLeft = caps->originBottomLeft;
    m_homogeneousDepth = caps->homogeneousDepth;
    m_firstView = firstView;
    // The range is inclusive: a chain effect with 9 views starting at 10 ends at 18. GetViewCount
    // is virtual, so the derived class decides the length.
    m_lastView = static_cast<gpu::ViewId>(firstView + GetViewCount() - 1);
    (void)FullScreenLayout();
    // Zeroing the size makes the next SetSource with a real size differ from the stored one, so
    // targets are created even when the same source returns after a Shutdown.
    m_width = 0;
    m_height = 0;
    m_halfTexel = 0.0f; // only Direct3D 9 samples texel corners
}

// Programs are left alone, since they were looked up in the program manager and not created here.
// The stored source and size stay, so Init must run again before SetSource can rebuild the targets
// of an unchanged source.
void FullScreenEffect::Shutdown() {
    for (gpu::UniformHandle* uniform : m_uniforms) DestroyUniform(*uniform);
    m_uniforms.clear();
    DestroyTargets();
}

void FullScreenEffect::MakeUniforms(std::initializer_list<UniformName> uniforms) {
    for (const UniformName& u : uniforms) {
        *u.handle = MakeUniform(u.name);
        // The address of the member is kept, not the handle, so that Shutdown can reset the member
        // itself. The effect must therefore not be moved or copied between Init and Shutdown.
        m_uniforms.push_back(u.handle);
    }
}

// The old targets go first, while the fields still describe them; the new size must be stored
// before CreateTargets, which derives its level sizes and views from it.
void FullScreenEffect::SetSource(gpu::FrameBufferHandle source, int32_t width, int32_t height) {
    if (source == m_source && width == m_width && height == m_height) return;
    DestroyTargets();
    m_source = source;
    m_width = width;
    m_height = height;
    // A collapsed stage has no frame buffer; views set up now would fall
    // back to the back buffer.
    if (gpu::isValid(source) && width > 0 && height > 0) CreateTargets();
}

void FullScreenEffect::GetTargetSize(int, int32_t& width, int32_t& height) const {
    width = 0;
    height = 0;
}

// Halves the size shift times, rounding down, with a floor of one pixel: Side(1080, 4) is 67,
// while Side(3, 2) would be 0 and becomes 1. Negative sizes count as zero. The result can
// therefore be used as a divisor.
int32_t FullScreenEffect::Side(int32_t size, int shift) { return std::max(1, std::max(size, 0) >> shift); }

// The corners (-1,0), (1,0) and (1,2) enclose the unit square that SetupView's projection maps to
// the whole view; the slanted edge just touches its corner (0,1). The size only has to be
// positive: the same triangle fills a view of any size, so chain passes hand in the full picture
// size too.
bool FullScreenEffect::SubmitFullScreenTriangle(int32_t width, int32_t height) {
    if (width <= 0 || height <= 0) return false;
    const gpu::VertexLayout& layout = FullScreenLayout();
    // Asking first means a full transient buffer costs this one pass, not a partial allocation.
    if (gpu::getAvailTransientVertexBuffer(3, layout) < 3) return false;
    gpu::TransientVertexBuffer tvb;
    gpu::allocTransientVertexBuffer(&tvb, 3, layout);
    if (!tvb.data) return false;
    const float h = m_halfTexel;
    const float w = static_cast<float>(width);
    const float hh = static_cast<float>(height);
    float v0 = h / hh;
    float v2 = 2.0f + h / hh;
    // Where textures start at the bottom, v has to run against y. With a zero half texel, v0 and
    // v2 go from 0 and 2 to 1 and -1, so the top of the view (y = 0) samples v = 1 and its bottom
    // (y = 1) samples v = 0.
    if (m_originBottomLeft) {
        std::swap(v0, v2);
        v0 -= 1.0f;
        v2 -= 1.0f;
    }
    const FullScreenVertex vertices[3] = {
        {-1.0f, 0.0f, 0.0f, -1.0f + h / w, v0},
        {1.0f, 0.0f, 0.0f, 1.0f + h / hh, v0},
        {1.0f, 2.0f, 0.0f, 1.0f + h / hh, v2},
    };
    std::memcpy(tvb.data, vertices, sizeof(vertices));
    gpu::setVertexBuffer(0, &tvb, 0, 3);
    return true;
}

bool FullScreenEffect::Pass(gpu::ViewId view, gpu::ProgramHandle program, uint64_t state) {
    if (!gpu::isValid(program) || !SubmitFullScreenTriangle(m_width, m_height)) {
        // Callers bind textures before calling Pass, so a skipped draw has to drop them or they
        // would stay attached to the next draw submitted.
        gpu::discard();
        return false;
    }
    gpu::setState(state);
    gpu::submit(view, program, 0);
    RenderSystem_Linux::Get().UseView(view);
    return true;
}

// Gives the view a projection with x and y running from 0 to 1 and y = 0 at the top, which the
// full-screen triangle is built for. ReserveView marks the id with the render system, so it must
// be one from the effect's own range.
void FullScreenEffect::SetupView(gpu::ViewId view, gpu::FrameBufferHandle target, int32_t width, int32_t height,
                                 const char* name) {
    float identity[16];
    float proj[16];
    gpu::mtxIdentity(identity);
    gpu::mtxOrtho(proj, 0.0f, 1.0f, 1.0f, 0.0f, 0.0f, 100.0f, 0.0f, m_homogeneousDepth);
    gpu::setViewRect(view, 0, 0, width, height);
    gpu::setViewTransform(view, identity, proj);
    gpu::setViewFrameBuffer(view, target);
    RenderSystem_Linux::Get().ReserveView(view);
    gpu::setViewName(view, name);
}

// The last view is for the sprites that follow, not for a pass, so the render system configures it
// in place of the unit-square projection used by SetupView.
void FullScreenEffect::SetupLastView(const char* name) {
    RenderSystem_Linux& rs = RenderSystem_Linux::Get();
    rs.ConfigureView(m_lastView);
    rs.ReserveView(m_lastView);
    gpu::setViewName(m_lastView, name);
}

gpu::ProgramHandle FullScreenEffect::LoadProgram(const char* file) {
    RenderProgram* program = GetRenderProgramManager().Get(file);
    // A program that cannot be found yields a default handle; Pass checks the handle before it
    // draws.
    return program ? program->program : gpu::ProgramHandle();
}

gpu::UniformHandle FullScreenEffect::MakeUniform(const char* name) {
    // The name's prefix decides the type: "s_tex" becomes a sampler and "u_time" a vec4. A sampler
    // named without "s_" would be created with the wrong type.
    const bool sampler = std::strncmp(name, "s_", 2) == 0;
    return gpu::createUniform(name, sampler ? gpu::UniformType::Sampler : gpu::UniformType::Vec4);
}

// Resetting the handle after the destroy makes a repeated call harmless.
void FullScreenEffect::DestroyUniform(gpu::UniformHandle& handle) {
    if (gpu::isValid(handle)) gpu::destroy(handle);
    handle = gpu::UniformHandle();
}

void FullScreenEffect::DestroyFrameBuffer(gpu::FrameBufferHandle& handle) {
    if (gpu::isValid(handle)) gpu::destroy(handle);
    handle = gpu::FrameBufferHandle();
}

void FullScreenEffect::BindInput(uint8_t stage, gpu::UniformHandle sampler, gpu::FrameBufferHandle input) {
    // With an invalid input the stage is left unbound, but the pass that follows is still
    // submitted.
    if (gpu::isValid(input)) gpu::setTexture(stage, sampler, gpu::getTexture(input));
}

void FullScreenEffect::SetVec4(gpu::UniformHandle handle, float x, float y, float z, float w) {
    const float v[4] = {x, y, z, w};
    gpu::setUniform(handle, v);
}

// Gives the view count before an effect exists, so these numbers must agree with each class's
// GetViewCount: 9 for the chains, 2 for noise, 3 for the two-pass effects. The range test relies
// on the numeric order of the effect types.
uint16_t FullScreenEffect::ViewCountFor(int32_t type) {
    switch (type) {
    case kEffectBloom:
    case kEffectBlur: return 9;
    case kEffectNoise: return 2;
    default: return type >= kEffectDistortion && type <= kEffectColorTint ? 3 : 0;
    }
}

// The caller owns the returned object, which is unusable until Init has run. One ColorAdjustment
// class serves a whole range of types and tells them apart in SetParameters.
FullScreenEffect* FullScreenEffect::Create(int32_t type) {
    switch (type) {
    case kEffectBloom: return new Bloom();
    case kEffectBlur: return new Blur();
    case kEffectNoise: return new Noise();
    case kEffectVHS: return new VHS();
    case kEffectPixelate: return new Pixelate();
    case kEffectDistortion: return new Distortion();
    default:
        return type >= kEffectChromaticAberration && type <= kEffectColorTint ? new ColorAdjustment() : nullptr;
    }
}

// ---- Chain effects

void ChainEffect::CreateTargets() {
    char name[64];
    // Level k is the picture halved k + 1 times: 1920x1080 gives 960x540, 480x270, 240x135 and
    // 120x67. View k renders into level k.
    for (int k = 0; k < kLevels; ++k) {
        DestroyFrameBuffer(m_chain[k]);
        const int32_t w = Side(m_width, k + 1);
        const int32_t h = Side(m_height, k + 1);
        m_chain[k] = gpu::createFrameBuffer(uint16_t(w), uint16_t(h), gpu::TextureFormat::RGBA32F, kTargetFlags);
        std::snprintf(name, sizeof(name), "%s Downsample Step %d", m_name, k);
        SetupView(gpu::ViewId(m_firstView + k), m_chain[k], w, h, name);
    }
    for (int j = 0; j < kLevels - 1; ++j) {
        // The way up reuses the same buffers in reverse: views 4, 5 and 6 render into levels 2, 1
        // and 0. The offsets 4 and 7 here, the 9 views and the indices in Bloom::Render all assume
        // kLevels is 4 and must change with it.
        const int level = kLevels - 2 - j;
        std::snprintf(name, sizeof(name), "%s Upsample Step %d", m_name, j);
        SetupView(gpu::ViewId(m_firstView + 4 + j), m_chain[level], Side(m_width, level + 1), Side(m_height, level + 1),
                  name);
    }
    std::snprintf(name, sizeof(name), "%s Combine", m_name);
    SetupView(gpu::ViewId(m_firstView + 7), m_source, Side(m_width, 0), Side(m_height, 0), name);
    std::snprintf(name, sizeof(name), "%s Above Layer", m_name);
    SetupLastView(name);
}

void ChainEffect::DestroyTargets() {
    for (gpu::FrameBufferHandle& fb : m_chain) DestroyFrameBuffer(fb);
}

void ChainEffect::GetTargetSize(int level, int32_t& width, int32_t& height) const {
    // Sizes are reported only for levels that have a frame buffer, so a collapsed stage or a level
    // out of range gives 0 by 0.
    const bool made = level >= 0 && level < kLevels && gpu::isValid(m_chain[level]);
    width = made ? Side(m_width, level + 1) : 0;
    height = made ? Side(m_height, level + 1) : 0;
}

// ---- Bloom

void Bloom::Init(gpu::ViewId firstView) {
    FullScreenEffect::Init(firstView);
    m_downsample = LoadProgram("shaders/bloom_downsample.prog");
    m_upsample = LoadProgram("shaders/bloom_upsample.prog");
    m_combine = LoadProgram("shaders/bloom_combine.prog");
    MakeUniforms({{&m_sAlbedo, "s_albedo"}, {&m_sTex, "s_tex"}, {&m_sLight, "s_light"}, {&m_uPixelSize, "u_pixelSize"},
                  {&m_uIntensity, "u_intensity"}, {&m_uThreshold, "u_threshold"}});
    intensity = 1.0f;
    threshold = 0.7f;
}


void Bloom::SetParameters(int32_t, const EffectWords& words) {
    intensity = words.word[0];
    threshold = words.word[1];
}

void Bloom::CreateTargets() {
    // The base sets up the chain and its views; the full-size scene copy is the one resource Bloom
    // adds, and DestroyTargets mirrors this.
    ChainEffect::CreateTargets();
    if (gpu::isValid(m_sceneCopy)) gpu::destroy(m_sceneCopy);
    m_sceneCopy = gpu::TextureHandle();
    m_sceneCopy = gpu::createTexture2D(uint16_t(Side(m_width, 0)), uint16_t(Side(m_height, 0)), false, 1,
                                           gpu::TextureFormat::RGB8,
                                           gpu::TEXTURE_BLIT_DST | gpu::SAMPLER_U_CLAMP | gpu::SAMPLER_V_CLAMP);
}

void Bloom::DestroyTargets() {
    ChainEffect::DestroyTargets();
    if (gpu::isValid(m_sceneCopy)) gpu::destroy(m_sceneCopy);
    m_sceneCopy = gpu::TextureHandle();
}

void Bloom::Render() {
    const gpu::ViewId v = m_firstView;
    // Downsample 0 keeps only the light above the threshold.
    BindInput(0, m_sTex, m_source);
    SetVec4(m_uPixelSize, PixelW(0), PixelH(0));
    SetVec4(m_uThreshold, threshold);
    Pass(v, m_downsample);
    // Each step reads the level above it, and PixelW(k) is the pixel size of that input, not of
    // the target. The threshold is 0 here because the first step has already cut the dim light.
    for (int k = 1; k < kLevels; ++k) {
        BindInput(0, m_sTex, m_chain[k - 1]);
        SetVec4(m_uPixelSize, PixelW(k), PixelH(k));
        SetVec4(m_uThreshold, 0.0f);
        Pass(gpu::ViewId(v + k), m_downsample);
    }
    for (int j = 0; j < kLevels - 1; ++j) {
        // Step j reads level 3 - j and adds it onto level 2 - j, which still holds its own
        // downsampled light. After three steps level 0 has gathered the light of all four levels.
        BindInput(0, m_sTex, m_chain[3 - j]);
        SetVec4(m_uPixelSize, PixelW(4 - j), PixelH(4 - j));
        SetVec4(m_uIntensity, intensity);
        Pass(gpu::ViewId(v + 4 + j), m_upsample, kAdditive);
    }
    if (gpu::isValid(m_sceneCopy) && gpu::isValid(m_source)) {
        // The combine draws into m_source, so it samples this copy. The blit is queued in the
        // combine's own view, later than the views that read the untouched source.
        gpu::blit(gpu::ViewId(v + 7), m_sceneCopy, 0, 0, gpu::getTexture(m_source));
        gpu::setTexture(0, m_sAlbedo, m_sceneCopy);
    }
    BindInput(1, m_sLight, m_chain[0]);
    SetVec4(m_uPixelSize, PixelW(1), PixelH(1));
    SetVec4(m_uIntensity, intensity);
    Pass(gpu::ViewId(v + 7), m_combine);
}

// ---- Blur

void Blur::Init(gpu::ViewId firstView) {
    FullScreenEffect::Init(firstView);
    m_downsample = LoadProgram("shaders/blur_downsample.prog");
    m_upsample = LoadProgram("shaders/blur_upsample.prog");
    MakeUniforms({{&m_sTex, "s_tex"}, {&m_uPixelSize, "u_pixelSize"}, {&m_uAmount, "u_amount"}});
    amount = 1.0f;
}


void Blur::SetParameters(int32_t, const EffectWords& words) { amount = words.word[0]; }

void Blur::Render() {
    // Written as a negated comparison so that a NaN amount also skips the effect. The source then
    // stays as it was.
    if (!(amount > 0.0f)) return;
    int levels = 4;
    float spread = amount;
    // Weak blurs use one level less and a larger spread: 0.2 gives three levels at a spread of
    // 1.6, while 0.3 gives four levels at 0.3.
    if (amount < 0.3f) {
        levels = 3;
        spread = amount * 8.0f;
    }
    const gpu::ViewId v = m_firstView;
    for (int k = 0; k < levels; ++k) {
        BindInput(0, m_sTex, k == 0 ? m_source : m_chain[k - 1]);
        SetVec4(m_uPixelSize, PixelW(k), PixelH(k));
        SetVec4(m_uAmount, spread);
        Pass(gpu::ViewId(v + k), m_downsample);
    }
    // Walks up from the deepest level used, reading level t + 1 into level t. CreateTargets tied
    // level t to view 6 - t, so with three levels the steps use views 5 and 6, and views 3 and 4
    // get no draw. Unlike Bloom's, these passes do not add to the level below them.
    for (int t = levels - 2; t >= 0; --t) {
        BindInput(0, m_sTex, m_chain[t + 1]);
        SetVec4(m_uPixelSize, PixelW(t + 2), PixelH(t + 2));
        SetVec4(m_uAmount, spread);
        Pass(gpu::ViewId(v + 6 - t), m_upsample);
    }
    // The last step goes from the half-size level 0 straight back into the source through view 7.
    BindInput(0, m_sTex, m_chain[0]);
    SetVec4(m_uPixelSize, PixelW(1), PixelH(1));
    SetVec4(m_uAmount, spread);
    Pass(gpu::ViewId(v + 7), m_upsample);
}

// ---- Noise

void Noise::Init(gpu::ViewId firstView) {
    FullScreenEffect::Init(firstView);
    m_color = LoadProgram("shaders/noise_color.prog");
    m_mono = LoadProgram("shaders/noise_mono.prog");
    MakeUniforms({{&m_uAlpha, "u_alpha"}, {&m_uTime, "u_time"}});
    alpha = 1.0f;
    mono = false;
    blendMode = 0;
    time = 0.0f;
}


void Noise::SetParameters(int32_t, const EffectWords& words) {
    alpha = words.word[0];
    mono = Flag(words.word[1]);
    // Converting a float outside the int32 range is undefined, hence the clamp; the upper bound is
    // the largest float below 2^31. Fractions are dropped, so 2.9 selects mode 2.
    blendMode = static_cast<int32_t>(std::clamp(words.word[2], -2147483648.0f, 2147483520.0f));
    time = words.word[3];
}

// Noise never samples the scene, so it needs no intermediate target and blends straight into the
// source; this is why it takes two views and not three.
void Noise::CreateTargets() {
    SetupView(m_firstView, m_source, Side(m_width, 0), Side(m_height, 0), "Noise");
    SetupLastView("Noise Above Layer");
}

void Noise::Render() {
    if (!(alpha > 0.0f)) return;
    SetVec4(m_uAlpha, alpha);
    SetVec4(m_uTime, time, float(m_width), float(m_height));
    uint64_t state = gpu::STATE_DEFAULT;
    // Mode 1 mixes by the noise's alpha, 2 adds it, 3 keeps the darker and 4 the lighter value per
    // channel. Other values leave the default state without a blend function.
    switch (blendMode) {
    case 1: state |= gpu::stateBlendFunc(gpu::BLEND_SRC_ALPHA, gpu::BLEND_INV_SRC_ALPHA); break;
    case 2: state |= gpu::stateBlendFunc(gpu::BLEND_ONE, gpu::BLEND_ONE); break;
    case 3:
        state |= gpu::stateBlendFunc(gpu::BLEND_ONE, gpu::BLEND_ONE) | gpu::stateBlendEquation(gpu::EQUATION_MIN);
        break;
    case 4:
        state |= gpu::stateBlendFunc(gpu::BLEND_ONE, gpu::BLEND_ONE) | gpu::stateBlendEquation(gpu::EQUATION_MAX);
        break;
    default: break;
    }
    Pass(m_firstView, mono ? m_mono : m_color, state);
}

// ---- Two-pass effects

void TwoPassEffect::CreateTargets() {
    DestroyFrameBuffer(m_target);
    const int32_t w = Side(m_width, 0);
    const int32_t h = Side(m_height, 0);
    m_target = gpu::createFrameBuffer(uint16_t(w), uint16_t(h), gpu::TextureFormat::RGB8, kTargetFlags);
    SetupView(m_firstView, m_target, w, h, m_firstName);
    SetupView(gpu::ViewId(m_firstView + 1), m_source, w, h, m_secondName);
    SetupLastView(m_lastName);
}

void TwoPassEffect::DestroyTargets() { DestroyFrameBuffer(m_target); }

// ---- Colour adjustment

void ColorAdjustment::Init(gpu::ViewId firstView) {
    FullScreenEffect::Init(firstView);
    m_tint = LoadProgram("shaders/color_tint.prog");
    m_desaturate = LoadProgram("shaders/color_desaturate.prog");
    m_sepia = LoadProgram("shaders/color_sepia.prog");
    m_filmic = LoadProgram("shaders/color_filmic.prog");
    m_chromatic = LoadProgram("shaders/color_chromatic_aberration.prog");
    m_blit = LoadProgram("shaders/color_blit.prog");
    MakeUniforms({{&m_sTex, "s_tex"}, {&m_uHsv, "u_hsv"}, {&m_uBrightnessContrast, "u_brightnessContrast"},
                  {&m_uSaturation, "u_saturation"}, {&m_uThreshold, "u_threshold"}, {&m_uOffset, "u_offset"}});
    mode = kTint;
    contrast = 1.0f;
}


void ColorAdjustment::SetParameters(int32_t type, const EffectWords& words) {
    // The modes count in the opposite direction to the effect types: kEffectColorTint itself gives
    // 0, kTint, and the type one below it gives 1, kDesaturate. Reordering either enum breaks the
    // mapping.
    mode = kEffectColorTint - type;
    switch (mode) {
    case kTint:
        hue = words.word[0];
        saturation = words.word[1];
        value = words.word[2];
        brightness = words.scaleX;
        contrast = words.scaleY;
        break;
    case kDesaturate:
        desaturation = words.word[0];
        applyThreshold = Flag(words.word[1]);
        threshold = words.word[2];
        break;
    case kChromaticAberration: std::copy(words.word, words.word + 4, offset); break;
    // Sepia and filmic take no parameters, so their words are ignored.
    default: break;
    }
}

void ColorAdjustment::Render() {
    gpu::ProgramHandle program;
    switch (mode) {
    case kTint:
        SetVec4(m_uHsv, hue, saturation, value);
        SetVec4(m_uBrightnessContrast, brightness, contrast);
        program = m_tint;
        break;
    case kDesaturate:
        SetVec4(m_uSaturation, desaturation);
        SetVec4(m_uThreshold, threshold, applyThreshold ? 1.0f : 0.0f);
        program = m_desaturate;
        break;
    case kSepia: program = m_sepia; break;
    case kFilmic: program = m_filmic; break;
    case kChromaticAberration:
        SetVec4(m_uOffset, offset[0], offset[1], offset[2], offset[3]);
        program = m_chromatic;
        break;
    // An unknown mode leaves before a texture is bound, so nothing is carried over to a later
    // draw.
    default: return;
    }
    BindInput(0, m_sTex, m_source);
    Pass(m_firstView, program);
    BindInput(0, m_sTex, m_target);
    Pass(gpu::ViewId(m_firstView + 1), m_blit);
}

// ---- VHS

void VHS::Init(gpu::ViewId firstView) {
    FullScreenEffect::Init(firstView);
    m_pass1 = LoadProgram("shaders/vhs_pass1.prog");
    m_pass2 = LoadProgram("shaders/vhs_pass2.prog");
    MakeUniforms({{&m_sTex, "s_tex"}, {&m_uPixelSize, "u_pixelSize"}, {&m_uTime, "u_time"},
                  {&m_uParameters, "u_parameters"}});
}


void VHS::SetParameters(int32_t, const EffectWords& words) {
    noiseBoost = words.word[0];
    trackingError = words.word[1];
    vignetteFlicker = words.word[2];
    vignette = Flag(words.word[3]);
    screenDistortion = Flag(words.scaleX);
    scanLines = Flag(words.scaleY);
}

void VHS::Render() {
    // Side keeps both at 1 or more, so the reciprocals below stay finite on a collapsed stage.
    const float w = static_cast<float>(Side(m_width, 0));
    const float h = static_cast<float>(Side(m_height, 0));
    const float t = EngineTime();
    // Whole 1/24 s steps, truncated towards zero.
    const float steps = static_cast<float>(static_cast<int64_t>(t / 0.041666668f));
    // The shader gets both the stepped and the smooth time: at 0.1 s, 0.1 / 0.041666668 is about
    // 2.4, so steps is 2 while t is still 0.1.
    SetVec4(m_uPixelSize, 1.0f / w, 1.0f / h, w, h);
    SetVec4(m_uTime, steps, t);
    SetVec4(m_uParameters, noiseBoost, trackingError);
    BindInput(0, m_sTex, m_source);
    Pass(m_firstView, m_pass1);
    SetVec4(m_uPixelSize, 1.0f / w, 1.0f / h, w, h);
    SetVec4(m_uTime, steps, t);
    // The same uniform carries different values in each pass, so the first pass must be submitted
    // before it is overwritten here.
    SetVec4(m_uParameters, vignette ? 1.0f : 0.0f, vignetteFlicker, scanLines ? 1.0f : 0.0f,
            screenDistortion ? 1.0f : 0.0f);
    BindInput(0, m_sTex, m_target);
    Pass(gpu::ViewId(m_firstView + 1), m_pass2);
}

// ---- Pixelate

void Pixelate::Init(gpu::ViewId firstView) {
    FullScreenEffect::Init(firstView);
    m_pixelate = LoadProgram("shaders/pixelate.prog");
    m_blit = LoadProgram("shaders/color_blit.prog");
    MakeUniforms({{&m_sTex, "s_tex"}, {&m_uGranularity, "u_granularity"}, {&m_uResolution, "u_resolution"}});
    granularity = 1.0f;
}


void Pixelate::SetParameters(int32_t, const EffectWords& words) { granularity = words.word[0]; }

void Pixelate::Render() {
    SetVec4(m_uGranularity, granularity);
    SetVec4(m_uResolution, float(m_width), float(m_height));
    BindInput(0, m_sTex, m_source);
    Pass(m_firstView, m_pixelate);
    // The shared blit program carries the pixelated picture from the intermediate target back into
    // the source.
    BindInput(0, m_sTex, m_target);
    Pass(gpu::ViewId(m_firstView + 1), m_blit);
}

// ---- Distortion

void Distortion::Init(gpu::ViewId firstView) {
    FullScreenEffect::Init(firstView);
    m_wave = LoadProgram("shaders/wave.prog");
    m_blit = LoadProgram("shaders/color_blit.prog");
    MakeUniforms({{&m_sTex, "s_tex"}, {&m_uWave, "u_wave"}, {&m_uResolution, "u_resolution"}});
    strength = 0.01f;
    frequency = 64.0f;
    speed = 0.5f;
}


void Distortion::SetParameters(int32_t, const EffectWords& words) {
    strength = words.word[0];
    frequency = words.word[1];
    speed = words.word[2];
}

void Distortion::Render() {
    // The wave moves with the engine's time, read anew at each Render, whereas Noise takes its
    // time from the item's words.
    SetVec4(m_uWave, strength, frequency, speed, EngineTime());
    SetVec4(m_uResolution, float(m_width), float(m_height));
    BindInput(0, m_sTex, m_source);
    Pass(m_firstView, m_wave);
    BindInput(0, m_sTex, m_target);
    Pass(gpu::ViewId(m_firstView + 1), m_blit);
}

} // namespace PL
