#pragma once
#include <cstdint>

#include "engine/core/FourCC.h"
#include "engine/core/Geometry.h"
#include "engine/media/RenderContext.h"
#include "engine/scene/GameComponent.h"

namespace PL {

class FontAsset;

// The editor's stage overlay: ruler bands with ticks and labels along the
// top and left window edges, the grid over the design screen and the
// screen's outline. The meshes stay in the draw list between frames and are
// rebuilt only when the view changes.
class RulerProcessor : public ComponentProcessor {
public:
    enum Item : int32_t {
        kHorizontalBand,
        kHorizontalTicks,
        kHorizontalLabels,
        kVerticalBand,
        kVerticalTicks,
        kVerticalLabels,
        kGrid,
        kOutline,
        kItemCount
    };
    static constexpr int32_t kLabelPixels = 11;
    static constexpr float kBand = 25.0f;
    // Ruler units below this draw as this: the tick step is a tenth of them.
    static constexpr int32_t kMinRulerUnits = 10;

    void Init() override;
    void Shutdown() override;
    void Process() override;
    int32_t GetPhase() const override { return 4; }
    int32_t GetComponentType() const override { return 0; }
    const char* GetName() const override { return "RulerProcessor"; }
    int32_t GetPriority() const override { return 100; }

    DrawItem items[kItemCount];
    float previousZoom = 0.0f;
    Vec2 previousPosition;
    Handle<Object> owners[kItemCount];
    Handle<FontAsset> font;
    Vec2 windowSize;
    Vec2 designSize;
    // Half the outline's width in world units: one, or half a stage pixel
    // when zoomed out, so the whole design's edge shows down to the smallest
    // zoom.
    float outlineThickness = 0.0f;
    int32_t originMode = -1;
    int32_t gridUnits = 0;
    int32_t rulerUnits = 0;
    // Rebuilds so far (tests read it to see a cached frame).
    int32_t rebuildCount = 0;

private:
    struct View;
    void BuildScreenOutline(RenderContext& context, const View& view, float thickness);
    void BuildRulerBand(RenderContext& context, Item item, float w, float h);
    void BuildTicks(RenderContext& context, const View& view, Item item, int32_t units, int axis);
    void BuildLabels(RenderContext& context, const View& view, Item item, int32_t units, int axis);
    void BuildGrid(RenderContext& context, const View& view, int32_t units);
    void FreeItem(RenderContext& context, Item item);
};

} // namespace PL
