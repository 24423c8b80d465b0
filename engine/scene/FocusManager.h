#pragma once
#include <cstdint>

#include "engine/core/Handle.h"

namespace PL {

class GameObject;

// Which object has the keyboard and controller focus in a play root, kept by
// unique id and looked up in the current scene on every question.
class FocusManager : public Object {
public:
    void Init() override { m_focused = 0; }

    // An invalid handle clears the focus.
    void SetFocus(const Handle<GameObject>& object);
    // Empty without a focus, without a current scene or when the focused
    // object is gone.
    Handle<GameObject> GetFocus() const;
    bool IsFocused(const Handle<GameObject>& object) const;
    uint64_t GetFocusedId() const { return m_focused; }

private:
    uint64_t m_focused;
};

} // namespace PL
