/*
 * Stores a colour fade's end points and times and evaluates it on demand. StartFade sets them; the
 * getters work out progress and blend from the time given and change no state, so the fade needs
 * no per-frame update.
 */
#include "engine/media/ScreenEffects.h"

#include <cmath>

#include "engine/core/AppRoot.h"
#include "engine/core/TimeManager.h"
#include "engine/media/ImageAsset.h"

namespace PL {

namespace {
constexpr Color kClear{0.0f, 0.0f, 0.0f, 0.0f};
constexpr Color kWhite{1.0f, 1.0f, 1.0f, 1.0f};
} // namespace

ScreenEffects::ScreenEffects()
    : m_startColor(kWhite), m_targetColor(kWhite), m_startTime(0.0f), m_duration(0.0f), m_reverse(0),
      m_animateTint(0) {}

void ScreenEffects::Reset() {
    m_startColor = kClear;
    m_targetColor = kClear;
    m_startTime = 0.0f;
    m_duration = 0.0f;
    m_mask = Handle<ImageAsset>();
    m_reverse = 0;
    m_animateTint = 0;
}

float ScreenEffects::Now() const {
    Handle<AppRoot> root = GetAppRoot(GetPool());
    return root.IsValid() && root->timeManager.IsValid() ? root->timeManager->GetTime() : 0.0f;
}

void ScreenEffects::StartFade(const Handle<ImageAsset>& mask, uint8_t reverse, uint8_t animateTint,
                              const Color& target, float duration) {
    const float now = Now();
    // Must come before the fields below change: it evaluates the fade still running.
    m_startColor = GetFadeColor(now);
    m_targetColor = target;
    m_startTime = now;
    // A length that is no number would leave the colour NaN: it applies at once.
    m_duration = std::isfinite(duration) && duration > 0.0f ? duration : 0.0f;
    m_mask = mask;
    m_reverse = reverse;
    m_animateTint = animateTint;
    // From nothing, keep the target's hue; towards transparent, start opaque.
    if (m_startColor.a == 0.0f) {
        // From clear to red (1, 0, 0, 1) the start becomes (1, 0, 0, 0), so only alpha moves; with
        // (1, 0, 0, 0) as target it becomes (1, 0, 0, 1).
        m_startColor = target;
        m_startColor.a = target.a == 0.0f ? 1.0f : 0.0f;
    }
}

float ScreenEffects::GetFadeProgress(float now) const {
    const float elapsed = now - m_startTime;
    // Zero length is tested here, which keeps it out of the division below. With start 10 and
    // length 2, time 10.5 gives 0.25 and 12 or later gives 1.
    if (m_duration == 0.0f || elapsed >= m_duration || std::fabs(elapsed - m_duration) < 1e-5f) return 1.0f;
    return elapsed / m_duration;
}

Color ScreenEffects::GetFadeColor(float now) const {
    return LerpColor(m_startColor, m_targetColor, GetFadeProgress(now));
}

Handle<ImageAsset> ScreenEffects::GetMask() const { return m_mask; }

} // namespace PL
