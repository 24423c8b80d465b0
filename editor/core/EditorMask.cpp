// The stage's mask tool: press on a colour of the selected image, drag away
// to widen the tolerance while the cleared region is shown live, release
// to keep it as one undo step and a "_transparentMask.png" file.
#include <cmath>
#include <cstring>
#include <string>

#include "editor/core/CommandFrame.h"
#include "editor/core/Editor.h"
#include "editor/core/ImageCheckpoints.h"
#include "editor/core/StageCommands.h"
#include "engine/core/AppRoot.h"
#include "engine/core/FreeName.h"
#include "engine/core/Log.h"
#include "engine/core/StorageInterface.h"
#include "engine/media/AssetDatabase.h"
#include "engine/media/ImageAsset.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/InputManager.h"
#include "engine/scene/RenderImageComponent.h"
#include "engine/scene/SelectionManager.h"

namespace PL {

namespace {

constexpr const char* kMaskSuffix = "_transparentMask.png";
constexpr float kClickTolerance = 8.0f;

Handle<AppRoot> RootOf(const Editor& editor) {
    return HasAppRoot(editor.GetPool()) ? GetAppRoot(editor.GetPool()) : Handle<AppRoot>();
}

bool EndsWith(const std::string& text, const char* suffix) {
    const size_t n = std::strlen(suffix);
    return text.size() >= n && text.compare(text.size() - n, n, suffix) == 0;
}

// The image pixel under a world point: into the object's frame through the
// inverse of its world placement (turn and flips included), then from
// component units to the image's own pixels. False for a degenerate object
// or a point that does not land on a finite pixel.
bool PixelUnder(const GameObject& object, const RenderImageComponent& image, Vec2 point, Vec2& pixel) {
    const GameObject::WorldTransform world = object.ComputeWorld();
    const Vec2 size = image.size;
    const Vec2 pixels = image.GetImagePixelSize();
    if (!(std::isfinite(world.scale.x) && std::isfinite(world.scale.y) && std::isfinite(world.rotation)) ||
        world.scale.x == 0.0f || world.scale.y == 0.0f || !(size.x > 0.0f) || !(size.y > 0.0f) ||
        !(pixels.x > 0.0f) || !(pixels.y > 0.0f))
        return false;
    // The drawn quad is the scaled bounds turned about their centroid and
    // placed at the anchor, as GameObject::GetWorldBounds gives it.
    PointList scaled;
    for (const Vec2& q : object.GetBoundsPoints()) scaled.push_back({q.x * world.scale.x, q.y * world.scale.y});
    const Vec2 centroid = scaled.empty() ? Vec2{} : PolygonCentroid(scaled);
    const Vec2 anchor = world.position + object.GetWorldPivotOffset(world);
    const double a = double(world.rotation) * 0.017453292;
    const double dx = double(point.x) - anchor.x - centroid.x;
    const double dy = double(point.y) - anchor.y - centroid.y;
    // The inverse of the clockwise turn of the bounds.
    const double sx = centroid.x + dx * std::cos(a) - dy * std::sin(a);
    const double sy = centroid.y + dx * std::sin(a) + dy * std::cos(a);
    const double lx = sx / world.scale.x;
    const double ly = sy / world.scale.y;
    const double column = (lx + size.x / 2.0) * (pixels.x / size.x);
    const double row = (size.y / 2.0 - ly) * (pixels.y / size.y);
    if (!std::isfinite(column) || !std::isfinite(row) || column < 0.0 || row < 0.0 || column >= pixels.x ||
        row >= pixels.y)
        return false;
    pixel = Vec2{float(column), float(row)};
    return true;
}

// The name the masked image is saved under: its own when it is a mask
// already, else its stem (a "." in a folder name does not count) with the
// suffix, numbered when another asset or another file holds that name.
std::string MaskName(const AppRoot& root, const Handle<ImageAsset>& image) {
    const std::string name = image->GetName();
    if (EndsWith(name, kMaskSuffix)) return name;
    const size_t slash = name.find_last_of('/');
    const size_t dot = name.find_last_of('.');
    const std::string stem = dot != std::string::npos && (slash == std::string::npos || dot > slash)
                                 ? name.substr(0, dot)
                                 : name;
    const std::string base = root.assetDatabase.IsValid() ? root.assetDatabase->GetBaseFolder() : std::string();
    return FirstFreeName(stem, kMaskSuffix, [&](const std::string& candidate) {
        if (candidate == name) return false;
        if (root.assetDatabase.IsValid()) {
            Handle<Asset> holder = root.assetDatabase->Find(candidate.c_str());
            if (holder.IsValid() && holder.GetId() != image.GetId()) return true;
        }
        return root.contentStorage.IsValid() && root.contentStorage->Exists((base + candidate).c_str());
    });
}

} // namespace

bool Editor::MaskBackupFits() const {
    return maskImage.IsValid() && maskImage->GetPixels() && maskImage->GetWidth() == maskWidth &&
           maskImage->GetHeight() == maskHeight && maskImage->GetChannels() == maskChannels &&
           maskBackup.size() == size_t(maskWidth) * size_t(maskHeight) * size_t(maskChannels);
}

void Editor::MaskRestore() {
    if (!MaskBackupFits()) return;
    std::memcpy(maskImage->GetPixels(), maskBackup.data(), maskBackup.size());
    maskImage->SetNeedsUpload();
}

void Editor::MaskClear() {
    maskImage.Reset();
    std::vector<uint8_t>().swap(maskBackup);
    maskWidth = maskHeight = maskChannels = 0;
    maskTolerance = 0.0f;
}

void Editor::MaskPress() {
    Handle<AppRoot> root = RootOf(*this);
    Handle<SelectionManager> selection = root.IsValid() ? root->selectionManager : Handle<SelectionManager>();
    if (!selection.IsValid() || selection->GetCount() != 1) return;
    Handle<GameObject> object = selection->GetSelected(0);
    if (!object.IsValid()) return;
    if (!object->ContainsPoint(pressPoint)) {
        Tool_set_selection();
        return;
    }
    Handle<RenderImageComponent> component = object->GetComponent<RenderImageComponent>();
    if (!component.IsValid()) return;
    Handle<ImageAsset> image = component->image;
    if (!image.IsValid() || !image->GetPixels() || image->GetChannels() != 4) return;
    Vec2 pixel;
    if (!PixelUnder(*object, *component, pressPoint, pixel)) return;
    MaskClear();
    maskImage = image;
    maskPixel = pixel;
    maskWidth = image->GetWidth();
    maskHeight = image->GetHeight();
    maskChannels = image->GetChannels();
    const size_t bytes = size_t(maskWidth) * size_t(maskHeight) * size_t(maskChannels);
    maskBackup.assign(image->GetPixels(), image->GetPixels() + bytes);
}

void Editor::MaskStep() {
    if (!maskImage.IsValid()) return;
    Handle<AppRoot> root = RootOf(*this);
    if (!root.IsValid() || !root->inputManager.IsValid()) return;
    const Vec2 delta = root->inputManager->GetMousePosition() - pressPoint;
    const float d = std::sqrt(delta.x * delta.x + delta.y * delta.y);
    if (!(d > 0.001f)) return;
    if (d > maskTolerance) maskTolerance = std::fmin(d, maskTolerance + 1.0f);
    else if (d < maskTolerance) maskTolerance = std::fmax(d, maskTolerance - 2.0f);
    // An image reloaded at another size mid-drag is left as it is now.
    if (!MaskBackupFits()) return;
    MaskRestore();
    maskImage->ClearSimilarRegion(int32_t(maskPixel.x), int32_t(maskPixel.y), maskTolerance);
}

void Editor::MaskRelease(Vec2 point) {
    if (!maskImage.IsValid()) return;
    Handle<AppRoot> root = RootOf(*this);
    if (!root.IsValid() || !MaskBackupFits()) {
        if (maskImage.IsValid())
            PL_LOG("Mask of %s dropped: the image changed size while it was being masked", maskImage->GetName());
        MaskClear();
        return;
    }
    const Vec2 delta = point - pressPoint;
    if (delta.x * delta.x + delta.y * delta.y < 0.1f) {
        MaskRestore();
        maskImage->ClearSimilarRegion(int32_t(maskPixel.x), int32_t(maskPixel.y), kClickTolerance);
    }
    Handle<ImageAsset> image = maskImage;
    Handle<UndoChangeImageBits> checkpoint = CreateUndoChangeImageBits("Remove Image Color", GetPool());
    checkpoint->SetImage(image, std::move(maskBackup));
    MaskClear();

    // Written first: the asset takes the new name only once its file exists,
    // and undo rewrites only a file the mask wrote.
    const std::string name = image->GetName();
    const std::string target = MaskName(*root, image);
    if (target.empty()) PL_ERROR("No free name to save the mask of %s under", name.c_str());
    if (!target.empty() && WriteImageFile(GetPool(), image, target.c_str())) {
        if (target != name && root->assetDatabase.IsValid()) root->assetDatabase->Rename(image, target.c_str());
        checkpoint->save = 1;
    } else {
        // The pixels stay changed (and undoable); only the file is behind.
        const std::string detail = target.empty()
                                       ? "No free file name was found beside \u201C" + name + "\u201D."
                                       : "\u201C" + target + "\u201D could not be written; check that its folder can be written, then mask again.";
        ShowAlert("The mask could not be saved.", detail.c_str());
    }
    PushCheckpoint(root, Handle<UndoManager::Checkpoint>(checkpoint));
    NotifyDocumentChanged();
}

void Editor::MaskCancel() {
    if (!maskImage.IsValid()) return;
    MaskRestore();
    MaskClear();
}

} // namespace PL
