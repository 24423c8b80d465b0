#pragma once
// The pane host: the fixed array of editor panes, the folder trees they show,
// the shell callbacks they call, and the per-frame begin, draw and end.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/FileSystem_Base.h"
#include "engine/gpu/Gpu.h"

namespace PL {

class Pane {
public:
    explicit Pane(const char* name) : m_name(name) {}
    virtual ~Pane() = default;
    virtual void Draw() {}
    const char* GetName() const { return m_name; }

    bool open = true;
    // The pane's window rectangle in back-buffer pixels, from the last frame.
    float x = 0, y = 0, width = 0, height = 0;

private:
    const char* m_name;
};

// Shows the stage's frame-buffer texture and reports the size it is shown at.
class StagePane : public Pane {
public:
    StagePane() : Pane("Stage") {}
    void Draw() override;
    void SetStageTexture(gpu::TextureHandle texture) { m_texture = texture; }
    // The stage view's size in pixels, as of the last frame.
    int32_t GetViewWidth() const { return m_viewWidth; }
    int32_t GetViewHeight() const { return m_viewHeight; }
    // True once after the view changed size.
    bool TakeSizeChange();

private:
    gpu::TextureHandle m_texture;
    int32_t m_viewWidth = 0, m_viewHeight = 0;
    bool m_sizeChanged = false;
};

// What the shell lets the panes ask of it; an empty slot does nothing.
struct ShellCallbacks {
    std::function<void(const std::shared_ptr<FileDesc>&, int32_t, int32_t)> loadThumbnail;
    std::function<void()> openProject;
    std::function<void()> newProject;
    std::function<void()> quit;
};

class EditorUI {
public:
    enum PaneId : int32_t { kStagePane = 0, kProjectPane = 1, kPaneCount = 2 };

    static EditorUI& Get();

    void SetPrefsFolder(const std::string& folder) { m_prefsFolder = folder; }
    const std::string& GetPrefsFolder() const { return m_prefsFolder; }
    void CreatePanes();
    void LoadIcons() {}
    void InitPrefs() {}
    // Saves the preferences and deletes the panes.
    void Shutdown();

    // Starts the UI's pane frame with the stage texture; true, with the new
    // size, when the stage view changed size.
    bool BeginFrame(gpu::TextureHandle stageTexture, int32_t* width, int32_t* height);
    void DrawPanes();
    void EndFrame() {}
    // The Stop menu item: ends play mode.
    void MenuStop();
    void RequestProjectRefresh() { projectRefreshRequested = true; }

    Pane* GetPane(int32_t id) const;
    StagePane* GetStagePane() const;
    bool IsPlaying() const;

    ShellCallbacks callbacks;
    std::shared_ptr<FolderDescription> projectTree = std::make_shared<FolderDescription>();
    std::shared_ptr<FolderDescription> userDataTree = std::make_shared<FolderDescription>();
    std::string userDataFolder;
    bool filesDropped = false;
    std::vector<std::string> droppedFiles;
    bool projectRefreshRequested = false;

private:
    std::unique_ptr<Pane> m_panes[kPaneCount];
    std::string m_prefsFolder;
};

} // namespace PL
