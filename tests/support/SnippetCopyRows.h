#pragma once
// The Tools pane's rows of the editor's scene as an author reads them in
// its order: the name, "(linked)" for an object of a snippet's copy, and
// for a picture's object the size its bounds draw the picture at.
#include <string>
#include <vector>

#include "editor/core/HierarchyCommands.h"
#include "engine/core/AppRoot.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/RenderImageComponent.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/SnippetComponent.h"

namespace PL::test {

inline std::vector<std::string> SnippetCopyRows() {
    std::vector<std::string> rows;
    const SceneObjectRow* row = nullptr;
    int32_t count = 0;
    Scene_get_objects(&row, &count);
    const Handle<Scene> scene = GetEditorAppRoot(false)->sceneManager->GetCurrentScene();
    for (int32_t i = 0; i < count; ++i) {
        Handle<GameObject> object;
        for (const Handle<GameObject>& o : scene->GetObjects())
            if (uint64_t(o.GetId()) == row[i].objectId) object = o;
        if (!object.IsValid()) continue;
        std::string text = row[i].name ? row[i].name : "";
        if (object->GetComponent<SnippetComponent>().IsValid()) text += " (linked)";
        const PointList& bounds = object->GetBoundsPoints();
        // Appended a piece at a time: GCC 12 at -O3 warns of a false
        // overlap in one chain of additions.
        if (object->GetComponent<RenderImageComponent>().IsValid() && bounds.size() == 4) {
            text += ' ';
            text += std::to_string(int(bounds[2].x - bounds[0].x));
            text += " x ";
            text += std::to_string(int(bounds[2].y - bounds[0].y));
        }
        rows.push_back(text);
    }
    return rows;
}

} // namespace PL::test
