/*
 * Holds the settings of one screen effect and packs them into a draw item on each pass. Three
 * tables drive the settings: kFields describes them as fields, kBindings ties each field to a
 * member, and kChunks ties members to archive tags. In a pass, Process walks the enabled entries,
 * steps the shared noise clock for noise layers and lets BuildItem evaluate the settings of the
 * chosen effect. The results travel in the item's uvOffsetScale and, for color control and VHS, in
 * its scale too.
 */
#include "engine/scene/RenderEffectComponent.h"

#include "engine/core/AppRoot.h"
#include "engine/core/TimeManager.h"
#include "engine/media/RenderContext.h"
#include "engine/scene/ComponentChunks.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/RenderEffectProcessor.h"

namespace PL {

namespace {

using C = RenderEffectComponent;

// Listed in the order of the Effect enum, since the chosen position is stored as the effect
// number: "VHS" is entry 9, which is kVhs. kFields passes kEffectCount as the length, so a new
// enum value needs a name here too.
const char* const kEffectNames[] = {"None",
                                    "Bloom",
                                    "Blur",
                                    "Noise",
                                    "Color Control",
                                    "Color: Desaturate",
                                    "Color: Sepia Tone",
                                    "Color: Filmic",
                                    "Color: Chromatic Aberration",
                                    "VHS",
                                    "Pixelate",
                                    "Distort: Wave"};
// The position is the number stored in blending, so reordering would change the meaning of saved
// layers. The count of 5 is written by hand in kFields.
const char* const kBlendNames[] = {"Opaque", "Alpha", "Addititive", "Darken", "Lighten"};
// Entry i holds i. The numbers sit in an array because ShownWhen takes a pointer to the values
// that make a field visible.
const int32_t kEffectValues[C::kEffectCount] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};

// The same code as kTypeCode: the group chunk of the component and the effect number inside it
// share one tag and differ by their level in the archive.
constexpr uint32_t kEffectCode = FourCC("REFT");
constexpr uint32_t kBlendCode = FourCC("RNBT");

// A field shown for one effect.
constexpr FieldDescriptor For(int effect, uint32_t code, const char* label, FieldKind kind, float minimum = 0.0f,
                              float maximum = 0.0f, float step = 0.0f) {
    // Passes a list of one value, so the field belongs to a single effect: For(9, ...) points at
    // the entry holding 9 and shows the field for VHS.
    return ShownWhen(MakeField(code, label, kind, minimum, maximum, step), kEffectCode, &kEffectValues[effect], 1);
}

// The position of a row is its field index: kBindings and kColorIndex follow the same order, so a
// row added, moved or removed here needs the same change there. The first argument of For is the
// effect number.
const FieldDescriptor kFields[] = {
    WithOptions(MakeField(kEffectCode, "Effect", FieldKind::STRINGLIST), kEffectNames, C::kEffectCount),
    For(1, FourCC("RINT"), "Intensity", FieldKind::FLOAT, 0.0f, 10.0f, 0.1f),
    For(1, FourCC("RTOL"), "Threshold", FieldKind::FLOAT, 0.0f, 1.0f, 0.01f),
    For(2, FourCC("RBLR"), "Amount", FieldKind::FLOAT, 0.0f, 50.0f, 0.1f),
    For(3, FourCC("RNAL"), "Alpha Amount", FieldKind::FLOAT, 0.0f, 1.0f, 0.1f),
    WithOptions(For(3, kBlendCode, "Blending", FieldKind::STRINGLIST), kBlendNames, 5),
    For(3, FourCC("RNSP"), "Delay", FieldKind::FLOAT, 0.0f, 10.0f, 0.1f),
    For(3, FourCC("RNBW"), "Black and White", FieldKind::BOOLEAN),
    For(4, FourCC("RNCL"), "Color", FieldKind::COLOR_HSV),
    For(4, FourCC("RNCH"), "Hue", FieldKind::FLOAT, 0.0f, 1.0f, 0.1f),
    For(4, FourCC("RNCS"), "Saturation", FieldKind::FLOAT, -1.0f, 1.0f, 0.1f),
    For(4, FourCC("RNCV"), "Value", FieldKind::FLOAT, -1.0f, 1.0f, 0.1f),
    For(4, FourCC("RNCB"), "Brightness", FieldKind::FLOAT, -1.0f, 1.0f, 0.1f),
    For(4, FourCC("RNCC"), "Contrast", FieldKind::FLOAT, 0.0f, 10.0f, 0.1f),
    For(5, FourCC("RDST"), "Saturation", FieldKind::FLOAT, 0.0f, 1.0f, 0.1f),
    For(5, FourCC("RDAT"), "Apply Threshold", FieldKind::BOOLEAN),
    For(5, FourCC("RDCS"), "Threshold", FieldKind::FLOAT, 0.0f, 1.0f, 0.1f),
    For(8, FourCC("RCAH"), "Horizontal Offset", FieldKind::FLOAT, -100.0f, 100.0f, 0.1f),
    For(8, FourCC("RCAV"), "Vertical Offset", FieldKind::FLOAT, -100.0f, 100.0f, 0.1f),
    For(9, FourCC("RVNB"), "Noise Boost", FieldKind::FLOAT),
    For(9, FourCC("RVTE"), "Tracking Error", FieldKind::FLOAT, 0.0f, 10.0f, 0.1f),
    For(9, FourCC("RVSN"), "Scan Lines", FieldKind::BOOLEAN),
    For(9, FourCC("RVDS"), "Screen Distortion", FieldKind::BOOLEAN),
    For(9, FourCC("RVVG"), "Vignette", FieldKind::BOOLEAN),
    For(9, FourCC("RVVF"), "Vignette Flicker", FieldKind::FLOAT, 0.0f, 3.0f, 0.1f),
    For(10, FourCC("RPXG"), "Granularity", FieldKind::FLOAT),
    For(11, FourCC("RWST"), "Wave Strength", FieldKind::FLOAT, 0.0f, 0.1f, 0.001f),
    For(11, FourCC("RWFQ"), "Wave Frequency", FieldKind::FLOAT),
    For(11, FourCC("RWSD"), "Wave Speed", FieldKind::FLOAT),
};
constexpr int32_t kFieldCount = static_cast<int32_t>(sizeof(kFields) / sizeof(kFields[0]));
const ClassDescriptor kDescriptor = {C::kTypeCode, "Effect Layer", nullptr, kFieldCount, kFields};
// Index of the "Color" row in kFields, counting "Effect" as 0. A row inserted before it must raise
// this number, or WriteFields and SetFields would treat another field as the color.
constexpr int32_t kColorIndex = 8;

// Where each field's value lives: a value field, a flag or a number.
struct Binding {
    // At most one of the three pointers is set, and the code tests them in this order. All null
    // means the field has no single member behind it.
    ValueField C::*number;
    uint8_t C::*flag;
    int32_t C::*choice;
};
// Row i backs kFields[i]. The array size is fixed to kFieldCount, so a surplus row fails to
// compile, but a row left out at the end is filled with nulls and its field would silently do
// nothing.
const Binding kBindings[kFieldCount] = {
    {nullptr, nullptr, &C::effect},
    {&C::intensity, nullptr, nullptr},
    {&C::threshold, nullptr, nullptr},
    {&C::amount, nullptr, nullptr},
    {&C::alphaAmount, nullptr, nullptr},
    {nullptr, nullptr, &C::blending},
    {&C::delay, nullptr, nullptr},
    {nullptr, &C::blackAndWhite, nullptr},
    {nullptr, nullptr, nullptr}, // "Color": hue, saturation and value as one
    {&C::hue, nullptr, nullptr},
    {&C::saturation, nullptr, nullptr},
    {&C::value, nullptr, nullptr},
    {&C::brightness, nullptr, nullptr},
    {&C::contrast, nullptr, nullptr},
    {&C::desaturateSaturation, nullptr, nullptr},
    {nullptr, &C::applyThreshold, nullptr},
    {&C::desaturateThreshold, nullptr, nullptr},
    {&C::horizontalOffset, nullptr, nullptr},
    {&C::verticalOffset, nullptr, nullptr},
    {&C::noiseBoost, nullptr, nullptr},
    {&C::trackingError, nullptr, nullptr},
    {nullptr, &C::scanLines, nullptr},
    {nullptr, &C::screenDistortion, nullptr},
    {nullptr, &C::vignette, nullptr},
    {&C::vignetteFlicker, nullptr, nullptr},
    {&C::granularity, nullptr, nullptr},
    {&C::waveStrength, nullptr, nullptr},
    {&C::waveFrequency, nullptr, nullptr},
    {&C::waveSpeed, nullptr, nullptr},
};

// The archive children in their order. Brightness is stored under 'RNCC' and
// contrast under 'RNCB', the other way round from their field codes.
struct ChunkRow {
    uint32_t tag;
    Binding binding;
};
// Tags are looked up on their own, independent of field order, so this table need not match
// kFields. Effect is left out because Read has to check its range, and "Color" because hue,
// saturation and value are already stored. Each row must have one pointer set: Write and Read take
// the last one without testing it.
const ChunkRow kChunks[] = {
    {FourCC("RINT"), {&C::intensity, nullptr, nullptr}},
    {FourCC("RTOL"), {&C::threshold, nullptr, nullptr}},
    {FourCC("RBLR"), {&C::amount, nullptr, nullptr}},
    {FourCC("RNAL"), {&C::alphaAmount, nullptr, nullptr}},
    {FourCC("RNBW"), {nullptr, &C::blackAndWhite, nullptr}},
    {kBlendCode, {nullptr, nullptr, &C::blending}},
    {FourCC("RNSP"), {&C::delay, nullptr, nullptr}},
    {FourCC("RNCH"), {&C::hue, nullptr, nullptr}},
    {FourCC("RNCS"), {&C::saturation, nullptr, nullptr}},
    {FourCC("RNCV"), {&C::value, nullptr, nullptr}},
    {FourCC("RNCC"), {&C::brightness, nullptr, nullptr}},
    {FourCC("RNCB"), {&C::contrast, nullptr, nullptr}},
    {FourCC("RDST"), {&C::desaturateSaturation, nullptr, nullptr}},
    {FourCC("RDCS"), {&C::desaturateThreshold, nullptr, nullptr}},
    {FourCC("RDAT"), {nullptr, &C::applyThreshold, nullptr}},
    {FourCC("RCAH"), {&C::horizontalOffset, nullptr, nullptr}},
    {FourCC("RCAV"), {&C::verticalOffset, nullptr, nullptr}},
    {FourCC("RVNB"), {&C::noiseBoost, nullptr, nullptr}},
    {FourCC("RVTE"), {&C::trackingError, nullptr, nullptr}},
    {FourCC("RVSN"), {nullptr, &C::scanLines, nullptr}},
    {FourCC("RVDS"), {nullptr, &C::screenDistortion, nullptr}},
    {FourCC("RVVG"), {nullptr, &C::vignette, nullptr}},
    {FourCC("RVVF"), {&C::vignetteFlicker, nullptr, nullptr}},
    {FourCC("RPXG"), {&C::granularity, nullptr, nullptr}},
    {FourCC("RWST"), {&C::waveStrength, nullptr, nullptr}},
    {FourCC("RWFQ"), {&C::waveFrequency, nullptr, nullptr}},
    {FourCC("RWSD"), {&C::waveSpeed, nullptr, nullptr}},
};


} // namespace

// The class gives its members no initial values, so a new setting needs a default here as well as
// its rows in the tables.
void RenderEffectComponent::Init() {
    GameComponent::Init();
    effect = kNone;
    intensity = ValueField::Constant(1.0);
    threshold = ValueField::Constant(0.0);
    amount = ValueField::Constant(1.0);
    alphaAmount = ValueField::Constant(1.0);
    blackAndWhite = 0;
    blending = 1;
    delay = ValueField::Constant(0.0);
    hue = ValueField::Constant(0.0);
    saturation = ValueField::Constant(0.0);
    value = ValueField::Constant(0.0);
    brightness = ValueField::Constant(0.0);
    contrast = ValueField::Constant(1.0);
    desaturateSaturation = ValueField::Constant(0.0);
    desaturateThreshold = ValueField::Constant(0.5);
    applyThreshold = 0;
    horizontalOffset = ValueField::Constant(0.5);
    verticalOffset = ValueField::Constant(0.5);
    noiseBoost = ValueField::Constant(1.0);
    trackingError = ValueField::Constant(1.0);
    scanLines = 1;
    screenDistortion = 0;
    vignette = 0;
    vignetteFlicker = ValueField::Constant(1.0);
    granularity = ValueField::Constant(1.0);
    waveStrength = ValueField::Constant(0.01);
    waveFrequency = ValueField::Constant(64.0);
    waveSpeed = ValueField::Constant(0.5);
}

const ClassDescriptor* RenderEffectComponent::GetClassDescriptor() { return &kDescriptor; }

// Evaluates on each call instead of caching, so BuildItem works with what the field yields in the
// current pass.
float RenderEffectComponent::F(const ValueField& field) const { return static_cast<float>(field.Evaluate(GetPool())); }

// Expects room for kFieldCount values, in the order of kFields.
void RenderEffectComponent::WriteFields(FieldValue* values) {
    for (int32_t i = 0; i < kFieldCount; ++i) {
        const Binding& b = kBindings[i];
        if (b.number) {
            (this->*b.number).ExportField(values[i], kFields[i]);
        } else if (b.flag) {
            values[i].value.b = this->*b.flag;
        } else if (b.choice) {
            values[i].value.i = this->*b.choice;
        }
    }
    // The loop skips "Color", which has no binding, so it is assembled here from the evaluated
    // hue, saturation and value. The fourth component is fixed at 1 and is not read back by
    // SetFields.
    values[kColorIndex].value.color[0] = F(hue);
    values[kColorIndex].value.color[1] = F(saturation);
    values[kColorIndex].value.color[2] = F(value);
    values[kColorIndex].value.color[3] = 1.0f;
}

// An index outside the table is ignored, and so is "Color", whose binding is all null; SetFields
// handles that one. A choice is stored as it comes, which is why BuildItem checks the effect
// number again.
void RenderEffectComponent::ReadField(int32_t index, const FieldValue& v) {
    if (index < 0 || index >= kFieldCount) return;
    const Binding& b = kBindings[index];
    if (b.number) {
        (this->*b.number).ImportField(v, kFields[index], GetPool());
    } else if (b.flag) {
        this->*b.flag = v.value.b ? 1 : 0;
    } else if (b.choice) {
        this->*b.choice = v.value.i;
    }
}

bool RenderEffectComponent::SetFields(const FieldValue* values) {
    // When the base class refuses the values, the color is not applied either.
    if (!GameComponent::SetFields(values)) return false;
    const FieldValue& color = values[kColorIndex];
    // Without this test, editing Hue alone would be undone by the color sent along with it. A
    // changed color replaces whatever the three fields held with constants, and wins over separate
    // edits to them in the same call.
    if (color.changed) {
        hue = ValueField::Constant(color.value.color[0]);
        saturation = ValueField::Constant(color.value.color[1]);
        value = ValueField::Constant(color.value.color[2]);
    }
    return true;
}

// The export flag is unnamed because it makes no difference: exported and editor archives get the
// same chunks.
int32_t RenderEffectComponent::Write(const Handle<Archive>& archive, int32_t parentChunk, uint8_t) const {
    const int32_t group = WriteGroupChunk(archive, kTypeCode, parentChunk);
    // A negative group means there is no parent to hang the settings on, so the caller gets that
    // result unchanged.
    if (group < 0) return group;
    WriteInt32Chunk(archive, kEffectCode, effect, group);
    for (const ChunkRow& row : kChunks) {
        if (row.binding.number) {
            WriteValueChunk(archive, row.tag, this->*row.binding.number, group);
        } else if (row.binding.flag) {
            WriteByteChunk(archive, row.tag, this->*row.binding.flag, group);
        } else {
            WriteInt32Chunk(archive, row.tag, this->*row.binding.choice, group);
        }
    }
    return group;
}

// Follows the same table as Write, so a tag added to kChunks is both saved and loaded. An invalid
// archive leaves the component as it was.
void RenderEffectComponent::Read(const Handle<Archive>& archive, int32_t chunk) {
    if (!archive.IsValid()) return;
    effect = ReadInt32Chunk(archive, chunk, kEffectCode, kNone);
    // The render system must never meet an effect it does not know.
    if (effect < 0 || effect >= kEffectCount) effect = kNone;
    for (const ChunkRow& row : kChunks) {
        if (row.binding.number) {
            ReadValueChunk(archive, chunk, row.tag, this->*row.binding.number, GetPool());
        } else if (row.binding.flag) {
            // Flags are read with 0 as the last argument, whatever Init sets; scanLines, for one,
            // starts as 1 there.
            this->*row.binding.flag = ReadByteChunk(archive, chunk, row.tag, 0);
        } else {
            // Blending is given 1, the number Init uses for it ("Alpha"), instead of 0, which
            // would be "Opaque".
            this->*row.binding.choice = ReadInt32Chunk(archive, chunk, row.tag, row.tag == kBlendCode ? 1 : 0);
        }
    }
}

float RenderEffectComponent::StepNoiseClock(float clock) const {
    Handle<AppRoot> root = GetAppRoot(GetPool());
    // Without an app root or a time manager the time counts as 0.
    const float now = root.IsValid() && root->timeManager.IsValid() ? root->timeManager->GetTime() : 0.0f;
    // The clock jumps to the current time once more than Delay has passed, and otherwise keeps its
    // value, which holds the noise pattern still. With a delay of 0.5 and a clock of 2.0, a time
    // of 2.4 returns 2.0 and a time of 2.6 returns 2.6.
    return F(delay) < now - clock ? now : clock;
}

bool RenderEffectComponent::BuildItem(const GameObject& object, float noiseClock, DrawItem& item) const {
    // On false the item is left untouched, so the caller must not use it.
    if (effect <= kNone || effect >= kEffectCount) return false;
    item = DrawItem{};
    // The effect number travels as a negative first vertex, which keeps it apart from real vertex
    // positions: blur, effect 2, gives -2. This is also why None, which would give 0, is turned
    // away above.
    item.firstVertex = -effect;
    item.vertexCount = 1;
    item.textureId = 0;
    const Vec2 anchor = object.GetAnchor();
    const Vec2 scale = object.GetWorldScale();
    item.position[0] = anchor.x;
    item.position[1] = anchor.y;
    // Color control and VHS overwrite this scale below with settings of their own.
    item.scale[0] = scale.x;
    item.scale[1] = scale.y;
    item.rotation = object.GetWorldRotation();
    item.sortKey = object.layer;
    item.tint[3] = 1.0f;
    item.blendMode = 1;
    // Slots a case does not set keep these values. Bloom with the defaults from Init fills the
    // first two and yields (1, 0, 1, 1).
    float w[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    switch (effect) {
    case kBloom: w[0] = F(intensity), w[1] = F(threshold); break;
    case kBlur: w[0] = F(amount); break;
    case kNoise:
        w[0] = F(alphaAmount), w[1] = blackAndWhite ? 1.0f : 0.0f, w[2] = static_cast<float>(blending);
        // The clock takes the last slot, so noise items differ from one pass to the next only when
        // the clock or a setting changes.
        w[3] = noiseClock;
        break;
    case kColorControl:
        w[0] = F(hue), w[1] = F(saturation), w[2] = F(value);
        // Hue, saturation and value leave a single slot free, so brightness and contrast ride in
        // the scale instead of the object's own.
        item.scale[0] = F(brightness);
        item.scale[1] = F(contrast);
        break;
    case kDesaturate:
        w[0] = F(desaturateSaturation), w[1] = applyThreshold ? 1.0f : 0.0f, w[2] = F(desaturateThreshold);
        break;
    case kChromaticAberration: {
        const float h = F(horizontalOffset), v = F(verticalOffset);
        // The second pair mirrors the first, giving two opposite shifts. An offset of 0.5 on both
        // axes becomes (0.005, 0.005, -0.005, -0.005).
        w[0] = h / 100.0f, w[1] = v / 100.0f, w[2] = h / -100.0f, w[3] = v / -100.0f;
        break;
    }
    case kVhs:
        w[0] = F(noiseBoost), w[1] = F(trackingError), w[2] = F(vignetteFlicker), w[3] = vignette ? 1.0f : 0.0f;
        // Four slots are taken, so the last two switches replace the object's scale as 0 or 1.
        item.scale[0] = screenDistortion ? 1.0f : 0.0f;
        item.scale[1] = scanLines ? 1.0f : 0.0f;
        break;
    case kPixelate: w[0] = F(granularity); break;
    case kWave: w[0] = F(waveStrength), w[1] = F(waveFrequency), w[2] = F(waveSpeed); break;
    default: break; // sepia, filmic: (0, 0, 1, 1)
    }
    for (int i = 0; i < 4; ++i) item.uvOffsetScale[i] = w[i];
    return true;
}

// Without a render context the pass ends before the noise clock is stepped.
void RenderEffectProcessor::Process() {
    Handle<AppRoot> root = GetAppRoot(GetPool());
    if (!root.IsValid() || !root->renderContext.IsValid()) return;
    RenderContext& render = *root->renderContext;
    for (const ComponentEntry& e : GetEntries()) {
        if (!e.component.IsValid() || !e.owner.IsValid() || !e.owner->IsEnabledInHierarchy()) continue;
        const RenderEffectComponent* c = static_cast<const RenderEffectComponent*>(e.component.Get());
        // Stepped before BuildItem so that this layer's item carries the new time. The clock is
        // shared: once one noise layer has moved it to the current time, a later one with a delay
        // of 0 or more finds no time elapsed and keeps it.
        if (c->effect == RenderEffectComponent::kNoise) noiseClock = c->StepNoiseClock(noiseClock);
        DrawItem item;
        if (c->BuildItem(*e.owner, noiseClock, item)) render.AddDrawItem(item);
    }
}

} // namespace PL
