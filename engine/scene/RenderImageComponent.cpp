#include "engine/scene/RenderImageComponent.h"

#include "engine/core/AppRoot.h"
#include "engine/core/ClassFactory.h"

namespace PL {

namespace {

const char* const kBlendNames[] = {"Opaque", "Alpha", "Additive"};
const int32_t kWhenOn[] = {1};

constexpr uint32_t kNineSliceCode = FourCC("RDNP");
constexpr uint32_t kCustomMappingCode = FourCC("RDCM");

constexpr FieldDescriptor Field(const char (&code)[5], const char* label, FieldKind kind, uint32_t controlling = 0,
                                float minimum = 0.0f, float maximum = 0.0f, float step = 0.0f) {
    return FieldDescriptor{FourCC(code), label,   kind, nullptr, 0, controlling, controlling ? kWhenOn : nullptr,
                           controlling ? 1u : 0u, 0,   minimum, maximum, step};
}

FieldDescriptor BlendingField() {
    FieldDescriptor field = Field("RDBO", "Blending", FieldKind::STRINGLIST);
    field.options = kBlendNames;
    field.optionCount = 3;
    return field;
}

const FieldDescriptor kFields[] = {
    Field("RDIP", "Image", FieldKind::ASSET_REFERENCE),
    Field("RDLB", "Info", FieldKind::LABEL),
    Field("RDCL", "Tint", FieldKind::COLOR),
    Field("RDOP", "Opacity", FieldKind::FLOAT, 0, 0.0f, 1.0f, 0.01f),
    BlendingField(),
    Field("RDNP", "Nine Slice", FieldKind::BOOLEAN),
    Field("RDLS", "Left Slice", FieldKind::FLOAT, kNineSliceCode),
    Field("RDRS", "Right Slice", FieldKind::FLOAT, kNineSliceCode),
    Field("RDTS", "Top Slice", FieldKind::FLOAT, kNineSliceCode),
    Field("RDBS", "Bottom Slice", FieldKind::FLOAT, kNineSliceCode),
    Field("RDCM", "Custom Mapping", FieldKind::BOOLEAN),
    Field("RDOX", "Offset X", FieldKind::FLOAT, kCustomMappingCode),
    Field("RDOY", "Offset Y", FieldKind::FLOAT, kCustomMappingCode),
    Field("RDSX", "Scale X", FieldKind::FLOAT, kCustomMappingCode),
    Field("RDSY", "Scale Y", FieldKind::FLOAT, kCustomMappingCode),
    Field("HZRL", nullptr, FieldKind::SEPARATOR, kCustomMappingCode),
    Field("CELX", "Cell Size X", FieldKind::FLOAT, kCustomMappingCode),
    Field("CELY", "Cell Size Y", FieldKind::FLOAT, kCustomMappingCode),
    Field("CIDX", "Current Cell", FieldKind::FLOAT, kCustomMappingCode),
};

const ClassDescriptor kDescriptor = {RenderImageComponent::kTypeCode, "Image", nullptr,
                                     static_cast<int64_t>(sizeof(kFields) / sizeof(kFields[0])), kFields};

} // namespace

int64_t RenderImageComponent::ImageChangedEventReceiver::GetEventType() const {
    return watchedImage.IsValid() ? watchedImage.GetId() : 0;
}

void RenderImageComponent::ImageChangedEventReceiver::OnEvent(const Handle<Event>& event) {
    // Reacting to a reloaded image belongs to the image component's own code.
    (void)event;
}

const ClassDescriptor* RenderImageComponent::GetClassDescriptor() { return &kDescriptor; }

RenderImageComponent* RenderImageComponent::Factory(int32_t pool) {
    return static_cast<RenderImageComponent*>(CreateByIdiom<RenderImageComponent>(pool));
}

RenderImageComponent::RenderImageComponent()
    : tint{1.0f, 1.0f, 1.0f, 1.0f}, blendMode(0), nineSlice(0), opacity(0.0f), sliceCoordinates{0, 0, 0, 0},
      meshFrame(0), sliceFrame(0), sizeFrame(0), sizeFollowsImage(0), embeddedImage(0), customMapping(0) {}

RenderImageComponent::~RenderImageComponent() = default;

void RenderImageComponent::Init() {
    GameComponent::Init();
    const int32_t pool = GetPool();
    tint = {1.0f, 1.0f, 1.0f, 1.0f};
    nineSlice = 0;
    meshFrame = -1;
    sliceFrame = -1;
    textureScaleX.SetValue(pool, 1.0);
    textureScaleY.SetValue(pool, 1.0);
    currentCell.SetValue(pool, -1.0);
    size = Vec2();
    sizeFollowsImage = 0;
    embeddedImage = 0;
    customMapping = 0;
    blendMode = kBlendAlpha;
    opacity = 1.0f;
    Handle<AppRoot> root = GetAppRoot(pool);
    if (root.IsValid() && root->mode == AppRoot::kModeEditor) {
        imageReceiver = NewObject<ImageChangedEventReceiver>(pool);
        infoText = StringObject::Create(pool, "");
    }
}

} // namespace PL
