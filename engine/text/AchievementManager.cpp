/*
 * Replaces one manager's achievement list with a copy of another's; an empty source changes
 * nothing.
 */
#include "engine/text/AchievementManager.h"

namespace PL {

void AchievementManager::CopyFrom(const Handle<AchievementManager>& source) {
    if (!source.IsValid() || source.Get() == this) return;
    m_achievements = source->m_achievements;
}

} // namespace PL
