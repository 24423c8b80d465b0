/*
 * Keeps the picture, tint, slicing and texture mapping of an object's image, and carries them
 * between the inspector, the archive and the running scene. SetImage subscribes a receiver to the
 * picture, and a reload comes back through OnImageChanged, which refits the size and the slice
 * coordinates. SetFields and Read fill the value fields first and derive the slice coordinates
 * afterwards; SetFields also derives the mapping from the current cell. Changes to slices and size
 * are stamped with a change frame. Init creates the receiver, so it has to run before SetImage for
 * reloads to be heard.
 */
#include "engine/scene/RenderImageComponent.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <iterator>
#include <string>

#include "engine/core/AppRoot.h"
#include "engine/core/Archive.h"
#include "engine/core/ClassFactory.h"
#include "engine/core/Log.h"
#include "engine/core/NumberToInt.h"
#include "engine/media/AssetDatabase.h"
#include "engine/media/ImageAsset.h"
#include "engine/media/RenderContext.h"
#include "engine/scene/GameObject.h"

namespace PL {

namespace {

// The position in this list is the BlendMode value, since the inspector's index is copied to and
// from blendMode unchanged: 0 opaque, 1 alpha, 2 additive. Reordering the names would change what
// a choice means.
const char* const kBlendNames[] = {"Opaque", "Alpha", "Additive"};
// The one-entry list of controlling values that Field hands to each dependent row: the row belongs
// to the state in which its checkbox holds 1.
const int32_t kWhenOn[] = {1};

constexpr uint32_t kNineSliceCode = FourCC("RDNP");
constexpr uint32_t kCustomMappingCode = FourCC("RDCM");

// The reference to a five-character array accepts just four-letter codes with their terminator. A
// controlling code of 0 means the row depends on no other, so it gets a null value list and a
// count of 0.
constexpr FieldDescriptor Field(const char (&code)[5], const char* label, FieldKind kind, uint32_t controlling = 0,
                                float minimum = 0.0f, float maximum = 0.0f, float step = 0.0f) {
    return FieldDescriptor{FourCC(code), label,   kind, nullptr, 0, controlling, controlling ? kWhenOn : nullptr,
                           controlling ? 1u : 0u, 0,   minimum, maximum, step};
}

// Built apart from Field, which has no parameters for an option list. The count has to be kept
// equal to the number of names in kBlendNames.
FieldDescriptor BlendingField() {
    FieldDescriptor field = Field("RDBO", "Blending", FieldKind::STRINGLIST);
    field.options = kBlendNames;
    field.optionCount = 3;
    return field;
}

// The order of the rows is a contract with FieldIndex further down: WriteFields and SetFields use
// those indexes for the values and for these descriptors alike. A row added, moved or removed here
// needs the same change there.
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

// The event type is the id of the watched image, so the receiver's key changes as soon as
// watchedImage does. It must therefore be unsubscribed before that handle is replaced or reset.
int64_t RenderImageComponent::ImageChangedEventReceiver::GetEventType() const {
    return watchedImage.IsValid() ? watchedImage.GetId() : 0;
}

void RenderImageComponent::ImageChangedEventReceiver::OnEvent(const Handle<Event>& event) {
    (void)event;
    // The owner is looked up by id so a receiver outliving it does nothing.
    if (ownerId == 0) return;
    Handle<Object> owner(ObjectTable::Instance().GetObject(static_cast<int64_t>(ownerId)));
    // The cast gives null both when the object is gone and when the id belongs to an object of
    // another class, so one test covers both.
    RenderImageComponent* component = dynamic_cast<RenderImageComponent*>(owner.Get());
    if (component) component->OnImageChanged();
}

const ClassDescriptor* RenderImageComponent::GetClassDescriptor() { return &kDescriptor; }

RenderImageComponent* RenderImageComponent::Factory(int32_t pool) {
    return static_cast<RenderImageComponent*>(CreateByIdiom<RenderImageComponent>(pool));
}

// These are only neutral starting values. Init sets the working defaults, for example opacity 1
// instead of 0 and alpha blending instead of opaque.
RenderImageComponent::RenderImageComponent()
    : tint{1.0f, 1.0f, 1.0f, 1.0f}, blendMode(0), nineSlice(0), opacity(0.0f), sliceCoordinates{0, 0, 0, 0},
      meshFrame(0), sliceFrame(0), sizeFrame(0), sizeFollowsImage(0), embeddedImage(0), customMapping(0) {
    // Only the inspector asks for the values; a scene holds thousands of images.
    MakeFieldsWhenAsked();
}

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
    // A negative cell means that no cell is chosen: UpdateCellMapping returns early on it, and
    // Read counts it as part of a plain mapping.
    currentCell.SetValue(pool, -1.0);
    size = Vec2();
    sizeFollowsImage = 0;
    embeddedImage = 0;
    customMapping = 0;
    blendMode = kBlendAlpha;
    opacity = 1.0f;
    Handle<AppRoot> root = GetAppRoot(pool);
    // Without a root the component has neither receiver nor info text, which is why the other
    // methods test both handles before use.
    if (!root.IsValid()) return;
    // A game follows a picture read again as the stage does.
    imageReceiver = NewObject<ImageChangedEventReceiver>(pool);
    if (root->mode == AppRoot::kModeEditor) infoText = StringObject::Create(pool, "");
}

namespace {

constexpr float kSizeEpsilon = 1e-5f;
constexpr double kSliceThreshold = 0.0001;

// Both components have to lie within the epsilon. NaN matches nothing, not even itself, so a size
// with NaN in it always counts as different.
bool SizesMatch(Vec2 a, Vec2 b) {
    return std::fabs(a.x - b.x) < kSizeEpsilon && std::fabs(a.y - b.y) < kSizeEpsilon;
}

// Without a root the handle is invalid, so callers need just one validity test for both cases.
Handle<EventManager> EventsOf(int32_t pool) {
    Handle<AppRoot> root = GetAppRoot(pool);
    return root.IsValid() ? root->eventManager : Handle<EventManager>();
}

// A stored field shorter than its 16 bytes counts as missing.
void UnpackChild(ValueField& field, const Archive& archive, int32_t child, int32_t pool) {
    field.Unpack(archive.GetChunkData(child), static_cast<size_t>(archive.GetChunkSize(child)), pool);
}

void WritePacked(const Handle<Archive>& archive, int32_t parent, const char (&tag)[5], const ValueField& field) {
    uint8_t packed[ValueField::kPackedSize];
    field.Pack(packed);
    archive->AddChunk(FourCC(tag), parent, packed, sizeof packed, true);
}

// Copies the value's bytes as they lie in memory, so the type fixes the width in the file:
// nineSlice takes one byte, blendMode four. Read has to ask for the same types.
template <class T>
void WriteValue(const Handle<Archive>& archive, int32_t parent, const char (&tag)[5], const T& value) {
    archive->AddChunk(FourCC(tag), parent, &value, sizeof value, true);
}

// The local stays uninitialised until ReadChunkValue succeeds, so it is returned only then and the
// fallback otherwise.
template <class T>
T ReadChild(const Archive& archive, int32_t child, T fallback) {
    T value;
    return archive.ReadChunkValue(child, &value) ? value : fallback;
}

// The children Read looks at, found in one walk over the chunk.
enum ChildIndex : int32_t {
    // The order has to match kChildTags entry by entry. The run from kChildLeft to kChildCell must
    // also stay unbroken, because Read walks it by adding a loop counter: kChildLeft + 4 is
    // kChildOffsetX, the fifth field in its list.
    kChildColor, kChildNineSlice, kChildLeft, kChildRight, kChildTop, kChildBottom,
    kChildOffsetX, kChildOffsetY, kChildScaleX, kChildScaleY, kChildCellX, kChildCellY, kChildCell,
    kChildBlend, kChildOpacity, kChildSize, kChildSizeFollowsImage, kChildSizeMatchesBounds, kChildName, kChildData,
    kChildCount
};

// FindChildren reports its results by position in this table. The array size does not catch two
// swapped tags; they would load one value into the other's field.
constexpr uint32_t kChildTags[kChildCount] = {
    FourCC("COLR"), FourCC("NPCH"), FourCC("NPBL"), FourCC("NPBR"), FourCC("NPBT"), FourCC("NPBB"),
    FourCC("UVOX"), FourCC("UVOY"), FourCC("UVSX"), FourCC("UVSY"), FourCC("CELX"), FourCC("CELY"),
    FourCC("CIDX"), FourCC("BLND"), FourCC("OPCY"), FourCC("SIZE"), FourCC("SZMI"), FourCC("TSZB"),
    FourCC("RIPI"), FourCC("RIDA"),
};

// Copied with memcpy because an offset into the record need not be aligned for a float. The caller
// has to make sure that four bytes exist at the offset.
float ReadF32(const uint8_t* data, size_t offset) {
    float v;
    std::memcpy(&v, data + offset, sizeof v);
    return v;
}

} // namespace

Vec2 RenderImageComponent::GetImagePixelSize() const {
    if (!image.IsValid()) return Vec2();
    return {static_cast<float>(image->GetWidth()), static_cast<float>(image->GetHeight())};
}

void RenderImageComponent::Shutdown() {
    GameComponent::Shutdown();
    const int32_t pool = GetPool();
    if (!HasAppRoot(pool)) return;
    Handle<AppRoot> root = GetAppRoot(pool);
    if (root->renderContext.IsValid()) root->renderContext->FreeMesh(GetId());
    if (imageReceiver.IsValid()) {
        Handle<EventManager> events = root->eventManager;
        // Unsubscribed while watchedImage is still set, since the receiver's event type comes from
        // it. The zero ownerId then turns an event that still arrives into a no-op.
        if (events.IsValid()) events->RemoveReceiver(Handle<EventManager::EventReceiver>(imageReceiver));
        imageReceiver->watchedImage.Reset();
        imageReceiver->ownerId = 0;
    }
}

void RenderImageComponent::ShowImageSize(int32_t width, int32_t height) {
    if (!infoText.IsValid()) return;
    // "W x H" without a printf per image: a scene load sets thousands.
    char text[32];
    // An int32_t needs at most 11 characters, as in -2147483648, so the longest text is 11 + 3 +
    // 11 plus the terminator, 26 of the 32 bytes. The copy of 3 bytes leaves out the literal's own
    // terminator.
    char* end = std::to_chars(text, text + 11, width).ptr;
    std::memcpy(end, " x ", 3);
    end = std::to_chars(end + 3, end + 14, height).ptr;
    *end = '\0';
    infoText->Set(text);
}

void RenderImageComponent::ShowPictureSize() {
    if (!infoText.IsValid() || !image.IsValid()) return;
    if (!image->IsPlaceholder()) {
        ShowImageSize(image->GetWidth(), image->GetHeight());
    } else if (sizeFollowsImage) {
        // The placeholder stands in for a picture whose file is gone: the
        // object's size is its picture's as last read (or as saved).
        ShowImageSize(NumberToInt32(std::round(size.x)), NumberToInt32(std::round(size.y)));
    }
    // Otherwise the line keeps the picture's size it showed.
}

void RenderImageComponent::SetImage(const Handle<ImageAsset>& newImage) {
    if (newImage.GetId() == image.GetId()) return;
    image = newImage;
    if (imageReceiver.IsValid()) {
        // Set before the receiver is subscribed, because OnEvent finds this component through the
        // id and ignores events while it is 0.
        imageReceiver->ownerId = static_cast<uint64_t>(GetId());
        if (imageReceiver->watchedImage.GetId() != newImage.GetId()) {
            Handle<EventManager> events = EventsOf(GetPool());
            Handle<EventManager::EventReceiver> receiver(imageReceiver);
            // Removed while watchedImage still names the old picture, then added again under the
            // new one; the receiver's event type follows that handle. With the order reversed, the
            // removal would look under the wrong id.
            if (events.IsValid()) events->RemoveReceiver(receiver);
            imageReceiver->watchedImage = newImage;
            if (events.IsValid() && newImage.IsValid()) events->AddReceiver(receiver);
        }
    }
    // Clearing the picture ends the subscription but leaves the size, its follow flag and the info
    // text as they were.
    if (!newImage.IsValid()) return;
    const Vec2 pixels = GetImagePixelSize();
    // A picture that failed to decode says nothing about the object's size.
    if (!newImage->IsPlaceholder()) SetSize(pixels);
    // An object of 0 x 0 given a picture of 0 x 0 passes through SetSize as no change, which
    // leaves the flag alone. Setting it here lets OnImageChanged give the object its size once the
    // picture has loaded.
    if (size.x * size.x + size.y * size.y == 0.0f) sizeFollowsImage = 1;
    ShowPictureSize();
}

void RenderImageComponent::SetSize(Vec2 newSize) {
    // An unchanged size returns before the flag below is touched, so sizeFollowsImage keeps its
    // value in that case.
    if (SizesMatch(newSize, size)) return;
    size = newSize;
    sizeFrame = GetChangeFrame(GetPool());
    sizeFollowsImage = 0;
    // Following is worked out from the numbers, not remembered as a choice. With a 64 x 64
    // picture, setting 32 x 32 ends it and setting 64 x 64 again resumes it.
    if (image.IsValid()) sizeFollowsImage = SizesMatch(size, GetImagePixelSize()) ? 1 : 0;
}

void RenderImageComponent::SetNineSlice(bool on) {
    const uint8_t value = on ? 1 : 0;
    // Only a real change gets a stamp, so SetFields can pass the same value with every edit
    // without marking the slices as changed.
    if (value == nineSlice) return;
    nineSlice = value;
    sliceFrame = GetChangeFrame(GetPool());
}

bool RenderImageComponent::PictureGivesSize() const {
    return image.IsValid() && !image->IsPlaceholder() && (image->IsLoaded() || !image->GetLoadFailure().empty());
}

void RenderImageComponent::OnImageChanged() {
    if (image.IsValid()) {
        // The size is refitted before the slice coordinates are computed, because those fall back
        // on it when the picture is not loaded. An object with a size of its own keeps it.
        if (sizeFollowsImage && PictureGivesSize()) SetSize(GetImagePixelSize());
        ShowPictureSize();
    }
    UpdateSliceCoordinates();
}

void RenderImageComponent::UpdateSliceCoordinates() {
    Vec2 wh = size;
    // Insets are measured in pixels of the picture when it is loaded; until then the object's own
    // size is the divisor.
    if (image.IsValid() && image->IsLoaded()) wh = GetImagePixelSize();
    const double w = wh.x;
    const double h = wh.y;
    // An image still loading has no size yet; keep what there is.
    if (!(w > 0.0) || !(h > 0.0)) return;
    const int32_t pool = GetPool();
    // Insets in pixels become fractions, stored in the order left, bottom, right, top, with bottom
    // and right counted from the far edge. A 100 x 50 picture with insets left 10, right 20, top 5
    // and bottom 10 gives 0.1, 0.8, 0.8, 0.1.
    const float a = static_cast<float>(leftInset.Evaluate(pool) / w);
    const float b = static_cast<float>(1.0 - bottomInset.Evaluate(pool) / h);
    const float c = static_cast<float>(1.0 - rightInset.Evaluate(pool) / w);
    const float d = static_cast<float>(topInset.Evaluate(pool) / h);
    // A field may evaluate to something that is no usable number; the coordinates then stay as
    // they were rather than being partly replaced.
    if (!std::isfinite(a) || !std::isfinite(b) || !std::isfinite(c) || !std::isfinite(d)) return;
    const double da = a - sliceCoordinates[0], db = b - sliceCoordinates[1];
    const double dc = c - sliceCoordinates[2], dd = d - sliceCoordinates[3];
    // The threshold applies to a squared distance, so a pair has to move by more than about 0.01.
    // A shift of 0.02 gives 0.0004 and is stored, one of 0.005 gives 0.000025 and is not.
    // Differences are taken against the stored values, so small steps add up until they pass.
    if (da * da + db * db > kSliceThreshold || dc * dc + dd * dd > kSliceThreshold) {
        sliceCoordinates[0] = a;
        sliceCoordinates[1] = b;
        sliceCoordinates[2] = c;
        sliceCoordinates[3] = d;
        sliceFrame = GetChangeFrame(pool);
    }
}

void RenderImageComponent::UpdateCellMapping() {
    const int32_t pool = GetPool();
    const double cw = cellWidth.Evaluate(pool);
    const double ch = cellHeight.Evaluate(pool);
    const double cell = currentCell.Evaluate(pool);
    // Anything not finite, not positive or beyond an int counts as no cell.
    if (!std::isfinite(cw) || !std::isfinite(ch) || !std::isfinite(cell)) return;
    // The upper bound also keeps the conversion below in range. A fraction is cut off there, so
    // 5.9 selects cell 5.
    if (cw <= 0.0 || ch <= 0.0 || cell < 0.0 || cell >= 2147483648.0) return;
    const int64_t k = static_cast<int64_t>(cell);
    // A copy, because SetSize at the end replaces the object's size with the cell's while these
    // numbers still describe the whole picture.
    Vec2 wh = size;
    if (image.IsValid() && image->IsLoaded()) wh = GetImagePixelSize();
    const double w = wh.x;
    const double h = wh.y;
    if (!(w > 0.0) || !(h > 0.0)) return;
    const double columnsExact = std::floor(w / cw);
    // A cell wider than the image leaves the mapping as it is.
    if (!(columnsExact >= 1.0)) return;
    // Cells are numbered along each row and then downwards. A 256 x 128 picture with 64 x 64 cells
    // has 4 columns, so cell 5 is row 1, column 1: the offset becomes 0.25, 0.5 and the scale
    // 0.25, 0.5. Only whole columns count; a rest at the right edge is skipped.
    const int64_t columns = static_cast<int64_t>(columnsExact);
    const int64_t row = k / columns;
    const int64_t column = k % columns;
    textureOffsetX.SetValue(pool, static_cast<double>(column) * cw / w);
    textureOffsetY.SetValue(pool, static_cast<double>(row) * ch / h);
    textureScaleX.SetValue(pool, cw / w);
    textureScaleY.SetValue(pool, ch / h);
    // The object takes the size of one cell, which ends the following of the picture's size unless
    // the cell is as large as the picture.
    SetSize({static_cast<float>(cw), static_cast<float>(ch)});
}

namespace {

// Positions in kFields, row for row. The separator carries no value but still takes a place, which
// keeps the three cell fields after it lined up.
enum FieldIndex : int32_t {
    kFieldImage, kFieldInfo, kFieldTint, kFieldOpacity, kFieldBlending, kFieldNineSlice,
    kFieldLeft, kFieldRight, kFieldTop, kFieldBottom, kFieldCustomMapping,
    kFieldOffsetX, kFieldOffsetY, kFieldScaleX, kFieldScaleY, kFieldSeparator,
    kFieldCellX, kFieldCellY, kFieldCell,
};

} // namespace

void RenderImageComponent::WriteFields(FieldValue* values) {
    SetFieldText(values[kFieldImage], image.IsValid() ? image->GetName() : "");
    SetFieldText(values[kFieldInfo], infoText.IsValid() ? infoText->CStr() : "");
    values[kFieldTint].value.color[0] = tint.r;
    values[kFieldTint].value.color[1] = tint.g;
    values[kFieldTint].value.color[2] = tint.b;
    values[kFieldTint].value.color[3] = tint.a;
    values[kFieldOpacity].value.f = opacity;
    values[kFieldBlending].value.i = blendMode;
    values[kFieldNineSlice].value.b = nineSlice;
    values[kFieldCustomMapping].value.b = customMapping;
    const FieldDescriptor* fields = kDescriptor.fields;
    // Paired by position with the index list below: numbers[4] is textureOffsetX and indexes[4] is
    // kFieldOffsetX. An entry added to one list needs its partner at the same place in the other.
    const ValueField* numbers[] = {&leftInset,     &rightInset,    &topInset,      &bottomInset,
                                   &textureOffsetX, &textureOffsetY, &textureScaleX, &textureScaleY,
                                   &cellWidth,     &cellHeight,    &currentCell};
    const int32_t indexes[] = {kFieldLeft,    kFieldRight,  kFieldTop,    kFieldBottom,
                               kFieldOffsetX, kFieldOffsetY, kFieldScaleX, kFieldScaleY,
                               kFieldCellX,   kFieldCellY,  kFieldCell};
    for (size_t i = 0; i < std::size(indexes); ++i) numbers[i]->ExportField(values[indexes[i]], fields[indexes[i]]);
}

bool RenderImageComponent::SetFields(const FieldValue* values) {
    if (!FieldValuesMatch(&kDescriptor, values)) return false;
    const int32_t pool = GetPool();
    const FieldDescriptor* fields = kDescriptor.fields;
    const char* name = FieldText(values[kFieldImage]);
    Handle<AppRoot> root = GetAppRoot(pool);
    // An empty name leaves the current picture in place. WriteFields sends one when there is no
    // picture, so taking the values back unchanged has no effect on it.
    if (name[0] != '\0' && root.IsValid() && root->assetDatabase.IsValid()) {
        Handle<ImageAsset> found = root->assetDatabase->FindOrCreate<ImageAsset>(name, true);
        if (found.IsValid()) SetImage(found);
    }
    const float* color = values[kFieldTint].value.color;
    tint = {color[0], color[1], color[2], color[3]};
    opacity = values[kFieldOpacity].value.f;
    blendMode = values[kFieldBlending].value.i;
    SetNineSlice(values[kFieldNineSlice].value.b != 0);
    leftInset.ImportField(values[kFieldLeft], fields[kFieldLeft], pool);
    rightInset.ImportField(values[kFieldRight], fields[kFieldRight], pool);
    topInset.ImportField(values[kFieldTop], fields[kFieldTop], pool);
    bottomInset.ImportField(values[kFieldBottom], fields[kFieldBottom], pool);
    // Remembered before the new value overwrites it, since only the step from on to off resets the
    // cell below.
    const bool wasCustom = customMapping != 0;
    customMapping = values[kFieldCustomMapping].value.b != 0 ? 1 : 0;
    textureOffsetX.ImportField(values[kFieldOffsetX], fields[kFieldOffsetX], pool);
    textureOffsetY.ImportField(values[kFieldOffsetY], fields[kFieldOffsetY], pool);
    textureScaleX.ImportField(values[kFieldScaleX], fields[kFieldScaleX], pool);
    textureScaleY.ImportField(values[kFieldScaleY], fields[kFieldScaleY], pool);
    // Evaluated before the import replaces the field; the reset at the end needs to know whether a
    // cell was active before this call.
    const double oldCell = currentCell.Evaluate(pool);
    cellWidth.ImportField(values[kFieldCellX], fields[kFieldCellX], pool);
    cellHeight.ImportField(values[kFieldCellY], fields[kFieldCellY], pool);
    currentCell.ImportField(values[kFieldCell], fields[kFieldCell], pool);
    if (wasCustom && !customMapping) {
        // A fresh field drops any binding first. SetValue on a bound field would write -1 into the
        // variable and change it for its other users.
        currentCell = ValueField();
        currentCell.SetValue(pool, -1.0);
    }
    // Runs before the cell mapping, which may shrink size to one cell; the slices of a picture
    // that is not loaded are measured against that size.
    UpdateSliceCoordinates();
    UpdateCellMapping();
    // The cell was just switched off: back to the whole image.
    if (currentCell.Evaluate(pool) < 0.0 && std::isfinite(oldCell) && std::trunc(oldCell) >= 0.0) {
        // Going from cell 3 to -1 would otherwise leave the mapping showing cell 3, because
        // UpdateCellMapping returns without touching it. Fresh fields with offset 0 and scale 1
        // show the whole picture again and write to no bound variable.
        textureOffsetX = ValueField();
        textureOffsetY = ValueField();
        textureScaleX = ValueField();
        textureScaleY = ValueField();
        textureScaleX.SetValue(pool, 1.0);
        textureScaleY.SetValue(pool, 1.0);
        // A picture that is not loaded, or a placeholder, has no pixels worth taking, so the
        // object then keeps the size of the cell.
        if (image.IsValid() && image->IsLoaded() && !image->IsPlaceholder()) SetSize(GetImagePixelSize());
    }
    return true;
}

int32_t RenderImageComponent::Write(const Handle<Archive>& archive, int32_t parentChunk, uint8_t exportFlag) const {
    (void)exportFlag;
    if (!archive.IsValid()) return -1;
    const uint8_t zero = 0;
    // The component's own chunk holds a single zero byte; its values live in the child chunks
    // added below it.
    const int32_t chunk = archive->AddChunk(kTypeCode, parentChunk, &zero, 1, true);
    const float color[4] = {tint.r, tint.g, tint.b, tint.a};
    // Has to be written in every case: Read takes a chunk without this child for the flat packed
    // record and would ignore the other value chunks.
    archive->AddChunk(FourCC("COLR"), chunk, color, sizeof color, true);
    WriteValue(archive, chunk, "NPCH", nineSlice);
    WritePacked(archive, chunk, "NPBL", leftInset);
    WritePacked(archive, chunk, "NPBR", rightInset);
    WritePacked(archive, chunk, "NPBT", topInset);
    WritePacked(archive, chunk, "NPBB", bottomInset);
    WritePacked(archive, chunk, "UVOX", textureOffsetX);
    WritePacked(archive, chunk, "UVOY", textureOffsetY);
    WritePacked(archive, chunk, "UVSX", textureScaleX);
    WritePacked(archive, chunk, "UVSY", textureScaleY);
    WritePacked(archive, chunk, "CELX", cellWidth);
    WritePacked(archive, chunk, "CELY", cellHeight);
    WritePacked(archive, chunk, "CIDX", currentCell);
    const float sizeData[2] = {size.x, size.y};
    archive->AddChunk(FourCC("SIZE"), chunk, sizeData, sizeof sizeData, true);
    WriteValue(archive, chunk, "SZMI", sizeFollowsImage);
    WriteValue(archive, chunk, "BLND", blendMode);
    WriteValue(archive, chunk, "OPCY", opacity);
    const uint8_t sizeMatchesBounds = 1;
    WriteValue(archive, chunk, "TSZB", sizeMatchesBounds);
    // An embedded picture is stored by its bytes, so its name is written as "none", the word for
    // which Read skips the lookup.
    const bool named = image.IsValid() && !embeddedImage && image->GetName()[0] != '\0';
    WriteCStringChunk(archive, FourCC("RIPI"), named ? image->GetName() : "none", chunk);
    if (embeddedImage && image.IsValid()) {
        uint8_t* png = nullptr;
        uint64_t pngSize = 0;
        image->EncodePNG(png, pngSize);
        // When encoding yields nothing the chunk is left out, and reading the file back then gives
        // no picture. The buffer belongs to this function and is freed after the chunk is added.
        if (png && pngSize > 0) archive->AddChunk(FourCC("RIDA"), chunk, png, pngSize, true);
        if (png) FreeBytes(png);
    }
    return chunk;
}

void RenderImageComponent::Read(const Handle<Archive>& archive, int32_t chunk) {
    if (!archive.IsValid() || chunk < 0 || chunk >= archive->GetChunkCount()) return;
    const Archive& file = *archive;
    const int32_t pool = GetPool();
    int32_t child[kChildCount];
    file.FindChildren(chunk, kChildTags, child);
    // Two layouts are accepted. With a colour child the values come from child chunks; without
    // one, the chunk's own data is read as one flat record at fixed offsets.
    const bool packedRecord = child[kChildColor] < 0;
    Vec2 savedSize;
    bool savedSizeFollowed = false;
    bool sizeMatchesBounds = false;
    m_boundsForOtherSize = false;
    if (packedRecord) {
        const uint8_t* data = file.GetChunkData(chunk);
        const uint64_t n = data ? file.GetChunkSize(chunk) : 0;
        // Both forms share the first 88 bytes: tint at 0, the nine-slice flag at 16 and four
        // 16-byte insets from 24. The short form ends with six plain floats, 88 + 24 = 112. The
        // long form has four packed fields and two floats, 88 + 64 + 8 = 160, and may be longer.
        const bool shortForm = n == 112;
        const bool longForm = n >= 160;
        // A record of 120 bytes, say, fits neither form, so no offset in it is read and the saved
        // size stays 0 x 0. An empty chunk is skipped without a message.
        if (n > 0 && !shortForm && !longForm) {
            PL_LOG("Image record of %llu bytes is neither 112 nor 160; read as empty",
                   static_cast<unsigned long long>(n));
        }
        if (shortForm || longForm) {
            tint = {ReadF32(data, 0), ReadF32(data, 4), ReadF32(data, 8), ReadF32(data, 12)};
            SetNineSlice(data[16] != 0);
            leftInset.Unpack(data + 24, ValueField::kPackedSize, pool);
            rightInset.Unpack(data + 40, ValueField::kPackedSize, pool);
            topInset.Unpack(data + 56, ValueField::kPackedSize, pool);
            bottomInset.Unpack(data + 72, ValueField::kPackedSize, pool);
            if (shortForm) {
                // The short form holds plain numbers, so the fields are made new first; SetValue
                // on a field still bound would write to its variable.
                textureOffsetX = ValueField();
                textureOffsetY = ValueField();
                textureScaleX = ValueField();
                textureScaleY = ValueField();
                textureOffsetX.SetValue(pool, ReadF32(data, 88));
                textureOffsetY.SetValue(pool, ReadF32(data, 92));
                textureScaleX.SetValue(pool, ReadF32(data, 96));
                textureScaleY.SetValue(pool, ReadF32(data, 100));
                savedSize = {ReadF32(data, 104), ReadF32(data, 108)};
            } else {
                textureOffsetX.Unpack(data + 88, ValueField::kPackedSize, pool);
                textureOffsetY.Unpack(data + 104, ValueField::kPackedSize, pool);
                textureScaleX.Unpack(data + 120, ValueField::kPackedSize, pool);
                textureScaleY.Unpack(data + 136, ValueField::kPackedSize, pool);
                savedSize = {ReadF32(data, 152), ReadF32(data, 156)};
            }
        }
    } else {
        float color[4];
        // A colour chunk that does not hold four floats gives opaque black rather than the white
        // that Init sets.
        if (file.ReadChunkFixed(child[kChildColor], color, sizeof color)) {
            tint = {color[0], color[1], color[2], color[3]};
        } else {
            tint = {0.0f, 0.0f, 0.0f, 1.0f};
        }
        nineSlice = ReadChild<uint8_t>(file, child[kChildNineSlice], 0);
        ValueField* const fields[] = {&leftInset,     &rightInset,     &topInset,      &bottomInset,
                                      &textureOffsetX, &textureOffsetY, &textureScaleX, &textureScaleY,
                                      &cellWidth,     &cellHeight,     &currentCell};
        // Guards the addressing by kChildLeft + i: 11 fields need exactly 11 consecutive child
        // indexes. It checks the count, not the order.
        static_assert(std::size(fields) == kChildCell - kChildLeft + 1);
        for (int32_t i = 0; i < static_cast<int32_t>(std::size(fields)); ++i)
            UnpackChild(*fields[i], file, child[kChildLeft + i], pool);
        blendMode = ReadChild<int32_t>(file, child[kChildBlend], kBlendAlpha);
        opacity = ReadChild<float>(file, child[kChildOpacity], 1.0f);
        float sizeData[2];
        if (file.ReadChunkFixed(child[kChildSize], sizeData, sizeof sizeData)) savedSize = {sizeData[0], sizeData[1]};
        savedSizeFollowed = ReadChild<uint8_t>(file, child[kChildSizeFollowsImage], 0) != 0;
        sizeMatchesBounds = ReadChild<uint8_t>(file, child[kChildSizeMatchesBounds], 0) != 0;
    }

    Handle<AppRoot> root = GetAppRoot(pool);
    const int32_t nameChunk = child[kChildName];
    const std::string name(file.GetChunkText(nameChunk));
    if (nameChunk >= 0 && !name.empty() && name != "none" && root.IsValid() && root->assetDatabase.IsValid()) {
        // The picture is set before the saved size is applied further down, because SetImage may
        // resize the object to its pixels and would overwrite that size.
        SetImage(root->assetDatabase->FindOrCreate<ImageAsset>(name.c_str(), false));
        embeddedImage = 0;
    }
    const int32_t dataChunk = child[kChildData];
    const uint8_t* png = file.GetChunkData(dataChunk);
    const uint64_t pngSize = file.GetChunkSize(dataChunk);
    // Decode takes a 32-bit length, so larger data is skipped. This runs after the lookup by name,
    // so embedded bytes win when a file has both.
    if (png && pngSize > 0 && pngSize <= UINT32_MAX) {
        Handle<ImageAsset> embedded = NewObject<ImageAsset>(pool);
        uint8_t* bytes = AllocBytes(pngSize);
        std::memcpy(bytes, png, static_cast<size_t>(pngSize));
        // Decode's result tells who owns the copy: kCallerFrees means it is released here, any
        // other result leaves it with the asset. The copy is needed because the archive's own
        // bytes are not ours to hand over.
        if (embedded->Decode(bytes, static_cast<uint32_t>(pngSize)) == Asset::kCallerFrees) FreeBytes(bytes);
        // Bytes that are no picture show the placeholder.
        if (!embedded->IsLoaded()) embedded->Decode(nullptr, 0);
        SetImage(embedded);
        embeddedImage = 1;
    }

    if (packedRecord) {
        // Going through SetSize works out anew whether the size follows the picture, as the flat
        // record holds no flag for it. It has no place for opacity or a cell either, hence the
        // fixed values below.
        SetSize(savedSize);
        opacity = 1.0f;
        currentCell = ValueField();
        currentCell.SetValue(pool, -1.0);
    } else {
        // The size the picture gives it now, as a picture read again while
        // shown gives it: 0 x 0 too for bytes that no longer decode, though
        // only to an object the file says followed its picture (a sprite
        // cell's size stays, as it stays on the stage).
        const Vec2 pixels = GetImagePixelSize();
        // sizeFollowsImage is what SetImage has just worked out, while savedSizeFollowed is what
        // the file says. A loaded picture needs only the first; one that failed to decode needs
        // both.
        const bool takePixels = sizeFollowsImage && PictureGivesSize() && root.IsValid() &&
                                root->mode == AppRoot::kModeEditor && (image->IsLoaded() || savedSizeFollowed);
        // Assigned directly, so unlike SetSize it neither stamps sizeFrame nor works out the
        // follow flag again.
        size = takePixels ? pixels : savedSize;
        if (image.IsValid() && image->IsPlaceholder()) ShowPictureSize();
        // The picture changed size since the file was written, and the
        // object was shown at its size then: it shows it at the new size, as
        // a picture read again while shown is, so the bounds the file holds
        // for the old one are not kept. A copy of a snippet then holds what
        // its snippet, read now, holds. (A size of its own, a sprite cell's
        // or an animation frame's, is the processors' to set.)
        m_boundsForOtherSize = takePixels && savedSizeFollowed && !SizesMatch(pixels, savedSize);
        // For a file that saved 64 x 64 as followed and a picture that now has 128 x 128, only
        // sizeFrame moves on, and OwnerRead refits the bounds. In the other branch both stamps
        // become equal, recording that mesh and size agree.
        if (m_boundsForOtherSize) {
            sizeFrame = GetChangeFrame(pool);
        } else if (sizeMatchesBounds) {
            sizeFrame = GetChangeFrame(pool);
            meshFrame = sizeFrame;
        }
    }
    // Needs the insets, the picture and the size, so it runs after all three are in place.
    UpdateSliceCoordinates();
    // Write stores no flag for custom mapping, so it is derived here. The comparison with 0 and 1
    // is exact because the defaults are set to exactly these values. The flag is only ever
    // switched on here, never off.
    const bool plainMapping = textureOffsetX.Evaluate(pool) == 0.0 && textureOffsetY.Evaluate(pool) == 0.0 &&
                              textureScaleX.Evaluate(pool) == 1.0 && textureScaleY.Evaluate(pool) == 1.0 &&
                              currentCell.Evaluate(pool) < 0.0;
    if (!plainMapping) customMapping = 1;
}

void RenderImageComponent::OwnerRead(GameObject& owner) {
    if (!m_boundsForOtherSize) return;
    // Cleared before the fit, so a later call without another Read leaves bounds edited since then
    // alone.
    m_boundsForOtherSize = false;
    FitBounds(owner);
}

void RenderImageComponent::FitBounds(GameObject& owner) const {
    const float w = size.x * 0.5f;
    const float h = size.y * 0.5f;
    // The rectangle is centred on the object's origin: a size of 64 x 32 gives corners at -32, -16
    // and 32, 16.
    owner.SetBoundsPoints({{-w, -h}, {-w, h}, {w, h}, {w, -h}});
}

void RenderImageComponent::ClearCurrentCell() {
    currentCell = ValueField();
    currentCell.SetValue(GetPool(), -1.0);
}

// Only the mapping changes. The object keeps the size that an earlier cell gave it.
void RenderImageComponent::SetMappingOffset(float x, float y) {
    ClearCurrentCell();
    textureOffsetX.SetValue(GetPool(), static_cast<double>(x));
    textureOffsetY.SetValue(GetPool(), static_cast<double>(y));
}

void RenderImageComponent::SetMappingScale(float x, float y) {
    ClearCurrentCell();
    textureScaleX.SetValue(GetPool(), static_cast<double>(x));
    textureScaleY.SetValue(GetPool(), static_cast<double>(y));
}

namespace {
// Both hooks are null until SetTextTintHooks runs, and the two setters below then change the image
// alone.
ObjectTintHook g_textTint = nullptr;
ObjectOpacityHook g_textOpacity = nullptr;
} // namespace

void SetTextTintHooks(ObjectTintHook tint, ObjectOpacityHook opacity) {
    g_textTint = tint;
    g_textOpacity = opacity;
}

void SetObjectTint(const Handle<GameObject>& object, const Color& tint) {
    if (!object.IsValid()) return;
    Handle<RenderImageComponent> image = object->GetComponent<RenderImageComponent>();
    if (image.IsValid()) image->tint = tint;
    // Called outside the image test, so an object without an image component still passes its tint
    // on.
    if (g_textTint) g_textTint(*object, tint);
}

void SetObjectOpacity(const Handle<GameObject>& object, float opacity) {
    if (!object.IsValid()) return;
    Handle<RenderImageComponent> image = object->GetComponent<RenderImageComponent>();
    // Stored as given, without clamping; the range of 0 to 1 is stated only in the inspector's
    // descriptor.
    if (image.IsValid()) image->opacity = opacity;
    if (g_textOpacity) g_textOpacity(*object, opacity);
}

} // namespace PL
