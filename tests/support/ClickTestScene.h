#pragma once
// The click-test game: "Button" runs [Wait 0.5 s, Set Variable "Score" =
// score + 10] when clicked, "Glass" lies over it on a higher layer without
// taking clicks. Both show "button.png" (64 x 32), written beside the scene.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "support/ImageTestSupport.h"
#include "support/TempDir.h"
#include "engine/actions/ClickableComponent.h"
#include "engine/actions/SetVariableAction.h"
#include "engine/actions/WaitAction.h"
#include "engine/core/AppRoot.h"
#include "engine/core/StorageInterface.h"
#include "engine/media/AssetDatabase.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/RenderImageComponent.h"
#include "engine/scene/Scene.h"
#include "engine/variables/VariableDatabase.h"

namespace PL::test {

struct ClickTestObjects {
    Handle<GameObject> button;
    Handle<GameObject> glass;
};

// Writes "button.png" into the root's project folder and adds both objects
// to the scene (the root's pool). Their bounds come from the image processor
// on the next scene update.
inline ClickTestObjects AddClickTestObjects(AppRoot& root, Scene& scene) {
    ClickTestObjects made;
    const std::string folder = root.assetDatabase->GetBaseFolder();
    Handle<ImageAsset> pixels = MakeSolidImage(root.GetPool(), 64, 32);
    uint8_t* png = nullptr;
    uint64_t size = 0;
    pixels->EncodePNG(png, size);
    const bool written = png && WriteBytes(folder + "button.png", png, size);
    FreeStorageBuffer(png);
    EXPECT_TRUE(written) << "button.png";
    if (!written) return made;

    const uint64_t score = scene.variables->SetValue("Score", 0.0);
    Handle<ImageAsset> image = root.assetDatabase->FindOrCreate<ImageAsset>("button.png", true);
    EXPECT_TRUE(image.IsValid() && image->IsLoaded());

    made.button = NewObject<GameObject>(root.GetPool());
    made.button->SetName("Button");
    made.button->SetWorldPosition({100.0f, 50.0f});
    made.button->layer = 1;
    scene.AddObject(made.button);
    made.button->AddComponent<RenderImageComponent>()->SetImage(image);
    Handle<ClickableComponent> clickable = made.button->AddComponent<ClickableComponent>();
    clickable->type = ClickableComponent::kClick;
    Handle<WaitAction> wait(clickable->actions->AddAction(WaitAction::kTypeCode));
    wait->seconds.Set(0, 0, 0, 0.5);
    Handle<SetVariableAction> set(clickable->actions->AddAction(SetVariableAction::kTypeCode));
    set->target.Set(score, 0, 0, 0.0);
    set->expression->Set("score + 10");

    made.glass = NewObject<GameObject>(root.GetPool());
    made.glass->SetName("Glass");
    made.glass->SetWorldPosition({110.0f, 55.0f});
    made.glass->layer = 5;
    scene.AddObject(made.glass);
    made.glass->AddComponent<RenderImageComponent>()->SetImage(image);
    return made;
}

// The scene's object of that name.
inline Handle<GameObject> FindNamed(const Scene& scene, const std::string& name) {
    for (const Handle<GameObject>& object : scene.GetObjects())
        if (object->GetName().IsValid() && name == object->GetName()->CStr()) return object;
    return Handle<GameObject>();
}

} // namespace PL::test
