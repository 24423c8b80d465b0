#pragma once
#include <cstdint>

#include "engine/core/Color.h"
#include "engine/core/Handle.h"
#include "engine/media/ImageAsset.h"

namespace PL {


// The screen fade of one root: a colour moving from a start colour to a
// target colour over a duration, optionally through a mask image. It only
// keeps and evaluates the state; the fade screen processor draws it.
class ScreenEffects : public Object {
public:
    ScreenEffects();
    void Init() override { Reset(); }

    void Reset();
    // Starts from the colour shown now, so a fade restarted half-way does
    // not jump.
    void StartFade(const Handle<ImageAsset>& mask, uint8_t reverse, uint8_t animateTint, const Color& target,
                   float duration);

    float GetFadeProgress(float now) const;
    Color GetFadeColor(float now) const;
    // Both at the game time of this object's root.
    float GetFadeProgress() const { return GetFadeProgress(Now()); }
    Color GetFadeColor() const { return GetFadeColor(Now()); }

    Color GetStartColor() const { return m_startColor; }
    Color GetTargetColor() const { return m_targetColor; }
    float GetStartTime() const { return m_startTime; }
    float GetDuration() const { return m_duration; }
    Handle<ImageAsset> GetMask() const;
    bool IsReverse() const { return m_reverse != 0; }
    bool IsAnimateTint() const { return m_animateTint != 0; }

private:
    float Now() const;

    Color m_startColor;
    Color m_targetColor;
    float m_startTime;
    float m_duration;
    Handle<ImageAsset> m_mask;
    uint8_t m_reverse;
    uint8_t m_animateTint;
};

} // namespace PL
