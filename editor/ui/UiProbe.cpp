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
} // namespace

void UiProbe::Clear() {
    ByLabel().clear();
    ById().clear();
}

void UiProbe::Store(const char* kind, const std::string& label, ImGuiID id, const ImRect& rect) {
    UiProbeItem item{kind ? kind : "", label, id, rect, ImGui::GetCurrentContext() ? ImGui::GetFrameCount() : 0};
    if (!label.empty()) ByLabel()[label] = item;
    if (id) ById()[id] = item;
}

const UiProbeItem* UiProbe::Find(const std::string& label) {
    auto it = ByLabel().find(label);
    return it == ByLabel().end() ? nullptr : &it->second;
}

const UiProbeItem* UiProbe::Find(ImGuiID id) {
    auto it = ById().find(id);
    return it == ById().end() ? nullptr : &it->second;
}

const std::map<std::string, UiProbeItem>& UiProbe::Items() { return ByLabel(); }

} // namespace PL
