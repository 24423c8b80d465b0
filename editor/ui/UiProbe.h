#pragma once
// Where the editor's own widgets and the dock layer put their items, for the
// interface tests: each records its rectangle under its id and label. Off
// unless a test turns it on, and then cleared by the test each frame.
#include <imgui.h>
#include <imgui_internal.h>

#include <map>
#include <string>
#include <vector>

namespace PL {

struct UiProbeItem {
    std::string kind;
    std::string label;
    ImGuiID id = 0;
    ImRect rect;
    int frame = 0;
    unsigned generation = 0;
};

class UiProbe {
public:
    static bool IsEnabled() { return Enabled(); }
    static void Enable(bool on) { Enabled() = on; }
    static void Clear();
    static void Record(const char* kind, const std::string& label, ImGuiID id, const ImRect& rect) {
        if (Enabled()) Store(kind, label, id, rect);
    }
    // The item ImGui submitted last, under the label.
    static void RecordLastItem(const char* kind, const std::string& label) {
        if (!Enabled()) return;
        const ImGuiContext& g = *GImGui;
        Store(kind, label, g.LastItemData.ID, g.LastItemData.Rect);
    }
    // The item of that label or id recorded since the last Clear; null when
    // none was. The pointer stays valid (a later record updates it in place).
    static const UiProbeItem* Find(const std::string& label);
    static const UiProbeItem* Find(ImGuiID id);
    // Every item recorded under a label since the last Clear.
    static std::vector<const UiProbeItem*> Items();

private:
    static bool& Enabled() {
        static bool on = false;
        return on;
    }
    static void Store(const char* kind, const std::string& label, ImGuiID id, const ImRect& rect);
};

} // namespace PL
