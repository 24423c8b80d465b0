#pragma once
#include <cstdint>

#include "engine/variables/ValueField.h"
#include "engine/core/Color.h"
#include "engine/core/EventManager.h"
#include "engine/core/FourCC.h"
#include "engine/core/Geometry.h"
#include "engine/core/StringObject.h"
#include "engine/scene/GameComponent.h"

namespace PL {

class Archive;
class GameObject;
class ImageAsset;

// The "Image" component: shows an image asset on its game object. The image
// processor turns it into a mesh and a draw item every frame.
class RenderImageComponent : public ComponentOf<RenderImageComponent> {
public:
    static constexpr uint32_t kTypeCode = FourCC("RDIM");
    enum BlendMode : int32_t { kBlendOpaque = 0, kBlendAlpha = 1, kBlendAdditive = 2 };

    // Hears that the watched image was reloaded.
    class ImageChangedEventReceiver : public EventManager::EventReceiver {
    public:
        int64_t GetEventType() const override;
        void OnEvent(const Handle<Event>& event) override;

        Handle<ImageAsset> watchedImage;
        uint64_t ownerId = 0; // object id of the owning component
    };

    static RenderImageComponent* Factory(int32_t pool);
    static const ClassDescriptor* GetClassDescriptor();

    RenderImageComponent();
    ~RenderImageComponent() override;
    void Init() override;
    // Frees the mesh kept under this component and unsubscribes the receiver.
    void Shutdown() override;

    // Takes the inspector's values; an array of another class changes nothing.
    bool SetFields(const FieldValue* values) override;
    int32_t Write(const Handle<Archive>& archive, int32_t parentChunk, uint8_t exportFlag) const override;
    // In the editor, a size that follows its image is read as the picture's
    // own size, also when the file held another (the picture changed since,
    // or no longer decodes: 0 x 0).
    void Read(const Handle<Archive>& archive, int32_t chunk) override;
    // Bounds the object read for the size its file held, which followed a
    // picture now of another size, take the picture's size.
    void OwnerRead(GameObject& owner) override;
    // The object's bounds become the rectangle of the size, as a change of
    // the size (or no bounds at all) makes them.
    void FitBounds(GameObject& owner) const;

    // Same image: nothing. A valid one sizes the object to its pixels (an
    // image still loading leaves 0 x 0 and makes the size follow the image).
    void SetImage(const Handle<ImageAsset>& newImage);
    // Compared per component within 1e-5; a change stamps the size frame.
    void SetSize(Vec2 newSize);
    void SetNineSlice(bool on);
    // The watched image was reloaded.
    void OnImageChanged();
    void UpdateSliceCoordinates();
    // Cells of cellWidth x cellHeight pixels, row by row from texture (0, 0).
    void UpdateCellMapping();

    // "Current Cell" becomes the constant -1, so the cell mapping stops
    // driving the texture mapping.
    void ClearCurrentCell();
    // The custom texture mapping's offset and scale, through their value
    // fields (a bound field writes its variable); both clear the cell first.
    void SetMappingOffset(float x, float y);
    void SetMappingScale(float x, float y);

    // Pixel size of the image's first level; (0, 0) without a valid image.
    Vec2 GetImagePixelSize() const;

    Handle<ImageAsset> image;
    Color tint;
    int32_t blendMode;
    uint8_t nineSlice;
    float opacity;
    ValueField leftInset;
    ValueField rightInset;
    ValueField topInset;
    ValueField bottomInset;
    float sliceCoordinates[4];
    int32_t meshFrame;
    int32_t sliceFrame;
    int32_t sizeFrame;
    ValueField textureOffsetX;
    ValueField textureOffsetY;
    ValueField textureScaleX;
    ValueField textureScaleY;
    ValueField cellWidth;
    ValueField cellHeight;
    ValueField currentCell;
    Vec2 size;
    // The shown animation frame's pivot, in image pixels.
    Vec2 framePivot;
    uint8_t sizeFollowsImage;
    uint8_t embeddedImage;
    uint8_t customMapping;
    Handle<ImageChangedEventReceiver> imageReceiver;
    Handle<StringObject> infoText;

protected:
    void WriteFields(FieldValue* values) override;

private:
    // Puts "W x H" in infoText (editor roots only).
    void ShowImageSize(int32_t width, int32_t height);
    // The picture's size in infoText; for the placeholder of a file gone,
    // the size the object keeps for it.
    void ShowPictureSize();
    // Whether the picture as it now is gives a size that follows it its own:
    // its pixels once read, 0 x 0 once its bytes were read and do not
    // decode. The placeholder of a file gone, and a first load not done
    // yet, give none: the object keeps the size it has.
    bool PictureGivesSize() const;

    // Set by Read when the size it took is not the one the file held, until
    // OwnerRead fits the object's bounds to it.
    bool m_boundsForOtherSize = false;
};

// The tint of the object's first image component and the draw-time tint of
// its text box (never the box's saved text colour).
void SetObjectTint(const Handle<GameObject>& object, const Color& tint);
// The opacity of the object's first image component and the alpha of its
// text box's draw-time tint.
void SetObjectOpacity(const Handle<GameObject>& object, float opacity);

// The text box's half of the two, installed by the module that defines text
// boxes (it stands above this one).
using ObjectTintHook = void (*)(GameObject& object, const Color& tint);
using ObjectOpacityHook = void (*)(GameObject& object, float opacity);
void SetTextTintHooks(ObjectTintHook tint, ObjectOpacityHook opacity);

} // namespace PL
