// The project tree of a large folder: listing it into the pane's tree against
// a plain recursive readdir and stat of the same folder (goal: the listing
// within 3 times the baseline), and one frame of the Project pane showing it
// with every folder open and every preview pending (goal: 10,000 files within
// 2 times 1,000: rows out of view cost nothing).
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <imgui.h>
#include <imgui_internal.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

#include "editor/ui/EditorUI.h"
#include "editor/ui/ProjectPane.h"
#include "editor/ui/UiProbe.h"
#include "engine/core/FileSystem_Base.h"

namespace {

using namespace PL;

constexpr int kFolders = 200;

// A folder of `files` empty PNG names in 200 folders, made once per size and
// removed at exit.
const std::string& ProjectFolder(int files) {
    static std::map<int, std::string> made;
    auto found = made.find(files);
    if (found != made.end()) return found->second;
    char pattern[] = "/tmp/plbench-tree-XXXXXX";
    std::string root = ::mkdtemp(pattern) ? pattern : "/tmp";
    for (int f = 0; f < kFolders; ++f) {
        const std::string folder = root + "/Folder " + std::to_string(f);
        ::mkdir(folder.c_str(), 0755);
        for (int i = f; i < files; i += kFolders) {
            if (FILE* file = std::fopen((folder + "/image " + std::to_string(i) + ".png").c_str(), "wb"))
                std::fclose(file);
        }
    }
    static struct Cleanup {
        std::map<int, std::string>* folders;
        ~Cleanup() {
            for (const auto& entry : *folders)
                if (entry.second.rfind("/tmp/plbench-tree-", 0) == 0)
                    (void)std::system(("rm -rf '" + entry.second + "'").c_str());
        }
    } cleanup{&made};
    return made[files] = root;
}

size_t Walk(const std::string& folder) {
    size_t count = 0;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return 0;
    while (const dirent* entry = ::readdir(dir)) {
        if (entry->d_name[0] == '.') continue;
        const std::string path = folder + "/" + entry->d_name;
        struct stat info {};
        if (::lstat(path.c_str(), &info) != 0) continue;
        ++count;
        if (S_ISDIR(info.st_mode)) count += Walk(path);
    }
    ::closedir(dir);
    return count;
}

void ProjectTreeScan(benchmark::State& state) {
    const std::string& folder = ProjectFolder(int(state.range(0)));
    FileSystem_Base fs;
    fs.SetProjectFolder(folder);
    for (auto _ : state) {
        auto tree = std::make_shared<FolderDescription>();
        fs.ListDirectory(folder + "/", *tree);
        benchmark::DoNotOptimize(tree->children.size());
    }
}
BENCHMARK(ProjectTreeScan)->Name("BM_ProjectTreeScan")->Arg(10000)->Unit(benchmark::kMillisecond);

void ReaddirBaseline(benchmark::State& state) {
    const std::string& folder = ProjectFolder(int(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(Walk(folder));
}
BENCHMARK(ReaddirBaseline)->Name("BM_ReaddirBaseline")->Arg(10000)->Unit(benchmark::kMillisecond);

void ProjectPaneFrame(benchmark::State& state) {
    const std::string& folder = ProjectFolder(int(state.range(0)));
    ImGuiContext* context = ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.DisplaySize = ImVec2(1280, 720);
    io.DeltaTime = 1.0f / 60.0f;
    unsigned char* pixels = nullptr;
    int width = 0, height = 0;
    io.Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
    {
        EditorUI ui;
        FileSystem_Base fs;
        fs.SetProjectFolder(folder);
        fs.ListDirectory(folder + "/", *ui.projectTree);
        // Previews stay pending: the frame never waits for a decode.
        ui.callbacks.loadThumbnail = [](const std::shared_ptr<FileDesc>& item, int32_t, int32_t) {
            item->thumbnailLoading = 1;
        };
        ProjectPane pane;
        StageView view;
        auto frame = [&] {
            ImGui::NewFrame();
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImVec2(320, 720));
            pane.BeginPane(view);
            pane.UpdatePane(view);
            pane.EndPane(view);
            ImGui::Render();
        };
        // Every folder open, as after the author opened them all.
        UiProbe::Enable(true);
        frame();
        ImGuiWindow* region = nullptr;
        for (ImGuiWindow* window : GImGui->Windows)
            if (std::string(window->Name).find("project_child_region") != std::string::npos) region = window;
        for (int f = 0; region && f < kFolders; ++f)
            if (const UiProbeItem* row = UiProbe::Find("Project/Folder " + std::to_string(f) + "/"))
                region->DC.StateStorage->SetInt(row->id, 1);
        UiProbe::Enable(false);
        frame();
        for (auto _ : state) {
            frame();
            benchmark::DoNotOptimize(ImGui::GetDrawData());
        }
    }
    ImGui::DestroyContext(context);
}
BENCHMARK(ProjectPaneFrame)->Name("BM_ProjectPaneFrame")->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

} // namespace
