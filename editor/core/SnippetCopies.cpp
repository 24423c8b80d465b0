#include "editor/core/SnippetCopies.h"

#include <algorithm>
#include <string>
#include <utility>

#include "editor/core/ActionCheckpoints.h"
#include "editor/core/CommandFrame.h"
#include "editor/core/ComponentCheckpoints.h"
#include "editor/core/ObjectCheckpoints.h"
#include "editor/core/UndoChangeList.h"
#include "editor/core/UndoChangeVariable.h"
#include "engine/actions/Action.h"
#include "engine/actions/ActionSequence.h"
#include "engine/actions/ComponentSequences.h"
#include "engine/core/HostHooks.h"
#include "engine/scene/FrameAnimationComponent.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Project.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/SnippetAsset.h"
#include "engine/scene/SnippetComponent.h"
#include "engine/scene/SnippetProcessor.h"
#include "engine/variables/ListDatabase.h"
#include "engine/variables/VariableDatabase.h"

namespace PL {

namespace {

std::string Quoted(const std::string& text) { return "\xE2\x80\x9C" + text + "\xE2\x80\x9D"; }

std::string NameOf(const GameObject& object) {
    return object.GetName().IsValid() ? object.GetName()->Str() : std::string();
}

Handle<Scene> EditorScene(const Handle<AppRoot>& root) {
    if (!IsEditorRoot(root)) return {};
    Handle<SceneManager> scenes = TakeService(root, &AppRoot::sceneManager);
    return scenes.IsValid() ? scenes->GetCurrentScene() : Handle<Scene>();
}

// Any object of the scene carries a snippet component: else there is no
// copy to look for.
bool HoldsLinks(const Scene& scene) {
    return scene.snippetProcessor.IsValid() && !scene.snippetProcessor->GetEntries().empty();
}

// The snippet the object follows, read as the rebuild reads it: its first
// snippet component's; null when it has none.
SnippetAsset* LinkOf(const GameObject& object) {
    Handle<SnippetComponent> link = object.GetComponent<SnippetComponent>();
    return link.IsValid() && link->snippet.IsValid() ? link->snippet.Get() : nullptr;
}

// A copy's top object: linked, with no ancestor linked to the same snippet.
bool IsCopyTop(const GameObject& object, const SnippetAsset* snippet) {
    if (!snippet || LinkOf(object) != snippet) return false;
    for (Handle<GameObject> up = object.GetParent(); up.IsValid(); up = up->GetParent())
        if (LinkOf(*up) == snippet) return false;
    return true;
}

// The tops of the copies holding the object, itself included, innermost
// first.
std::vector<Handle<GameObject>> CopiesHolding(const Handle<GameObject>& object) {
    std::vector<Handle<GameObject>> tops;
    for (Handle<GameObject> o = object; o.IsValid(); o = o->GetParent())
        if (IsCopyTop(*o, LinkOf(*o))) tops.push_back(o);
    return tops;
}

bool InAnyCopy(const Handle<GameObject>& object) {
    for (Handle<GameObject> o = object; o.IsValid(); o = o->GetParent())
        if (LinkOf(*o)) return true;
    return false;
}

// Whether a rebuild of the copy keeps the edit.
bool Keeps(const GameObject& top, const EditedObject& edit) {
    switch (edit.what) {
    case CopyEdit::kPlacement:
        return edit.object.Get() == &top;
    case CopyEdit::kLayer: {
        // The rebuild gives the layer back to each object it finds the source
        // of, walking down from the top while objects carry a link.
        for (Handle<GameObject> o = edit.object; o.Get() != &top; o = o->GetParent())
            if (!o.IsValid() || !o->GetComponent<SnippetComponent>().IsValid()) return false;
        const SnippetAsset* snippet = LinkOf(top);
        const Handle<SnippetComponent> link = edit.object->GetComponent<SnippetComponent>();
        return snippet && link.IsValid() && snippet->GetObjectIndex().count(link->sourceId) > 0;
    }
    default:
        return false;
    }
}

template <class Visit>
void ForEachInTree(const Handle<GameObject>& object, Visit&& visit) {
    if (!object.IsValid()) return;
    visit(object);
    const std::vector<Handle<GameObject>> children = object->GetChildren();
    for (const Handle<GameObject>& child : children) ForEachInTree(child, visit);
}

// The snippet links a break took off, in the order taken.
class UndoBreakSnippetLinks : public UndoManager::Checkpoint {
public:
    struct Link {
        Handle<GameObject> object;
        int32_t index;
        Handle<GameComponent> component;
    };
    void Undo() override {
        for (auto it = links.rbegin(); it != links.rend(); ++it) {
            std::vector<Handle<GameComponent>>& list = it->object->components;
            if (std::find(list.begin(), list.end(), it->component) != list.end()) continue;
            const int32_t at = std::clamp(it->index, 0, int32_t(list.size()));
            list.insert(list.begin() + at, it->component);
            it->object->NotifyComponentAdded(it->component, it->object->GetScene());
        }
    }
    void Redo() override {
        for (const Link& link : links) link.object->RemoveComponentByHandle(link.component);
    }
    // Takes off every link to the snippet in the object's tree.
    void Take(const Handle<GameObject>& top, const SnippetAsset* snippet) {
        ForEachInTree(top, [&](const Handle<GameObject>& object) {
            for (int32_t i = object->GetComponentCount(); i-- > 0;) {
                const Handle<GameComponent> component = object->GetComponentAt(i);
                const auto* link = component.IsValid() ? dynamic_cast<const SnippetComponent*>(component.Get()) : nullptr;
                if (!link || link->snippet.Get() != snippet) continue;
                links.push_back({object, i, component});
                object->RemoveComponent(i);
            }
        });
    }
    std::vector<Link> links;
};

// The objects of the scene's copies, linked or below a linked one.
std::vector<Handle<GameObject>> CopyObjects(const Scene& scene) {
    std::vector<Handle<GameObject>> out;
    if (!HoldsLinks(scene)) return out;
    for (const Handle<GameObject>& object : scene.GetObjects())
        if (object.IsValid() && InAnyCopy(object)) out.push_back(object);
    return out;
}

// The copy object that holds the component, list or action; empty when it
// is none of theirs.
Handle<GameObject> CopyOwnerOf(const Scene& scene, const Object* held) {
    if (!held) return {};
    const auto* sequence = dynamic_cast<const ActionSequence*>(held);
    const auto* action = dynamic_cast<const Action*>(held);
    for (const Handle<GameObject>& object : CopyObjects(scene)) {
        for (const Handle<GameComponent>& component : object->GetComponents())
            if (component.Get() == held) return object;
        if (!sequence && !action) continue;
        const bool holds = AnyObjectList(*object, [&](const ActionSequence& list) {
            if (&list == sequence) return true;
            for (int32_t i = 0; action && i < list.GetActionCount(); ++i)
                if (list.GetAction(i).Get() == action) return true;
            return false;
        });
        if (holds) return object;
    }
    return {};
}

void Collect(const Scene& scene, const UndoManager::Checkpoint& step, std::vector<EditedObject>& out) {
    auto content = [&out](const Handle<GameObject>& object) {
        if (object.IsValid()) out.push_back({object, CopyEdit::kContent});
    };
    if (const auto* group = dynamic_cast<const UndoManager::CheckpointGroup*>(&step)) {
        for (const Handle<UndoManager::Checkpoint>& inner : group->steps)
            if (inner.IsValid()) Collect(scene, *inner, out);
    } else if (dynamic_cast<const UndoBreakSnippetLinks*>(&step)) {
        // Breaking is what keeps edits.
    } else if (const auto* moved = dynamic_cast<const UndoChangeTransform*>(&step)) {
        for (const UndoChangeTransform::Entry& entry : moved->entries) {
            const TransformState &b = entry.before, &a = entry.after;
            if (b.position != a.position || b.scale != a.scale || b.rotation != a.rotation)
                out.push_back({entry.object, CopyEdit::kPlacement});
            if (b.pivot != a.pivot || b.bounds != a.bounds) content(entry.object);
        }
    } else if (const auto* made = dynamic_cast<const UndoCreateDeleteObject*>(&step)) {
        for (const UndoCreateDeleteObject::Record& record : made->records) {
            if (!record.added) continue;
            content(record.parent);
            if (made->kind == 0) out.push_back({record.object, CopyEdit::kArrived});
        }
    } else if (const auto* parent = dynamic_cast<const UndoChangeGameObjectParent*>(&step)) {
        content(parent->oldParent);
        out.push_back({parent->object, CopyEdit::kArrived});
    } else if (const auto* layers = dynamic_cast<const UndoChangeGameObjectLayer*>(&step)) {
        for (const UndoChangeGameObjectLayer::Entry& entry : layers->entries)
            if (entry.before != entry.after) out.push_back({entry.object, CopyEdit::kLayer});
    } else if (const auto* paths = dynamic_cast<const UndoChangeGameObjectPath*>(&step)) {
        for (const UndoChangeGameObjectPath::Entry& entry : paths->entries) {
            if (entry.pathBefore != entry.pathAfter) content(entry.object);
            if (entry.layerBefore != entry.layerAfter) out.push_back({entry.object, CopyEdit::kLayer});
        }
    } else if (const auto* info = dynamic_cast<const UndoChangeObjectInfo*>(&step)) {
        const GameObjectInfo &b = info->before, &a = info->after;
        if (b.x != a.x || b.y != a.y || b.scaleX != a.scaleX || b.scaleY != a.scaleY || b.rotation != a.rotation)
            out.push_back({info->object, CopyEdit::kPlacement});
        bool other = info->nameBefore.IsValid() || info->nameAfter.IsValid() ||
                     b.inheritRotation != a.inheritRotation || b.locked != a.locked;
        for (int i = 0; i < 5; ++i)
            other = other || b.variableIds[i] != a.variableIds[i] || b.variableOwners[i] != a.variableOwners[i];
        if (other) content(info->object);
    } else if (const auto* flags = dynamic_cast<const UndoEnableDisableObject*>(&step)) {
        if (flags->enabledBefore != flags->enabledAfter || flags->lockedBefore != flags->lockedAfter)
            content(flags->object);
    } else if (const auto* word = dynamic_cast<const UndoChangeObjectFlags*>(&step)) {
        if (word->before != word->after) content(word->object);
    } else if (const auto* fields = dynamic_cast<const UndoChangeFields*>(&step)) {
        content(CopyOwnerOf(scene, fields->target.Get()));
    } else if (const auto* components = dynamic_cast<const UndoChangeGameComponent*>(&step)) {
        for (const UndoChangeGameComponent::Entry& entry : components->entries) content(entry.object);
    } else if (const auto* animation = dynamic_cast<const UndoChangeFrameAnimationSettings*>(&step)) {
        content(CopyOwnerOf(scene, animation->animation.Get()));
    } else if (const auto* actions = dynamic_cast<const UndoChangeActionSequence*>(&step)) {
        content(CopyOwnerOf(scene, actions->sequence.Get()));
        content(CopyOwnerOf(scene, actions->otherSequence.Get()));
    } else if (const auto* list = dynamic_cast<const UndoChangeList*>(&step)) {
        if (list->scope == ListDatabase::kScopeObject) content(list->owner);
    } else if (const auto* variable = dynamic_cast<const UndoChangeVariable*>(&step)) {
        if (variable->scope == VariableDatabase::kScopeObject) content(variable->owner);
    }
}

struct Untold {
    Handle<GameObject> copy;
    std::string snippet;
    bool undone; // Edit > Undo takes the break back with the edit
};
// Copies broken while a text field held the keyboard, told once it lets go.
std::vector<Untold>& UntoldCopies() {
    static std::vector<Untold> copies;
    return copies;
}

int g_noticeHolds = 0;

bool Merging(const Handle<AppRoot>& root) {
    Handle<UndoManager> undo = TakeService(root, &AppRoot::undoManager);
    return undo.IsValid() && undo->IsMerging();
}

// One alert for the copies, each named with its snippet: "<lead>“A” <one>
// “a.snip”." for one; "<n> <several>" with "“A” (“a.snip”), “B” (“b.snip”)
// and 2 more." before the reason for more.
void TellCopies(const std::vector<std::pair<std::string, std::string>>& copies, const char* one, const char* several,
                const std::string& why, const char* lead = "") {
    if (copies.empty()) return;
    if (copies.size() == 1) {
        ShowAlert((lead + Quoted(copies[0].first) + one + Quoted(copies[0].second) + ".").c_str(), why.c_str());
        return;
    }
    constexpr size_t kShown = 4;
    std::string list;
    for (size_t i = 0; i < copies.size() && i < kShown; ++i)
        list += (i ? ", " : "") + Quoted(copies[i].first) + " (" + Quoted(copies[i].second) + ")";
    if (copies.size() > kShown) list += " and " + std::to_string(copies.size() - kShown) + " more";
    ShowAlert((std::to_string(copies.size()) + several).c_str(), (list + ". " + why).c_str());
}

} // namespace

void CollectCopyEdits(const Handle<AppRoot>& root, const UndoManager::Checkpoint& step,
                      std::vector<EditedObject>& out) {
    const Handle<Scene> scene = EditorScene(root);
    if (!scene.IsValid() || !HoldsLinks(*scene)) return;
    std::vector<EditedObject> found;
    Collect(*scene, step, found);
    for (const EditedObject& edit : found)
        if (edit.object.IsValid() && (edit.what == CopyEdit::kArrived || InAnyCopy(edit.object))) out.push_back(edit);
}

Handle<UndoManager::Checkpoint> BreakCopiesDropping(const Handle<AppRoot>& root,
                                                    const std::vector<EditedObject>& edits, bool tell,
                                                    bool undone) {
    const Handle<Scene> scene = EditorScene(root);
    if (edits.empty() || !scene.IsValid() || !HoldsLinks(*scene)) return {};
    std::vector<std::pair<Handle<GameObject>, SnippetAsset*>> doomed;
    auto doom = [&doomed](const Handle<GameObject>& top) {
        SnippetAsset* snippet = LinkOf(*top);
        const std::pair<Handle<GameObject>, SnippetAsset*> copy{top, snippet};
        if (std::find(doomed.begin(), doomed.end(), copy) == doomed.end()) doomed.push_back(copy);
    };
    for (const EditedObject& edit : edits) {
        if (!edit.object.IsValid() || edit.object->GetScene() != scene) continue;
        if (edit.what != CopyEdit::kArrived) {
            for (const Handle<GameObject>& top : CopiesHolding(edit.object))
                if (!Keeps(*top, edit)) doom(top);
            continue;
        }
        // New content of the copies around it...
        for (const Handle<GameObject>& top : CopiesHolding(edit.object->GetParent())) doom(top);
        // ... and a part of a copy on its own would be rebuilt as the whole.
        ForEachInTree(edit.object, [&](const Handle<GameObject>& object) {
            SnippetAsset* snippet = LinkOf(*object);
            if (!snippet || !snippet->IsLoaded() || !IsCopyTop(*object, snippet)) return;
            if (!snippet->IsTopSource(object->GetComponent<SnippetComponent>()->sourceId)) doom(object);
        });
    }
    if (doomed.empty()) return {};
    Handle<UndoBreakSnippetLinks> step = CreateCheckpoint<UndoBreakSnippetLinks>(root->GetPool(), "Break Snippet Connection");
    for (const auto& [top, snippet] : doomed) {
        if (tell) UntoldCopies().push_back({top, snippet->GetName() ? snippet->GetName() : "", undone});
        step->Take(top, snippet);
    }
    if (tell && g_noticeHolds == 0 && !Merging(root)) TellBrokenCopies();
    return Handle<UndoManager::Checkpoint>(step);
}

CopyNoticeHold::CopyNoticeHold() { ++g_noticeHolds; }

CopyNoticeHold::~CopyNoticeHold() {
    if (--g_noticeHolds == 0 && !Merging(GetEditorAppRoot(false))) TellBrokenCopies();
}

void TellBrokenCopies() {
    std::vector<Untold> untold;
    untold.swap(UntoldCopies());
    std::vector<std::pair<std::string, std::string>> copies;
    bool undone = true;
    for (const Untold& copy : untold) {
        if (!copy.copy.IsValid()) continue;
        copies.emplace_back(NameOf(*copy.copy), copy.snippet);
        undone &= copy.undone;
    }
    TellCopies(copies, " no longer follows the snippet ", " copies no longer follow their snippets.",
               std::string("A scene's linked copies are rebuilt from their snippets when it opens, which would drop "
                           "your edit; so the edit broke the copy's snippet connection. ") +
                   (undone ? "Edit > Undo takes back both."
                           : "This kind of edit is not undone, so the connection stays broken."));
}

namespace {

// The linked lists of the scene or the project that took their files' rows
// as it was opened, told as the copies are.
void TellTakenLists(const std::vector<ListDatabase::TakenList>& lists, const char* where) {
    std::vector<std::pair<std::string, std::string>> named;
    for (const ListDatabase::TakenList& list : lists) named.emplace_back(list.name, list.file);
    const bool one = named.size() == 1;
    TellCopies(named, " took the rows of its file ", " lists took the rows of their files.",
               std::string("The ") + where + " file holds other rows for " + (one ? "it" : "them") + " than " +
                   (one ? "its file holds" : "their files hold") +
                   " now, and a linked list follows its file. Saving writes " + (one ? "its file's" : "their files'") +
                   " rows into the " + where + "; closing without saving leaves the " + where + " file as it was.",
               "The list ");
}

} // namespace

void TellRebuiltAtOpen(const Handle<AppRoot>& root) {
    if (Handle<Project> project = IsEditorRoot(root) ? root->project : Handle<Project>();
        project.IsValid() && project->lists.IsValid() && !project->lists->GetTakenLists().empty()) {
        // Told once; unsaved until a save writes the project file, or they
        // are given up.
        MarkEditorProjectDirty();
        TellTakenLists(project->lists->GetTakenLists(), "project");
        project->lists->ClearTakenLists();
    }
    const Handle<Scene> scene = EditorScene(root);
    if (!scene.IsValid()) return;
    const bool lists = scene->GetLists().IsValid() && !scene->GetLists()->GetTakenLists().empty();
    if (scene->rebuiltCopies.empty() && !lists) return;
    // Unsaved until a save writes them, whatever reads the scene meanwhile
    // (an export gives it back from its bytes).
    MarkEditorProjectDirty();
    std::vector<std::pair<std::string, std::string>> copies;
    for (const RebuiltCopy& copy : scene->rebuiltCopies) copies.emplace_back(copy.name, copy.snippet);
    const bool one = copies.size() == 1;
    TellCopies(copies, " was rebuilt from the snippet ", " copies were rebuilt from their snippets.",
               std::string("The scene file holds other content for ") + (one ? "it" : "them") +
                   " than the snippet; a linked copy follows its snippet, so " + (one ? "it shows" : "they show") +
                   " the snippet's content now. Saving writes " + (one ? "it" : "them") +
                   " so; closing without saving leaves the file as it was.");
    if (lists) TellTakenLists(scene->GetLists()->GetTakenLists(), "scene");
}

bool HasUnsavedRebuiltAtOpen(const Handle<AppRoot>& root) {
    const Handle<Scene> scene = EditorScene(root);
    return scene.IsValid() && (!scene->rebuiltCopies.empty() ||
                               (scene->GetLists().IsValid() && !scene->GetLists()->GetTakenLists().empty()));
}

} // namespace PL
