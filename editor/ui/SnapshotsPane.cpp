#include "editor/ui/SnapshotsPane.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cstdio>

#include "editor/core/Commands.h"
#include "editor/core/PlayCommands.h"
#include "editor/core/SnapshotCommands.h"
#include "editor/ui/UiProbe.h"
#include "editor/ui/WideText.h"
#include "editor/ui/imgui_plotloom.h"
#include "engine/media/UIRenderer.h"

namespace PL {

SnapshotsPane::~SnapshotsPane() { ClearRows(); }

void SnapshotsPane::ClearRows() {
    for (Row& row : m_rows)
        UIRenderer::ReleaseTexture(row.texture);
    m_rows.clear();
    m_pictureTops.assign(1, 0.0f);
}

void SnapshotsPane::RebuildList() {
    ClearRows();
    m_serial = Edit_get_undo_serial();
    const int32_t count = Snapshot_get_count();
    m_rows.reserve(static_cast<size_t>(count > 0 ? count : 0));
    for (int32_t i = 0; i < count; ++i) {
        Row row;
        const char* name = Snapshot_get_name(i);
        row.name = name ? name : "";
        uint8_t* pixels = nullptr;
        int32_t width = 0, height = 0;
        Snapshot_get_thumbnail(i, &pixels, &width, &height);
        if (pixels && width > 0 && height > 0 && width <= 0xFFFF && height <= 0xFFFF) {
            // The thumbnails are stored RGBA, as read back from the stage.
            const uint64_t size = static_cast<uint64_t>(width) * static_cast<uint64_t>(height) * 4u;
            row.texture = gpu::createTexture2D(static_cast<uint16_t>(width), static_cast<uint16_t>(height), false, 1,
                                               gpu::TextureFormat::RGBA8, gpu::TEXTURE_NONE, gpu::copy(pixels, size));
            row.width = width;
            row.height = height;
        }
        // Every snapshot gets its row, so row i is always snapshot i.
        if (!gpu::isValid(row.texture)) {
            row.width = kBlankWidth;
            row.height = kBlankHeight;
        }
        m_rows.push_back(std::move(row));
    }
    m_pictureTops.assign(1, 0.0f);
    for (const Row& row : m_rows) m_pictureTops.push_back(m_pictureTops.back() + float(row.height));
}

int32_t SnapshotsPane::SelectedSnapshot() const {
    return m_selected >= 0 && m_selected < Snapshot_get_count() ? m_selected : -1;
}

namespace {
// While a game plays the snapshots shown are the game's: a change to them
// would be gone at Stop.
constexpr const char* kPlayingTip = "Snapshots change only while no game plays. Stop the game (Run > Stop) first.";
} // namespace

bool SnapshotsPane::DeleteSelected() {
    const int32_t index = SelectedSnapshot();
    if (index < 0) return false;
    if (Player_is_running()) {
        EditorUI::Get().ShowModal("The snapshot cannot be deleted while the game plays.", "OK", nullptr);
        EditorUI::Get().SetModalDetail(kPlayingTip);
        return true;
    }
    Snapshot_delete(index);
    RebuildList();
    return true;
}

void SnapshotsPane::ApplySelected() {
    const int32_t index = SelectedSnapshot();
    if (index >= 0) Snapshot_select(index);
}

void SnapshotsPane::DrawPictureFrame(ImVec2 min, float w, float h, bool selected) {
    // In the accent, just outside the picture: every pixel of it stays seen.
    const float thickness = selected ? kSelectedFrame : kHoveredFrame;
    const float out = thickness * 0.5f + 1.0f;
    ImVec4 colour = ImGui::GetStyleColorVec4(ImGuiCol_CheckMark);
    if (!selected) colour.w *= 0.55f;
    ImGui::GetWindowDrawList()->AddRect(ImVec2(min.x - out, min.y - out), ImVec2(min.x + w + out, min.y + h + out),
                                        ImGui::ColorConvertFloat4ToU32(colour), 0.0f, 0, thickness);
}

void SnapshotsPane::BeginPane(StageView&) {
    if (focusRequested) RebuildList();
    ImGui::SetNextWindowPos(ImVec2(0, 0), ImGuiCond_FirstUseEver);
    ImGui::SetNextWindowSize(ImVec2(200, 512), ImGuiCond_FirstUseEver);
    // A hidden window keeps the request, and so rebuilds until it shows.
    m_visible = BeginDockedWindow();
}

void SnapshotsPane::UpdatePane(StageView&) {
    if (!m_visible) return;
    // Undo and redo change the snapshots under the rows: a row must show the
    // snapshot its clicks and typed names reach.
    if (Edit_get_undo_serial() != m_serial) RebuildList();
    EditorUI& ui = EditorUI::Get();
    const bool playing = Player_is_running();
    const float childHeight = ImGui::GetContentRegionAvail().y - 50.0f;
    if (ImGui::BeginChild("Snapshot_Child", ImVec2(0.0f, childHeight > 1.0f ? childHeight : 1.0f), true)) {
        bool rebuild = false;
        // Only the rows in view are drawn; those above and below take their room.
        ImGuiWindow* window = ImGui::GetCurrentWindow();
        const ImVec2 start = window->DC.CursorPos;
        size_t first = 0, last = m_rows.size();
        if (m_rowExtra < 0.0f) {
            // Until a row was measured: the picture's line, the name's, two blank ones.
            const ImGuiStyle& style = ImGui::GetStyle();
            m_rowExtra = 4.0f * style.ItemSpacing.y + ImGui::GetFrameHeight() + 2.0f * ImGui::GetFontSize();
        }
        if (!m_rows.empty()) {
            const float viewTop = window->InnerClipRect.Min.y - start.y;
            const float viewBottom = window->InnerClipRect.Max.y - start.y;
            size_t low = 0, high = m_rows.size();
            while (low + 1 < high) {
                const size_t middle = (low + high) / 2;
                (RowTop(middle) <= viewTop ? low : high) = middle;
            }
            first = low;
            last = first;
            while (last < m_rows.size() && RowTop(last) < viewBottom) ++last;
            last = std::max(last, first + 1);
            // A name being typed keeps its field, and so its edit, while scrolled away.
            if (m_editRow >= 0 && size_t(m_editRow) < m_rows.size()) {
                first = std::min(first, size_t(m_editRow));
                last = std::max(last, size_t(m_editRow) + 1);
            }
            if (first > 0) ImGui::SetCursorScreenPos(ImVec2(start.x, start.y + RowTop(first)));
        }
        for (size_t r = first; r < last; ++r) {
            const Row& row = m_rows[r];
            const float rowTop = window->DC.CursorPos.y;
            const int32_t i = static_cast<int32_t>(r);
            const float w = float(row.width), h = float(row.height);
            const float x = (ImGui::GetWindowContentRegionMax().x - w) * 0.5f;
            char id[48];
            ImGui::Spacing();
            ImGui::SameLine(x > 0.0f ? x : 0.0f);
            const ImVec2 at = ImGui::GetCursorPos();
            const ImVec2 pictureMin = ImGui::GetCursorScreenPos();
            if (gpu::isValid(row.texture)) {
                ImGui::Image(ToImTextureID(MakeUITextureId(row.texture, true)), ImVec2(w, h), ImVec2(0, 0),
                             ImVec2(1, 1), ImVec4(1, 1, 1, 1), ImVec4(0, 0, 0, 0));
            } else {
                ImGui::GetWindowDrawList()->AddRectFilled(pictureMin, ImVec2(pictureMin.x + w, pictureMin.y + h),
                                                          IM_COL32(128, 128, 128, 255));
                ImGui::Dummy(ImVec2(w, h));
            }
            std::snprintf(id, sizeof id, "##snapshotimg_%d", i);
            UiProbe::RecordLastItem("image", id);

            ImGui::Spacing();
            ImGui::SameLine(x > 0.0f ? x : 0.0f);
            ImGui::SetNextItemWidth(w);
            char name[256];
            CopyTextCut(name, sizeof name, row.name.c_str());
            ImGui::BeginDisabled(playing);
            std::snprintf(id, sizeof id, "##snapshottxt_%d", i);
            // One field edit is one undo step: the name goes to the snapshot
            // when the field is left or Enter is pressed, not per keystroke.
            if (InputTextKeepingWide(id, name, sizeof name)) {
                m_editRow = i;
                m_editText = name;
            }
            if (ImGui::IsItemDeactivatedAfterEdit() && m_editRow == i) {
                Snapshot_set_name(i, m_editText.c_str());
                m_editRow = -1;
                rebuild = true;
            }
            UiProbe::RecordLastItem("input", id);
            ImGui::EndDisabled();

            const ImVec2 after = ImGui::GetCursorPos();
            ImGui::SetItemAllowOverlap();
            ImGui::SetCursorPos(at);
            std::snprintf(id, sizeof id, "##snapshot_%d", i);
            // The selectable lies over the picture: its own fill (an opaque
            // field colour in the light theme) would hide it, so the
            // selection and the hover are a frame around the picture.
            for (ImGuiCol c : {ImGuiCol_Header, ImGuiCol_HeaderHovered, ImGuiCol_HeaderActive})
                ImGui::PushStyleColor(c, IM_COL32(0, 0, 0, 0));
            if (ImGui::Selectable(id, i == m_selected, 0, ImVec2(w, h))) m_selected = i;
            ImGui::PopStyleColor(3);
            UiProbe::RecordLastItem("selectable", id);
            const bool hovered = ImGui::IsItemHovered();
            if (hovered && i == m_selected && ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left))
                Snapshot_select(i);
            if (i == m_selected || hovered) DrawPictureFrame(pictureMin, w, h, i == m_selected);
            ImGui::SetCursorPos(after);
            ImGui::NewLine();
            ImGui::NewLine();
            m_rowExtra = window->DC.CursorPos.y - rowTop - h;
        }
        if (last < m_rows.size())
            ImGui::SetCursorScreenPos(
                ImVec2(start.x, start.y + RowTop(m_rows.size()) - ImGui::GetStyle().ItemSpacing.y));
        // After the loop: the rows drawn this frame stay whole.
        if (rebuild) RebuildList();
    }
    ImGui::EndChild();

    ImGui::SetCursorPos(ImVec2(20.0f, ImGui::GetWindowContentRegionMax().y - 50.0f));
    ImGui::Separator();
    // Greyed while a game plays, as the other panes' edits are; a pointer
    // over one says why.
    const auto tellWhenPlaying = [playing] {
        if (playing && ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) ImGui::SetTooltip("%s", kPlayingTip);
    };
    ImGui::BeginDisabled(playing);
    if (ImGui::Button("+", ImVec2(25, 25))) ui.MenuCaptureSnapshot();
    ImGui::EndDisabled();
    UiProbe::RecordLastItem("button", "+");
    tellWhenPlaying();
    ImGui::SameLine();
    ImGui::BeginDisabled(playing);
    if (ImGui::Button("-", ImVec2(25, 25))) ui.MenuDeleteSnapshot();
    ImGui::EndDisabled();
    UiProbe::RecordLastItem("button", "-");
    tellWhenPlaying();
    ImGui::SameLine(ImGui::GetWindowContentRegionMax().x - 160.0f);
    if (FramedButton("Apply", ImVec2(75, 25))) ApplySelected();
    UiProbe::RecordLastItem("button", "Apply");
    ImGui::SameLine();
    ImGui::BeginDisabled(playing);
    if (FramedButton("Update", ImVec2(75, 25))) ui.MenuUpdateSnapshot(SelectedSnapshot());
    ImGui::EndDisabled();
    UiProbe::RecordLastItem("button", "Update");
    tellWhenPlaying();
}

} // namespace PL
