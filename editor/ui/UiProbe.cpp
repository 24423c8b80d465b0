/*
 * Keeps recorded widget rectangles in two maps, one keyed by label and one by ImGui id, each entry
 * stamped with the generation it was stored in. Clearing only advances the generation, so a lookup
 * treats an entry with an older stamp as absent.
 */
#include "editor/ui/UiProbe.h"

namespace PL {

namespace {
std::map<std::string, UiProbeItem>& ByLabel() {
    static std::map<std::string, UiProbeItem> items;
    return items;
}
std::map<ImGuiID, UiProbeItem>& ById() {
    static std::map<ImGuiID, UiProbeItem> items;
    return items;
}
// Items of older generations are kept (so pointers handed out stay valid)
// but no longer found.
unsigned g_generation = 1;
} // namespace

void UiProbe::Clear() { ++g_generation; }

// An empty label or a zero id skips that map, so the item is found by its other key alone. The
// frame is 0 without an ImGui context.
void UiProbe::Store(const char* kind, const std::string& label, ImGuiID id, const ImRect& rect) {
    UiProbeItem item{kind ? kind : "", label, id, rect, ImGui::GetCurrentContext() ? ImGui::GetFrameCount() : 0,
                     g_generation};
    if (!label.empty()) ByLabel()[label] = item;
    if (id) ById()[id] = item;
}

const UiProbeItem* UiProbe::Find(const std::string& label) {
    auto it = ByLabel().find(label);
    return it == ByLabel().end() || it->second.generation != g_generation ? nullptr : &it->second;
}

const UiProbeItem* UiProbe::Find(ImGuiID id) {
    auto it = ById().find(id);
    return it == ById().end() || it->second.generation != g_generation ? nullptr : &it->second;
}

std::vector<const UiProbeItem*> UiProbe::Items() {
    std::vector<const UiProbeItem*> out;
    for (const auto& [label, item] : ByLabel())
        if (item.generation == g_generation) out.push_back(&item);
    return out;
}

} // namespace PL
