#pragma once
// Full-screen effects: each post-processes what the frame has drawn so far
// into the stage frame buffer and hands its last view to the sprites that
// follow it in the draw list.
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "engine/gpu/Gpu.h"
#include "engine/media/RenderContext.h"

namespace PL {

// The parameter words of an effect item: uvOffsetScale and scale.
struct EffectWords {
    float word[4];
    float scaleX;
    float scaleY;
};

class FullScreenEffect {
public:
    virtual void Init(gpu::ViewId firstView);
    // Destroys the uniforms made through MakeUniforms, then the targets.
    virtual void Shutdown();
    virtual void Render() = 0;
    virtual bool IsType(int32_t type) const = 0;
    virtual ~FullScreenEffect();
    virtual void CreateTargets() {}
    virtual void DestroyTargets() {}
    // Consecutive view ids the effect takes, its last view included.
    virtual uint16_t GetViewCount() const = 0;
    // Copies an item's words into the parameters, by the item's type.
    virtual void SetParameters(int32_t type, const EffectWords& words) = 0;

    // Recreates the targets only when the source or its size changed.
    void SetSource(gpu::FrameBufferHandle source, int32_t width, int32_t height);
    gpu::FrameBufferHandle GetSource() const { return m_source; }
    int32_t GetWidth() const { return m_width; }
    int32_t GetHeight() const { return m_height; }
    gpu::ViewId GetFirstView() const { return m_firstView; }
    gpu::ViewId GetLastView() const { return m_lastView; }
    // Level sizes of the chain effects; 0 for the others.
    virtual void GetTargetSize(int level, int32_t& width, int32_t& height) const;

    // A new effect for a type, null for types no effect serves.
    static FullScreenEffect* Create(int32_t type);
    // Views the effect of a type takes; 0 for unknown types.
    static uint16_t ViewCountFor(int32_t type);

protected:
    // False when there is no size or the transient buffer is full; the
    // caller then submits nothing.
    bool SubmitFullScreenTriangle(int32_t width, int32_t height);
    // One pass: the bound textures and uniforms, the full-screen triangle and
    // the program into the view. Discards the bindings when it cannot draw.
    bool Pass(gpu::ViewId view, gpu::ProgramHandle program, uint64_t state = gpu::STATE_DEFAULT);
    void SetupView(gpu::ViewId view, gpu::FrameBufferHandle target, int32_t width, int32_t height,
                   const char* name);
    void SetupLastView(const char* name);
    static gpu::ProgramHandle LoadProgram(const char* file);
    static gpu::UniformHandle MakeUniform(const char* name);
    struct UniformName {
        gpu::UniformHandle* handle;
        const char* name;
    };
    // Makes each uniform into its member; Shutdown destroys them.
    void MakeUniforms(std::initializer_list<UniformName> uniforms);
    static void DestroyUniform(gpu::UniformHandle& handle);
    static void DestroyFrameBuffer(gpu::FrameBufferHandle& handle);
    // The input texture of a pass: attachment 0 of the frame buffer.
    static void BindInput(uint8_t stage, gpu::UniformHandle sampler, gpu::FrameBufferHandle input);
    static void SetVec4(gpu::UniformHandle handle, float x, float y = 0.0f, float z = 0.0f, float w = 0.0f);
    // Targets are at least one pixel a side, even on a collapsed stage.
    static int32_t Side(int32_t size, int shift);

    gpu::FrameBufferHandle m_source;
    int32_t m_width = 0;
    int32_t m_height = 0;
    bool m_originBottomLeft = true;
    bool m_homogeneousDepth = true;
    gpu::ViewId m_firstView = 0;
    float m_halfTexel = 0.0f;
    gpu::ViewId m_lastView = 0;
    std::vector<gpu::UniformHandle*> m_uniforms;
};

// Bloom and Blur: a chain of four half-size RGBA32F levels and the views
// that step down it and back up.
class ChainEffect : public FullScreenEffect {
public:
    static constexpr int kLevels = 4;
    uint16_t GetViewCount() const override { return 9; }
    void CreateTargets() override;
    void DestroyTargets() override;
    void GetTargetSize(int level, int32_t& width, int32_t& height) const override;

protected:
    explicit ChainEffect(const char* name) : m_name(name) {}
    // 1 / the size of level k of the picture (level 0 is the picture).
    float PixelW(int k) const { return 1.0f / static_cast<float>(Side(m_width, k)); }
    float PixelH(int k) const { return 1.0f / static_cast<float>(Side(m_height, k)); }

    const char* m_name;
    gpu::FrameBufferHandle m_chain[kLevels];
};

class Bloom : public ChainEffect {
public:
    Bloom() : ChainEffect("Bloom") {}
    void Init(gpu::ViewId firstView) override;
    void Render() override;
    bool IsType(int32_t type) const override { return type == kEffectBloom; }
    void SetParameters(int32_t type, const EffectWords& words) override;
    void CreateTargets() override;
    void DestroyTargets() override;

    float intensity = 1.0f;
    float threshold = 0.7f;

private:
    gpu::ProgramHandle m_downsample, m_upsample, m_combine;
    gpu::UniformHandle m_sAlbedo, m_sTex, m_sLight, m_uPixelSize, m_uIntensity, m_uThreshold;
    // The scene as it was before the combine, which may not read its target.
    gpu::TextureHandle m_sceneCopy;
};

class Blur : public ChainEffect {
public:
    Blur() : ChainEffect("Blur") {}
    void Init(gpu::ViewId firstView) override;
    void Render() override;
    bool IsType(int32_t type) const override { return type == kEffectBlur; }
    void SetParameters(int32_t type, const EffectWords& words) override;

    float amount = 1.0f;

private:
    gpu::ProgramHandle m_downsample, m_upsample;
    gpu::UniformHandle m_sTex, m_uPixelSize, m_uAmount;
};

class Noise : public FullScreenEffect {
public:
    void Init(gpu::ViewId firstView) override;
    void Render() override;
    bool IsType(int32_t type) const override { return type == kEffectNoise; }
    uint16_t GetViewCount() const override { return 2; }
    void SetParameters(int32_t type, const EffectWords& words) override;
    void CreateTargets() override;

    float alpha = 1.0f;
    bool mono = false;
    int32_t blendMode = 0;
    float time = 0.0f;

private:
    gpu::ProgramHandle m_color, m_mono;
    gpu::UniformHandle m_uAlpha, m_uTime;
};

// Effects that render into one intermediate target and blit it back.
class TwoPassEffect : public FullScreenEffect {
public:
    uint16_t GetViewCount() const override { return 3; }
    void CreateTargets() override;
    void DestroyTargets() override;

protected:
    TwoPassEffect(const char* firstName, const char* secondName, const char* lastName)
        : m_firstName(firstName), m_secondName(secondName), m_lastName(lastName) {}

    const char* m_firstName;
    const char* m_secondName;
    const char* m_lastName;
    gpu::FrameBufferHandle m_target;
};

class ColorAdjustment : public TwoPassEffect {
public:
    enum Mode : int32_t { kTint = 0, kDesaturate, kSepia, kFilmic, kChromaticAberration };

    ColorAdjustment() : TwoPassEffect("ColorAdjustment", "ColorAdjustment Blit", "ColorAdjustment Above Layer") {}
    void Init(gpu::ViewId firstView) override;
    void Render() override;
    bool IsType(int32_t type) const override { return type >= kEffectChromaticAberration && type <= kEffectColorTint; }
    void SetParameters(int32_t type, const EffectWords& words) override;

    int32_t mode = kTint;
    float hue = 0.0f, saturation = 0.0f, value = 0.0f;
    float brightness = 0.0f, contrast = 1.0f;
    float desaturation = 0.0f;
    bool applyThreshold = false;
    float threshold = 0.0f;
    float offset[4] = {0.0f, 0.0f, 0.0f, 0.0f};

private:
    gpu::ProgramHandle m_tint, m_desaturate, m_sepia, m_filmic, m_chromatic, m_blit;
    gpu::UniformHandle m_sTex, m_uHsv, m_uBrightnessContrast, m_uSaturation, m_uThreshold, m_uOffset;
};

class VHS : public TwoPassEffect {
public:
    VHS() : TwoPassEffect("VHS Pass 1", "VHS Pass 2", "VHS Above Layer") {}
    void Init(gpu::ViewId firstView) override;
    void Render() override;
    bool IsType(int32_t type) const override { return type == kEffectVHS; }
    void SetParameters(int32_t type, const EffectWords& words) override;

    float noiseBoost = 0.0f, trackingError = 0.0f, vignetteFlicker = 0.0f;
    bool vignette = false, screenDistortion = false, scanLines = false;

private:
    gpu::ProgramHandle m_pass1, m_pass2;
    gpu::UniformHandle m_sTex, m_uPixelSize, m_uTime, m_uParameters;
};

class Pixelate : public TwoPassEffect {
public:
    Pixelate() : TwoPassEffect("Pixelate", "Pixelate Blit", "Pixelate Above Layer") {}
    void Init(gpu::ViewId firstView) override;
    void Render() override;
    bool IsType(int32_t type) const override { return type == kEffectPixelate; }
    void SetParameters(int32_t type, const EffectWords& words) override;

    float granularity = 1.0f;

private:
    gpu::ProgramHandle m_pixelate, m_blit;
    gpu::UniformHandle m_sTex, m_uGranularity, m_uResolution;
};

class Distortion : public TwoPassEffect {
public:
    Distortion() : TwoPassEffect("Distortion", "Distortion Blit", "Distortion Above Layer") {}
    void Init(gpu::ViewId firstView) override;
    void Render() override;
    bool IsType(int32_t type) const override { return type == kEffectDistortion; }
    void SetParameters(int32_t type, const EffectWords& words) override;

    float strength = 0.01f, frequency = 64.0f, speed = 0.5f;

private:
    gpu::ProgramHandle m_wave, m_blit;
    gpu::UniformHandle m_sTex, m_uWave, m_uResolution;
};

} // namespace PL
