// Motion components in a play root of images: one Scene::Update each with
// every object animating, playing a sprite clip or following a path. Goal:
// each at most twice BM_ImageFrameSteady at the same count. The frame walk
// after an hour of play costs at most twice the walk at one second; a
// flipbook key frame decodes in at most 3 x, a delta frame changing 5 % of
// the pixels in at most 0.5 x, the cost of copying the frame (BM_FrameCopy).
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

#include "engine/core/AppRoot.h"
#include "engine/core/TimeSource.h"
#include "engine/media/FlipbookCoding.h"
#include "engine/media/ImageAsset.h"
#include "engine/scene/AnimationComponent.h"
#include "engine/scene/FollowPathComponent.h"
#include "engine/scene/FrameAnimationComponent.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/PathComponent.h"
#include "engine/scene/RenderImageComponent.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneAsset.h"
#include "engine/scene/SceneManager.h"

namespace {

using namespace PL;

uint64_t g_now = 1'000'000'000;
uint64_t SteppedClock() { return g_now; }
// One 60 Hz frame of the stepped clock.
void Tick() { g_now += 16'666'667; }

struct PlayStage {
    Handle<AppRoot> root;
    Handle<Scene> scene;
    std::vector<Handle<GameObject>> objects;
};

PlayStage BuildPlayStage(int count) {
    SetTimeSource(&SteppedClock);
    PlayStage stage;
    stage.root = GetPlayModeAppRoot(true);
    const int32_t pool = stage.root->GetPool();
    Handle<SceneAsset> asset = NewObject<SceneAsset>(pool);
    asset->Decode(nullptr, 0);
    stage.root->sceneManager->SetScene(asset);
    stage.scene = stage.root->sceneManager->GetCurrentScene();
    Handle<ImageAsset> image = NewObject<ImageAsset>(pool);
    uint8_t* pixels = AllocBytes(128 * 16 * 4);
    std::memset(pixels, 0xFF, 128 * 16 * 4);
    image->SetPixels(pixels, 128, 16, 4);
    for (int i = 0; i < count; ++i) {
        Handle<GameObject> o = NewObject<GameObject>(pool);
        o->SetLocalPosition({float(i % 100) * 20.0f, float(i / 100) * 20.0f});
        stage.scene->AddObject(o);
        o->AddComponent<RenderImageComponent>()->SetImage(image);
        stage.objects.push_back(o);
    }
    return stage;
}

void Teardown(PlayStage& stage) {
    for (const Handle<GameObject>& o : stage.objects) stage.scene->RemoveObject(o);
    stage.objects.clear();
    stage.scene = Handle<Scene>();
    const int32_t pool = stage.root->GetPool();
    stage.root = Handle<AppRoot>();
    UnregisterAppRoot(pool);
    SetTimeSource(nullptr);
}

void RunFrames(benchmark::State& state, PlayStage& stage) {
    stage.scene->Update();
    for (auto _ : state) {
        Tick();
        stage.scene->Update();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    Teardown(stage);
}

// The play root's own frame over the same images, with nothing moving: what
// every motion benchmark below pays before its components run.
void BM_ImagePlayFrame(benchmark::State& state) {
    PlayStage stage = BuildPlayStage(static_cast<int>(state.range(0)));
    RunFrames(state, stage);
}
BENCHMARK(BM_ImagePlayFrame)->Arg(10000);

void BM_AnimationFrame(benchmark::State& state) {
    PlayStage stage = BuildPlayStage(static_cast<int>(state.range(0)));
    for (const Handle<GameObject>& o : stage.objects) {
        Handle<AnimationComponent> a = o->AddComponent<AnimationComponent>();
        a->target = AnimationComponent::kXPosition;
        a->curve = AnimationComponent::kEaseInOut;
        a->loopType = AnimationComponent::kPingPong;
        a->duration = ValueField::Constant(2.0);
        a->startValue = ValueField::Constant(0.0);
        a->endValue = ValueField::Constant(300.0);
        a->Play();
    }
    RunFrames(state, stage);
}
BENCHMARK(BM_AnimationFrame)->Arg(10000);

void BM_FrameAnimationFrame(benchmark::State& state) {
    PlayStage stage = BuildPlayStage(static_cast<int>(state.range(0)));
    for (const Handle<GameObject>& o : stage.objects) {
        Handle<FrameAnimationComponent> a = o->AddComponent<FrameAnimationComponent>();
        const int32_t s = a->CreateSequence("Run");
        for (int cell = 0; cell < 8; ++cell) {
            const float x = 16.0f * static_cast<float>(cell);
            a->AddRect({x + 8, 8, x, 0, x + 16, 16});
            a->AddFrame(s, cell, 0.05f);
        }
        a->SetPlayMode(s, FrameAnimationComponent::kLoop);
        a->PlaySequence(s);
    }
    RunFrames(state, stage);
}
BENCHMARK(BM_FrameAnimationFrame)->Arg(10000);

void BM_FollowPathFrame(benchmark::State& state) {
    PlayStage stage = BuildPlayStage(static_cast<int>(state.range(0)));
    Handle<GameObject> path = NewObject<GameObject>(stage.root->GetPool());
    stage.scene->AddObject(path);
    Handle<PathComponent> spline = path->AddComponent<PathComponent>();
    for (int i = 0; i < 8; ++i)
        spline->InsertPoint(path, i, {100.0f * static_cast<float>(i), (i % 2) ? 50.0f : -50.0f});
    // Spread along the path: followers that all started together would sit
    // on one point, and a frame would mostly sort the pile under the pointer.
    const float count = static_cast<float>(stage.objects.size());
    float place = 0.0f;
    for (const Handle<GameObject>& o : stage.objects) {
        Handle<FollowPathComponent> f = o->AddComponent<FollowPathComponent>();
        f->SetTargetPath(GameObjectReference::Create(path->GetUniqueId(), stage.root->GetPool()));
        f->loopType = FollowPathComponent::kLoop;
        f->speed = ValueField::Constant(0.25);
        f->Start();
        f->progress = place++ / count;
    }
    RunFrames(state, stage);
    stage.objects.clear();
}
BENCHMARK(BM_FollowPathFrame)->Arg(10000);

// FrameAtTime of an 8-frame loop of 0.05 s after the given play time.
void FrameAtTimeAfter(benchmark::State& state, float seconds) {
    Handle<FrameAnimationComponent> a = NewObject<FrameAnimationComponent>(0);
    a->AddRect({0, 0, 0, 0, 1, 1});
    const int32_t s = a->CreateSequence("Loop");
    for (int i = 0; i < 8; ++i) a->AddFrame(s, 0, 0.05f);
    a->SetPlayMode(s, FrameAnimationComponent::kLoop);
    float t = seconds;
    for (auto _ : state) {
        benchmark::DoNotOptimize(a->FrameAtTime(s, t));
        t += 0.0001f;
        if (t > seconds + 1.0f) t = seconds;
    }
}
void BM_FrameAtTimeOneSecond(benchmark::State& state) { FrameAtTimeAfter(state, 1.0f); }
void BM_FrameAtTimeLongPlay(benchmark::State& state) { FrameAtTimeAfter(state, 3600.0f); }
BENCHMARK(BM_FrameAtTimeOneSecond);
BENCHMARK(BM_FrameAtTimeLongPlay);

constexpr int32_t kSide = 1024;

// A photo-like frame: short runs of slowly changing colours.
std::vector<uint32_t> MakeFrame(uint32_t seed) {
    std::mt19937 random(seed);
    std::vector<uint32_t> pixels(static_cast<size_t>(kSide) * kSide);
    uint32_t colour = 0xFF000000u;
    for (size_t i = 0; i < pixels.size(); ++i) {
        if (random() % 8 == 0) colour = 0xFF000000u | (random() & 0x00FFFFFFu);
        pixels[i] = colour;
    }
    return pixels;
}

void BM_FrameCopy(benchmark::State& state) {
    const std::vector<uint32_t> frame = MakeFrame(1);
    std::vector<uint32_t> shown(frame.size());
    for (auto _ : state) {
        std::memcpy(shown.data(), frame.data(), frame.size() * 4);
        benchmark::DoNotOptimize(shown.data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(frame.size() * 4));
}
BENCHMARK(BM_FrameCopy);

void BM_FlipbookDecodeKey(benchmark::State& state) {
    const std::vector<uint32_t> frame = MakeFrame(1);
    const std::vector<uint8_t> coded = EncodeRunCodedFrame(frame.data(), kSide, kSide, nullptr, 0.0f);
    std::vector<uint32_t> shown(frame.size());
    for (auto _ : state) {
        DecodeFlipbookFrame(coded.data(), coded.size(), reinterpret_cast<uint8_t*>(shown.data()), shown.size() * 4);
        benchmark::DoNotOptimize(shown.data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(frame.size() * 4));
}
BENCHMARK(BM_FlipbookDecodeKey);

void BM_FlipbookDecodeDelta(benchmark::State& state) {
    const std::vector<uint32_t> first = MakeFrame(1);
    std::vector<uint32_t> second = first;
    // 5 % of the pixels change, in small patches.
    std::mt19937 random(2);
    const size_t changed = second.size() / 20;
    for (size_t done = 0; done < changed;) {
        const size_t at = random() % (second.size() - 16);
        for (size_t k = 0; k < 16 && done < changed; ++k, ++done) second[at + k] ^= 0x00FFFFFFu;
    }
    const std::vector<uint8_t> coded = EncodeRunCodedFrame(second.data(), kSide, kSide, first.data(), 0.0f);
    std::vector<uint32_t> shown = first;
    for (auto _ : state) {
        DecodeFlipbookFrame(coded.data(), coded.size(), reinterpret_cast<uint8_t*>(shown.data()), shown.size() * 4);
        benchmark::DoNotOptimize(shown.data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(first.size() * 4));
}
BENCHMARK(BM_FlipbookDecodeDelta);

} // namespace
