#pragma once
// The Snapshots pane: the current scene's snapshots as pictures with their
// names, to record, rename, apply, record again and delete. The list is
// built again when a focus request comes (the shell's capture sends one) and
// when the undo list moves.
#include <string>
#include <vector>

#include "editor/ui/EditorUI.h"
#include "engine/gpu/Gpu.h"

namespace PL {

class SnapshotsPane : public Pane {
public:
    // A snapshot without a picture shows a grey box of this size.
    static constexpr int32_t kBlankWidth = 150, kBlankHeight = 84;
    // The frames the selected and the hovered picture get, in pixels.
    static constexpr float kSelectedFrame = 3.0f, kHoveredFrame = 2.0f;

    struct Row {
        gpu::TextureHandle texture; // invalid for a snapshot without a picture
        std::string name;
        int32_t width = 0, height = 0;
    };

    SnapshotsPane() : Pane(MakePaneCode("SNAP"), "Snapshots", true) {}
    ~SnapshotsPane() override;
    void OnSceneChanged() override { RebuildList(); }
    void BeginPane(StageView&) override;
    void UpdatePane(StageView&) override;
    bool CanDeleteSelected() const override { return SelectedSnapshot() >= 0; }
    // Deletes the selected snapshot, if the selection names one.
    bool DeleteSelected() override;

    // One row per snapshot, in snapshot order: row i is snapshot i.
    void RebuildList();
    const std::vector<Row>& Rows() const { return m_rows; }
    int32_t GetSelected() const { return m_selected; }
    void SetSelected(int32_t index) { m_selected = index; }
    // The selection as a snapshot number: -1 when it names none (nothing
    // chosen yet, or past the end after a delete).
    int32_t SelectedSnapshot() const;
    // Applies the selected snapshot; nothing when the selection names none.
    void ApplySelected();

private:
    void ClearRows();
    static void DrawPictureFrame(ImVec2 min, float w, float h, bool selected);

    // The top of row k is k * m_rowExtra + m_pictureTops[k]: a row is its
    // picture and a fixed rest, measured as rows are drawn.
    float RowTop(size_t k) const { return float(k) * m_rowExtra + m_pictureTops[k]; }

    std::vector<Row> m_rows;
    std::vector<float> m_pictureTops; // the pictures' heights above each row, one more for the end
    float m_rowExtra = -1.0f;
    int32_t m_selected = -1;
    int32_t m_serial = 0; // the undo serial the rows were built at
    bool m_visible = false;
    // The name being typed, sent once its field is left.
    int32_t m_editRow = -1;
    std::string m_editText;
};

} // namespace PL
