#pragma once
#include <vector>

#include "engine/core/Handle.h"

namespace PL {

struct Achievement {
    uint64_t id = 0;
    bool unlocked = false;
};

class AchievementManager : public Object {
public:
    // Replaces the list by a copy of the source's.
    void CopyFrom(const Handle<AchievementManager>& source);
    std::vector<Achievement>& GetAchievements() { return m_achievements; }

private:
    std::vector<Achievement> m_achievements;
};

} // namespace PL
