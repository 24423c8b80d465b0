// The stage editor's clipboards: objects (with the copied scene's variables,
// so pasted fields find theirs by name), one action and one component.
#include <cctype>
#include <cstdio>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>

#include "editor/core/CommandFrame.h"
#include "editor/core/Editor.h"
#include "engine/actions/Action.h"
#include "engine/core/AppRoot.h"
#include "engine/core/Archive.h"
#include "engine/core/ClassFactory.h"
#include "engine/core/HostHooks.h"
#include "engine/core/Log.h"
#include "engine/core/NumberToInt.h"
#include "engine/core/StringObject.h"
#include "engine/scene/GameComponent.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/SelectionManager.h"
#include "engine/scene/UndoManager.h"
#include "engine/variables/VariableDatabase.h"

namespace PL {

namespace {

Handle<AppRoot> RootOf(const Editor& editor) {
    return HasAppRoot(editor.GetPool()) ? GetAppRoot(editor.GetPool()) : Handle<AppRoot>();
}

Handle<Scene> CurrentScene(const Editor& editor) {
    Handle<AppRoot> root = RootOf(editor);
    Handle<SceneManager> scenes = root.IsValid() ? TakeService(root, &AppRoot::sceneManager) : Handle<SceneManager>();
    return scenes.IsValid() ? scenes->GetCurrentScene() : Handle<Scene>();
}

Handle<SelectionManager> Selection(const Editor& editor) {
    Handle<AppRoot> root = RootOf(editor);
    return root.IsValid() ? TakeService(root, &AppRoot::selectionManager) : Handle<SelectionManager>();
}

void PushCheckpoint(const Editor& editor, const Handle<UndoManager::Checkpoint>& checkpoint) {
    PushCheckpoint(RootOf(editor), checkpoint);
}

bool SameIgnoringCase(const char* a, const char* b) {
    for (; *a && *b; ++a, ++b)
        if (std::tolower(static_cast<unsigned char>(*a)) != std::tolower(static_cast<unsigned char>(*b))) return false;
    return *a == *b;
}

const char* NameOf(const Handle<GameObject>& object) {
    return object->GetName().IsValid() ? object->GetName()->CStr() : "";
}

// Calls visit with each sibling of the object (at the top level, the
// scene's top-level objects) until it returns true, in place: a large
// scene's top level is long, and a paste looks at it for each pasted root.
template <class Visit>
void ForEachSibling(const Handle<GameObject>& object, const Handle<Scene>& scene, Visit visit) {
    if (object->GetParent().IsValid()) {
        for (const Handle<GameObject>& sibling : object->GetParent()->GetChildren())
            if (visit(sibling)) return;
        return;
    }
    if (!scene.IsValid()) return;
    for (const Handle<GameObject>& sibling : scene->GetObjects())
        if (sibling.IsValid() && sibling->GetParent().GetId() == kEmptyId && visit(sibling)) return;
}

std::string LowerCase(const char* text) {
    std::string lower(text);
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower;
}

// The names of one set of siblings, so that many of them can be given free
// names with one walk of the set: a paste of many top-level objects would
// otherwise walk the whole scene for each of them.
class SiblingNames {
public:
    void Add(const char* name) {
        ++m_folded[LowerCase(name)];
        m_exact.insert(name);
    }
    void Remove(const char* name) {
        auto folded = m_folded.find(LowerCase(name));
        if (folded != m_folded.end() && --folded->second == 0) m_folded.erase(folded);
        auto exact = m_exact.find(name);
        if (exact != m_exact.end()) m_exact.erase(exact);
    }
    // Names equal to this one, ignoring case.
    int CountFolded(const char* name) const {
        auto it = m_folded.find(LowerCase(name));
        return it == m_folded.end() ? 0 : it->second;
    }
    int CountStartingWith(const std::string& prefix) const {
        int count = 0;
        for (auto it = m_exact.lower_bound(prefix); it != m_exact.end() && it->compare(0, prefix.size(), prefix) == 0;
             ++it)
            ++count;
        return count;
    }

private:
    std::unordered_map<std::string, int> m_folded;
    std::multiset<std::string> m_exact;
};

// Renames the object, one of the siblings listed in names, when another
// sibling has its name (ignoring case): trailing digits and spaces give way
// to " n", n one more than the other siblings that start with that stem,
// raised until no sibling has the name.
void RenameApart(const Handle<GameObject>& object, SiblingNames& names) {
    const char* current = NameOf(object);
    if (names.CountFolded(current) <= 1) return;
    std::string base = current;
    while (!base.empty() && (base.back() == ' ' || std::isdigit(static_cast<unsigned char>(base.back()))))
        base.pop_back();
    if (base.empty()) return;
    int n = names.CountStartingWith(base); // the others, plus one
    names.Remove(current);
    std::string name = base + " " + std::to_string(n);
    while (names.CountFolded(name.c_str()) > 0) name = base + " " + std::to_string(++n);
    object->SetName(name.c_str());
    names.Add(name.c_str());
}

// The object counts as one of them whether or not it is listed yet.
SiblingNames NamesOfSiblings(const Handle<GameObject>& object, const Handle<Scene>& scene) {
    SiblingNames names;
    ForEachSibling(object, scene, [&](const Handle<GameObject>& sibling) {
        if (sibling.IsValid() && sibling.GetId() != object.GetId()) names.Add(NameOf(sibling));
        return false;
    });
    names.Add(NameOf(object));
    return names;
}

// The pasted objects without a parent in the archive get free names and,
// with every pasted object, become the selection.
void SelectPasted(Editor& editor, const std::vector<Handle<GameObject>>& pasted) {
    if (pasted.empty()) return;
    Handle<SelectionManager> selection = Selection(editor);
    if (selection.IsValid()) selection->Clear();
    std::optional<SiblingNames> topLevel; // built at the first pasted root
    for (const Handle<GameObject>& object : pasted) {
        if (!object.IsValid()) continue;
        if (!object->GetParent().IsValid()) {
            if (!topLevel) topLevel = NamesOfSiblings(object, CurrentScene(editor));
            RenameApart(object, *topLevel);
        }
        if (selection.IsValid()) selection->Add(object);
    }
    NotifyDocumentChanged();
}

// The first root chunk's class, read back from the archive; empty when the
// archive holds nothing of that base class.
template <class T>
Handle<T> ReadRootChunk(const Handle<Archive>& archive, int32_t pool) {
    if (!archive.IsValid()) return {};
    const int32_t chunk = archive->GetChild(-1, 0);
    if (chunk < 0) return {};
    Handle<Object> created(CreateObject(archive->GetChunkTag(chunk), pool));
    T* typed = created.IsValid() ? dynamic_cast<T*>(created.Get()) : nullptr;
    if (!typed) return {};
    Handle<T> result(typed);
    result->Read(archive, chunk);
    return result;
}

} // namespace

void Editor::CopyObject(const Handle<GameObject>& object) {
    if (!object.IsValid()) return;
    objectClipboard = WriteObjectTreeToArchive(object);
}

void Editor::CutObject(const Handle<GameObject>& object) {
    if (!object.IsValid()) return;
    Handle<Scene> scene = CurrentScene(*this);
    if (!scene.IsValid()) return;
    // An object outside the scene cannot leave it: a step would put it in
    // on undo.
    if (object->GetScene() != scene) {
        PL_LOG("Cut: the object is not in the open scene; nothing is cut");
        return;
    }
    CopyObject(object);
    Handle<SelectionManager> selection = Selection(*this);
    if (selection.IsValid() && selection->IsSelected(object)) selection->Clear();
    // Recorded before it leaves: the clipboard alone would lose it at the
    // next copy.
    Handle<UndoCreateDeleteObject> checkpoint = CreateUndoCreateDeleteObject("Cut", GetPool());
    checkpoint->kind = 1;
    checkpoint->AddObject(object);
    scene->RemoveObject(object);
    PushCheckpoint(*this, Handle<UndoManager::Checkpoint>(checkpoint));
    NotifyObjectsChanged();
}

void Editor::CopySelection() {
    Handle<SelectionManager> selection = Selection(*this);
    if (!selection.IsValid() || selection->GetCount() == 0) return;
    std::vector<Handle<GameObject>> roots, children, writeList;
    for (const Handle<GameObject>& object : selection->GetSelection()) {
        if (!object.IsValid()) continue;
        if (object->GetParent().IsValid()) children.push_back(object);
        else {
            roots.push_back(object);
            writeList.push_back(object);
        }
    }
    for (const Handle<GameObject>& child : children) {
        bool underRoot = false;
        for (const Handle<GameObject>& r : roots) underRoot = underRoot || child->IsDescendantOf(r);
        if (!underRoot) writeList.push_back(child);
    }
    if (writeList.empty()) return;
    objectClipboard = WriteObjectsToArchive(writeList, writeList.front()->GetPool());
    Handle<Scene> scene = CurrentScene(*this);
    clipboardVariables = scene.IsValid() ? VariableDatabase::Clone(scene->GetVariables(), GetPool())
                                         : Handle<VariableDatabase>();
}

void Editor::CutSelection() {
    Handle<SelectionManager> selection = Selection(*this);
    if (!selection.IsValid() || selection->GetCount() == 0) return;
    CopySelection();
    Handle<Scene> scene = CurrentScene(*this);
    if (!scene.IsValid()) return;
    // A copy: the selection may hear of the removals.
    const std::vector<Handle<GameObject>> cut = selection->GetSelection();
    Handle<UndoCreateDeleteObject> checkpoint = CreateUndoCreateDeleteObject("Cut", GetPool());
    checkpoint->kind = 1;
    for (const Handle<GameObject>& object : cut) {
        if (!object.IsValid() || object->GetScene() != scene) continue;
        checkpoint->AddObject(object);
        scene->RemoveObject(object);
    }
    selection->Clear();
    if (!checkpoint->records.empty()) PushCheckpoint(*this, Handle<UndoManager::Checkpoint>(checkpoint));
    NotifyObjectsChanged();
}

void Editor::PasteArchive(const Handle<Archive>& archive, std::vector<Handle<GameObject>>& out, const char* label) {
    Handle<Scene> scene = CurrentScene(*this);
    if (!scene.IsValid() || !archive.IsValid()) return;
    const size_t first = out.size();
    ReadObjectsFromArchive(archive, out, 1, GetPool());
    Handle<UndoCreateDeleteObject> checkpoint;
    if (label) {
        checkpoint = CreateUndoCreateDeleteObject(label, GetPool());
        checkpoint->kind = 0;
    }
    if (out.size() > first) {
        // Pasted bytes may come from any program: a layer at the type's edge
        // stops there, and the renumbering below closes the range.
        const int32_t base = SaturatingAdd32(scene->GetMaxLayer(), 1);
        for (size_t i = first; i < out.size(); ++i) {
            const Handle<GameObject>& object = out[i];
            if (!object.IsValid()) continue;
            SetLayerStamped(*object, SaturatingAdd32(object->layer, base));
            scene->AddObject(object);
            if (checkpoint.IsValid()) checkpoint->AddObject(object);
        }
    }
    scene->RenumberLayers();
    NotifyObjectsChanged();
    if (checkpoint.IsValid()) PushCheckpoint(*this, Handle<UndoManager::Checkpoint>(checkpoint));
}

void Editor::Paste() {
    if (!objectClipboard.IsValid()) return;
    std::vector<Handle<GameObject>> pasted;
    PasteArchive(objectClipboard, pasted, "Paste");
    SelectPasted(*this, pasted);
}

void Editor::DuplicateObject(const Handle<GameObject>& object) {
    if (!object.IsValid() || !CurrentScene(*this).IsValid()) return;
    Handle<Archive> archive = WriteObjectTreeToArchive(object);
    if (!archive.IsValid()) return;
    std::vector<Handle<GameObject>> pasted;
    PasteArchive(archive, pasted, "Duplicate");
    SelectPasted(*this, pasted);
}

void Editor::DuplicateSelection() {
    Handle<SelectionManager> selection = Selection(*this);
    if (!CurrentScene(*this).IsValid() || !selection.IsValid() || selection->GetCount() == 0) return;
    Handle<UndoCreateDeleteObject> checkpoint = CreateUndoCreateDeleteObject("Duplicate", GetPool());
    checkpoint->kind = 0;
    std::vector<Handle<GameObject>> copies;
    const std::vector<Handle<GameObject>> sources = selection->GetSelection();
    for (const Handle<GameObject>& source : sources) {
        if (!source.IsValid()) continue;
        Handle<Archive> archive = WriteObjectTreeToArchive(source);
        if (!archive.IsValid()) continue;
        std::vector<Handle<GameObject>> pasted;
        PasteArchive(archive, pasted, nullptr);
        for (const Handle<GameObject>& copy : pasted) {
            if (!copy.IsValid() || copy->GetParent().IsValid()) continue;
            const Handle<GameObject> parent = source->GetParent();
            if (parent.IsValid()) copy->SetParent(parent, static_cast<int32_t>(parent->GetChildren().size()));
            MakeUniqueName(copy);
            copies.push_back(copy);
            checkpoint->AddObject(copy);
        }
    }
    selection->Clear();
    for (const Handle<GameObject>& copy : copies) selection->Add(copy);
    NotifyDocumentChanged();
    PushCheckpoint(*this, Handle<UndoManager::Checkpoint>(checkpoint));
}

Handle<GameObject> Editor::FindNameTwin(const Handle<GameObject>& object) const {
    if (!object.IsValid()) return {};
    const char* name = NameOf(object);
    Handle<GameObject> twin;
    ForEachSibling(object, CurrentScene(*this), [&](const Handle<GameObject>& sibling) {
        if (!sibling.IsValid() || sibling.GetId() == object.GetId() || !SameIgnoringCase(NameOf(sibling), name))
            return false;
        twin = sibling;
        return true;
    });
    return twin;
}

void Editor::MakeUniqueName(const Handle<GameObject>& object) {
    if (!object.IsValid()) return;
    SiblingNames names = NamesOfSiblings(object, CurrentScene(*this));
    RenameApart(object, names);
}

void Editor::ClearObjectClipboard() {
    objectClipboard.Reset();
    clipboardVariables.Reset();
}

uint64_t Editor::RemapVariableId(uint64_t id) const {
    if (!clipboardVariables.IsValid() || Scene::IsReading()) return id;
    Handle<Scene> scene = CurrentScene(*this);
    if (!scene.IsValid() || !clipboardVariables->HasVariable(id)) return id;
    const Handle<VariableDatabase>& target = scene->GetVariables();
    // The scene's own variables stay bound as they are, even when a later
    // variable took the copied one's name.
    if (!target.IsValid() || target->HasVariable(id)) return id;
    const char* name = clipboardVariables->GetName(id);
    if (!name) return id;
    const uint64_t mapped = target->GetId(name);
    return mapped != 0 ? mapped : id;
}

void Editor::CopyAction(const Handle<Action>& action) {
    if (!action.IsValid()) return;
    Handle<Archive> archive = NewObject<Archive>(GetPool());
    action->Write(archive, -1, false);
    actionClipboard = archive;
}

Handle<Action> Editor::PasteAction() { return ReadRootChunk<Action>(actionClipboard, GetPool()); }

Handle<Action> Editor::CloneAction(const Handle<Action>& action) {
    if (!action.IsValid()) return {};
    Handle<Archive> archive = NewObject<Archive>(GetPool());
    action->Write(archive, -1, false);
    return ReadRootChunk<Action>(archive, GetPool());
}

void Editor::CopyComponent(const Handle<GameComponent>& component) {
    if (!component.IsValid()) return;
    Handle<Archive> archive = NewObject<Archive>(GetPool());
    component->Write(archive, -1, 0);
    componentClipboard = archive;
}

Handle<GameComponent> Editor::PasteComponent(const Handle<GameObject>& object) {
    if (!object.IsValid()) return {};
    Handle<GameComponent> component = ReadRootChunk<GameComponent>(componentClipboard, object->GetPool());
    if (!component.IsValid()) return {};
    // AppendComponent announces it to the object's scene.
    object->AppendComponent(component);
    return component;
}

} // namespace PL
