// Loading a scene file must stay linear in its size: reading a 10,000-object
// file may cost at most a fixed multiple of reading its bytes, and ten times
// the objects at most twelve times the time.
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/core/AppRoot.h"
#include "engine/core/Archive.h"
#include "engine/core/StorageInterface.h"
#include "engine/media/AssetDatabase.h"
#include "engine/media/ImageAsset.h"
#include "engine/scene/SceneAsset.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/RenderImageComponent.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneManager.h"
#include "engine/variables/ListDatabase.h"
#include "engine/variables/VariableDatabase.h"

namespace {

using namespace PL;

// Object n uses image n % 64, so the 10,000 objects share 64 files: object 130 names image2.png.
// WriteImages and WriteSceneFile both count with this value, so that every name a scene stores has
// a file.
constexpr int kImageCount = 64;

// The folder is kept without a trailing slash, so whoever builds a path from it adds one.
struct Fixture {
    std::string folder;
    std::string path10k;
    std::string path1k;
};

void WriteImages(AppRoot& root, const std::string& folder) {
    for (int i = 0; i < kImageCount; ++i) {
        Handle<ImageAsset> image = NewObject<ImageAsset>(root.GetPool());
        uint8_t* pixels = AllocBytes(8 * 8 * 4);
        // The product is cut to a byte, which gives each image its own pattern: byte 200 is 200 in
        // image 0, and 400 - 256 = 144 in image 1.
        for (int b = 0; b < 8 * 8 * 4; ++b) pixels[b] = static_cast<uint8_t>(b * (i + 1));
        image->SetPixels(pixels, 8, 8, 4);
        uint8_t* png = nullptr;
        uint64_t size = 0;
        image->EncodePNG(png, size);
        root.contentStorage->WriteFile((folder + "/image" + std::to_string(i) + ".png").c_str(), png, size);
        // The PNG buffer goes back through FreeBytes, while the buffers from Archive::Write and
        // from the storage's ReadFile go to FreeStorageBuffer. Keep the pairs apart.
        FreeBytes(png);
    }
}

// parents × 10 objects, each with an image, bounds and a name; 50 variables,
// a list of 100 rows and a snapshot of every object.
void WriteSceneFile(AppRoot& root, int parents, const std::string& path) {
    Handle<Scene> scene = NewObject<Scene>(root.GetPool());
    const PointList bounds = {{-4.0f, -4.0f}, {4.0f, -4.0f}, {4.0f, 4.0f}, {-4.0f, 4.0f}};
    int n = 0;
    for (int p = 0; p < parents; ++p) {
        Handle<GameObject> parent;
        // The count n runs on across parents, so object n is child n % 10 of group n / 10, and
        // 1000 parents give 10,000 objects.
        for (int c = 0; c < 10; ++c, ++n) {
            Handle<GameObject> object = NewObject<GameObject>(root.GetPool());
            object->SetName(("Object " + std::to_string(n)).c_str());
            object->SetBoundsPoints(bounds);
            // Rows of 100: object 1234 gets the local position (34, 12).
            object->SetLocalPosition({float(n % 100), float(n / 100)});
            Handle<RenderImageComponent> image = object->AddComponent<RenderImageComponent>();
            image->image = root.assetDatabase->FindOrAdd<ImageAsset>(("image" + std::to_string(n % kImageCount) + ".png").c_str());
            // The first object of each group becomes the parent of the nine after it, so the
            // hierarchy is two levels deep at any file size.
            if (c == 0) {
                parent = object;
            } else {
                object->SetParent(parent, -1);
            }
            scene->AddObject(object);
        }
    }
    for (int v = 0; v < 50; ++v) scene->GetVariables()->SetValue("Variable " + std::to_string(v), v);
    const uint64_t list = scene->GetLists()->CreateList();
    scene->GetLists()->SetListName(list, "Rows");
    for (int r = 0; r < 100; ++r) {
        ValueField entry;
        entry.constant = r;
        scene->GetLists()->AppendRow(list, entry);
    }
    // Taken after the loops, when the scene already holds every object the snapshot is to cover.
    scene->AddSnapshot();
    Handle<Archive> archive = scene->Write(false);
    uint64_t length = 0;
    uint8_t* bytes = archive->Write(&length);
    root.contentStorage->WriteFile(path.c_str(), bytes, length);
    FreeStorageBuffer(bytes);
    // The links between parents and children are cut only after the write, so the stored scene
    // still has its hierarchy.
    for (const Handle<GameObject>& object : scene->objects) object->ClearHierarchy();
}

Fixture& GetFixture() {
    // The static runs the lambda on the first call only. The library may call a benchmark function
    // several times while it settles the iteration count, and those calls reuse the same files.
    static Fixture fixture = [] {
        Fixture f;
        Handle<AppRoot> root = GetEditorAppRoot(true);
        char pattern[] = "/tmp/plbench-XXXXXX";
        f.folder = mkdtemp(pattern) ? pattern : "/tmp";
        // The scenes name their images without a folder, so the base folder is set before they are
        // written and stays set for the loads.
        root->assetDatabase->SetBaseFolder((f.folder + "/").c_str());
        WriteImages(*root, f.folder);
        f.path10k = f.folder + "/scene10k.pls";
        f.path1k = f.folder + "/scene1k.pls";
        WriteSceneFile(*root, 1000, f.path10k);
        WriteSceneFile(*root, 100, f.path1k);
        root->assetDatabase->CollectUnused();
        static std::string remove = "rm -rf '" + f.folder + "'";
        std::atexit([] { (void)std::system(remove.c_str()); });
        return f;
    }();
    return fixture;
}

// Both outputs are cleared first because the callers pass uninitialised variables.
void ReadFile(const std::string& path, uint8_t*& bytes, uint64_t& size) {
    bytes = nullptr;
    size = 0;
    GetEditorAppRoot(true)->contentStorage->ReadFile(path.c_str(), &bytes, &size);
}

void BM_SceneFileRead10k(benchmark::State& state) {
    // Fetched before the loop, so making the files is not timed.
    const Fixture& fixture = GetFixture();
    for (auto _ : state) {
        uint8_t* bytes;
        uint64_t size;
        ReadFile(fixture.path10k, bytes, size);
        benchmark::DoNotOptimize(bytes);
        FreeStorageBuffer(bytes);
    }
}
BENCHMARK(BM_SceneFileRead10k)->Unit(benchmark::kMillisecond);

// The storage reads the file and the scene asset decodes it in the editor
// root, as opening a scene does.
void SceneLoad(benchmark::State& state, const std::string& path, int64_t objects) {
    Handle<AppRoot> root = GetEditorAppRoot(true);
    for (auto _ : state) {
        uint8_t* bytes;
        uint64_t size;
        ReadFile(path, bytes, size);
        Handle<SceneAsset> asset = NewObject<SceneAsset>(root->GetPool());
        asset->SetName("scene.pls");
        asset->Decode(bytes, static_cast<uint32_t>(size));
        benchmark::DoNotOptimize(asset->GetScene().Get());
        // The asset is released with the clock stopped. Left to the end of the loop body, its
        // destruction would count as loading time.
        state.PauseTiming();
        asset.Reset();
        state.ResumeTiming();
    }
    // Items are objects, so the rates of the two sizes compare directly: twelve times the time for
    // ten times the objects is a rate of 10 / 12, about 0.83 of the smaller file's.
    state.SetItemsProcessed(state.iterations() * objects);
}

// The object count must match the parents given to WriteSceneFile, times ten. The path is
// evaluated before SceneLoad starts its loop, which keeps the fixture out of the timing.
void BM_SceneLoad10k(benchmark::State& state) { SceneLoad(state, GetFixture().path10k, 10000); }
BENCHMARK(BM_SceneLoad10k)->Unit(benchmark::kMillisecond);

void BM_SceneLoad1k(benchmark::State& state) { SceneLoad(state, GetFixture().path1k, 1000); }
BENCHMARK(BM_SceneLoad1k)->Unit(benchmark::kMillisecond);

// Write of the loaded scene and its archive image, then the archive read and
// the scene read of that image in memory.
void BM_SceneWriteRead10k(benchmark::State& state) {
    Handle<AppRoot> root = GetEditorAppRoot(true);
    uint8_t* bytes;
    uint64_t size;
    // The file is read and decoded once, ahead of the loop, so the timed part touches no storage.
    ReadFile(GetFixture().path10k, bytes, size);
    Handle<SceneAsset> loaded = NewObject<SceneAsset>(root->GetPool());
    loaded->SetName("scene.pls");
    loaded->Decode(bytes, static_cast<uint32_t>(size));
    Handle<Scene> scene = loaded->GetScene();
    for (auto _ : state) {
        Handle<Archive> written = scene->Write(false);
        uint64_t length = 0;
        uint8_t* image = written->Write(&length);
        Handle<Archive> archive = NewObject<Archive>(root->GetPool());
        archive->Read(image, length);
        Handle<Scene> copy = NewObject<Scene>(root->GetPool());
        copy->Read(archive);
        benchmark::DoNotOptimize(copy.Get());
        // As in SceneLoad, the three objects are dropped while the clock is stopped, so a pass
        // measures one write and one read but no teardown.
        state.PauseTiming();
        written.Reset();
        archive.Reset();
        copy.Reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_SceneWriteRead10k)->Unit(benchmark::kMillisecond);

} // namespace
