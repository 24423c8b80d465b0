#include "engine/text/ListTextImport.h"

#include <clocale>
#include <cstdlib>
#include <string>

#include "engine/core/AppRoot.h"
#include "engine/media/AssetDatabase.h"
#include "engine/media/TextAsset.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/VariableScopes.h"
#include "engine/variables/VariableDatabase.h"

namespace PL {

namespace {

// atof in the C locale, whatever the process's locale says about the decimal point.
double ParseNumber(const std::string& text) {
    static locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    return c ? strtod_l(text.c_str(), nullptr, c) : std::strtod(text.c_str(), nullptr);
}

bool IsAsciiLetter(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

void LinkReadList(ListDatabase& database, uint64_t key, const Handle<GameObject>& owner,
                  const Handle<TextAsset>& asset) {
    database.SetSourceText(key, owner, asset);
}

// A scene file is read before its scene is current, so the receivers of its
// linked lists were filed under what the previous scene answered for their
// keys; filed again now, they hear their own files. In the editor its lists
// take what their files hold now, as its snippet copies are rebuilt; a game
// plays the rows it was given.
void RefileSceneLists(Scene& scene) {
    if (scene.GetLists().IsValid()) scene.GetLists()->RefileReceivers();
    for (const Handle<GameObject>& object : scene.GetObjects())
        if (object.IsValid() && object->lists.IsValid()) object->lists->RefileReceivers();
    const Handle<AppRoot> root = HasAppRoot(scene.GetPool()) ? GetAppRoot(scene.GetPool()) : Handle<AppRoot>();
    if (root.IsValid() && root->mode == AppRoot::kModeEditor && scene.GetLists().IsValid())
        scene.GetLists()->TakeChangedSources();
}

} // namespace

void InstallListTextLinks() {
    ListDatabase::SetSourceLinkHook(&LinkReadList);
    SceneManager::SetSceneCurrentHook(&RefileSceneLists);
}

void ListDatabase::ImportText(uint64_t key, const Handle<TextAsset>& asset, const Handle<GameObject>& owner) {
    ListRecord* list = FindList(key);
    if (!list || !asset.IsValid()) return;
    list->rows.clear();
    // The text up to its first NUL, with a line feed so the last line ends.
    const Handle<StringObject>& source = asset->GetText();
    std::string text = source.IsValid() ? std::string(source->CStr()) : std::string();
    text += '\n';
    Row row;
    std::string cell;
    bool letter = false;
    auto endCell = [&](bool byComma) {
        if (!cell.empty()) {
            if (letter) {
                Handle<VariableDatabase> variables = FindVariableDatabase(cell, owner, GetPool());
                row.push_back(variables.IsValid() ? variables->MakeValueField(cell) : Entry::Constant(0.0));
            } else {
                row.push_back(Entry::Constant(ParseNumber(cell)));
            }
        } else if (byComma) {
            row.push_back(Entry::Constant(0.0));
        }
        cell.clear();
        letter = false;
    };
    auto endLine = [&] {
        if (!row.empty()) list->rows.push_back(std::move(row));
        row.clear();
    };
    for (size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == ',') {
            endCell(true);
        } else if (c == '\n' || c == '\r') {
            endCell(false);
            endLine();
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else {
            if (IsAsciiLetter(c)) letter = true;
            cell += static_cast<char>(c);
        }
    }
    endLine();
    NoteTaken(*list);
}

void ListDatabase::SetSourceText(uint64_t key, const Handle<GameObject>& owner, const Handle<TextAsset>& asset) {
    ListRecord* list = FindList(key);
    if (!list) return;
    list->sourceText = asset;
    // Linking does not import: the rows it has are those it follows from.
    NoteTaken(*list);
    Handle<TextUpdatedEventReceiver> receiver = NewObject<TextUpdatedEventReceiver>(GetPool());
    receiver->listReference = ListReference(Handle<ListDatabase>(this), key, owner);
    receiver->listKey = key;
    // An earlier receiver stays filed; it only imports for the list's current file.
    list->receiver = receiver;
    Handle<AppRoot> root = HasAppRoot(GetPool()) ? GetAppRoot(GetPool()) : Handle<AppRoot>();
    if (root.IsValid() && root->eventManager.IsValid())
        root->eventManager->AddReceiver(Handle<EventManager::EventReceiver>(receiver));
}

void ListDatabase::RefileReceivers() {
    Handle<AppRoot> root = HasAppRoot(GetPool()) ? GetAppRoot(GetPool()) : Handle<AppRoot>();
    if (!root.IsValid() || !root->eventManager.IsValid()) return;
    for (auto& [key, list] : m_lists) {
        if (!list.receiver.IsValid()) continue;
        Handle<EventManager::EventReceiver> receiver(list.receiver);
        root->eventManager->RemoveReceiver(receiver);
        root->eventManager->AddReceiver(receiver);
    }
}

int64_t ListDatabase::TextUpdatedEventReceiver::GetEventType() const {
    Handle<ListDatabase> database = listReference.GetDatabase(GetPool());
    if (!database.IsValid()) return 0;
    Handle<TextAsset> source = database->GetSourceText(listKey);
    return source.IsValid() ? source.GetId() : 0;
}

Handle<GameObject> ListDatabase::TextUpdatedEventReceiver::ResolveOwner() const {
    if (!listReference.owner.IsValid()) return Handle<GameObject>();
    Handle<Scene> scene = GetCurrentScene(GetPool());
    return scene.IsValid() ? scene->ResolveReference(listReference.owner) : Handle<GameObject>();
}

void ListDatabase::TextUpdatedEventReceiver::OnEvent(const Handle<Event>& event) {
    Handle<ListDatabase> database = listReference.GetDatabase(GetPool());
    auto* changed = dynamic_cast<AssetChangedEvent*>(event.Get());
    if (!database.IsValid() || !changed) return;
    Handle<TextAsset> asset(dynamic_cast<TextAsset*>(changed->asset.Get()));
    if (!asset.IsValid()) return;
    // Only the list's current file: a receiver of an earlier link stays quiet.
    if (asset != database->GetSourceText(listKey)) return;
    database->FollowSource(listKey);
}

void ListDatabase::TakeSourceRows(uint64_t key) {
    ListRecord* list = FindList(key);
    // A file gone offers no rows: the list keeps its own.
    if (!list || !list->sourceText.IsValid() || SourceGone(*list)) return;
    const Handle<GameObject> owner = list->receiver.IsValid() ? list->receiver->ResolveOwner() : Handle<GameObject>();
    ImportText(key, list->sourceText, owner);
}

void ListDatabase::FollowSource(uint64_t key) {
    if (ListRecord* list = FindList(key)) NoteFileSeen(*list);
    if (IsBehindSource(key) && !HasUnsavedEdits(key)) TakeSourceRows(key);
}

void ListDatabase::DropUnsavedEdits(uint64_t key) {
    ListRecord* list = FindList(key);
    if (!list || !list->sourceText.IsValid()) return;
    list->rows = list->savedRows;
    list->editedOver = list->sourceSum;
    FollowSource(key);
}

void ListDatabase::TakeChangedSources() {
    Handle<AppRoot> root = HasAppRoot(GetPool()) ? GetAppRoot(GetPool()) : Handle<AppRoot>();
    Handle<AssetDatabase> assets = root.IsValid() ? root->assetDatabase : Handle<AssetDatabase>();
    if (!assets.IsValid()) return;
    for (auto& [key, list] : m_lists) {
        if (!list.sourceText.IsValid() || HasUnsavedEdits(key)) continue;
        const Handle<TextAsset> text = list.sourceText;
        // A file gone offers no rows: the list keeps its own, and takes the
        // file's once it is back, unless it comes back as it was.
        if (SourceGone(list)) continue;
        NoteFileSeen(list);
        if (!IsBehindSource(key)) continue;
        const Rows before = list.rows;
        TakeSourceRows(key);
        if (!SameRows(before, list.rows))
            m_taken.push_back({list.name.IsValid() ? list.name->Str() : std::string(), text->GetName()});
    }
}

} // namespace PL
