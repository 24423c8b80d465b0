// Asset commands.
#include "editor/core/AssetCommands.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "editor/core/CommandFrame.h"
#include "editor/core/Commands.h"
#include "engine/core/Log.h"
#include "engine/core/Fields.h"
#include "engine/media/AssetDatabase.h"
#include "engine/media/ImageAsset.h"
#include "engine/media/ImageAssetImportSettings.h"
#include "engine/media/TextAsset.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Project.h"
#include "engine/scene/SceneAsset.h"
#include "engine/scene/SnippetAsset.h"
#include "engine/scene/SnippetComponent.h"
#include "engine/scene/SceneManager.h"

using namespace PL;

float Assets_get_progress() {
    Handle<AssetDatabase> assets = TakeService(CurrentRoot(), &AppRoot::assetDatabase);
    return assets.IsValid() ? assets->GetProgress() : 1.0f;
}

bool Assets_is_loading() {
    Handle<AssetDatabase> assets = TakeService(CurrentRoot(), &AppRoot::assetDatabase);
    return assets.IsValid() && assets->IsLoading();
}

const char* Object_get_snippet_name(uint64_t objectId) {
    Handle<GameObject> object = ResolveSceneObject(objectId);
    if (!object.IsValid()) return nullptr;
    Handle<SnippetComponent> link = object->GetComponent<SnippetComponent>();
    return link.IsValid() && link->snippet.IsValid() ? link->snippet->GetName() : nullptr;
}

void Asset_reload(const char* path) {
    if (!path) return;
    Handle<AppRoot> root = GetEditorAppRoot(false);
    Handle<AssetDatabase> assets = TakeService(root, &AppRoot::assetDatabase);
    if (!assets.IsValid()) return;
    const std::string key = assets->MakeKey(path);
    Handle<SceneManager> scenes = TakeService(root, &AppRoot::sceneManager);
    Handle<SceneAsset> current = scenes.IsValid() ? scenes->GetCurrentAsset() : Handle<SceneAsset>();
    Handle<Asset> found = assets->Find(key.c_str());
    if (current.IsValid() && found.IsValid() && found->GetId() == current->GetId()) return;
    // A dialogue script edited here and not saved yet keeps its edits: the
    // scene's save writes them over the file.
    if (const auto* text = dynamic_cast<const TextAsset*>(found.Get()); text && text->IsUnsaved()) {
        PL_LOG("\"%s\" changed on disk, but its dialogue edits are not saved: the edits are kept", path);
        return;
    }
    assets->Reload(key.c_str());
}

namespace {

bool WriteAll(int fd, const char* data, size_t length) {
    while (length > 0) {
        const ssize_t written = ::write(fd, data, length);
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += written;
        length -= size_t(written);
    }
    return true;
}

// A mkostemp pattern for a hidden file in the same folder as the path.
std::string TemporaryBeside(const std::string& path) {
    const size_t slash = path.rfind('/');
    const size_t at = slash == std::string::npos ? 0 : slash + 1;
    return path.substr(0, at) + "." + path.substr(at) + ".XXXXXX";
}

// Copies everything the source gives; false on a read or write error.
bool CopyBytes(int from, int to) {
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t got = ::read(from, buffer, sizeof buffer);
        if (got == 0) return true;
        if (got < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (!WriteAll(to, buffer, size_t(got))) return false;
    }
}

} // namespace

bool CopyFileToFolder(const char* source, const char* folder, const char* newName, std::string* error) {
    auto fail = [&](const std::string& why) {
        if (error) *error = why;
        return false;
    };
    if (!source || !folder || !*source || !*folder) return fail("no file or folder was given");
    const std::string from(source);
    const size_t slash = from.rfind('/');
    const std::string name = newName && *newName ? std::string(newName)
                             : slash == std::string::npos ? from
                                                          : from.substr(slash + 1);
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos)
        return fail("it has no file name");
    std::string destination(folder);
    if (destination.back() != '/') destination += '/';
    destination += name;

    const int in = ::open(source, O_RDONLY | O_CLOEXEC);
    if (in < 0) return fail(std::strerror(errno));
    struct stat sourceInfo {};
    struct stat destinationInfo {};
    if (::fstat(in, &sourceInfo) != 0 || !S_ISREG(sourceInfo.st_mode)) {
        ::close(in);
        return fail("it is not a file");
    }
    // Dropped into the folder it already lies in: copying would empty it.
    if (::stat(destination.c_str(), &destinationInfo) == 0 && destinationInfo.st_dev == sourceInfo.st_dev &&
        destinationInfo.st_ino == sourceInfo.st_ino) {
        ::close(in);
        return true;
    }
    // Written beside the destination and renamed over it only when complete,
    // so a failed read never empties a file that was there. Hidden, so a
    // listing taken meanwhile does not show it.
    std::string temporary = TemporaryBeside(destination);
    const int out = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (out < 0) {
        const std::string why = std::strerror(errno);
        PL_ERROR("Unable to copy %s to %s: %s", source, destination.c_str(), why.c_str());
        ::close(in);
        return fail(why);
    }
    errno = 0;
    const bool copied = CopyBytes(in, out);
    const int copyError = errno;
    ::fchmod(out, 0644);
    const bool closed = ::close(out) == 0;
    ::close(in);
    if (copied && closed && ::rename(temporary.c_str(), destination.c_str()) == 0) return true;
    const int cause = copyError ? copyError : errno;
    const std::string why = cause ? std::strerror(cause) : "the copy was cut short";
    PL_ERROR("Unable to copy %s to %s: %s", source, destination.c_str(), why.c_str());
    ::unlink(temporary.c_str());
    return fail(why);
}

// ---- snippets and import settings

namespace {

void CollectTree(const Handle<GameObject>& object, std::vector<Handle<GameObject>>& out) {
    if (!object.IsValid()) return;
    out.push_back(object);
    for (const Handle<GameObject>& child : object->children) CollectTree(child, out);
}

// The absolute folder a snippet goes to: an absolute path as given (a file
// stands for its folder); anything else inside the project folder, "" being
// the project's top. Empty when the path names nothing: the snippet goes
// nowhere else.
std::string SnippetFolder(const AssetDatabase& assets, const char* path) {
    std::string folder = AssetDatabase::IsAbsolutePath(path) ? std::string(path) : assets.GetBaseFolder() + path;
    struct stat info {};
    if (::stat(folder.c_str(), &info) != 0) return std::string();
    if (!S_ISDIR(info.st_mode)) {
        const size_t slash = folder.rfind('/');
        folder = slash == std::string::npos ? assets.GetBaseFolder() : folder.substr(0, slash);
    }
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    return folder;
}

} // namespace

bool Object_save_to_snippet(uint64_t objectId, const char* path) {
    ReportEditorCommand("Object_save_to_snippet");
    Handle<GameObject> object = ResolveSceneObject(objectId);
    if (!object.IsValid() || !path) return false;
    Handle<AssetDatabase> assets = TakeService(CurrentRoot(), &AppRoot::assetDatabase);
    if (!assets.IsValid() || assets->GetBaseFolder().empty()) {
        PL_ERROR("Unable to save a snippet in %s: no project folder is open", path);
        return false;
    }
    if (!AssetDatabase::IsAbsolutePath(path) && AssetDatabase::HasParentComponent(path)) {
        PL_ERROR("Unable to save a snippet in %s: the folder lies outside the project", path);
        return false;
    }
    // A plain file name: separators would pick a subfolder, and "." or ".."
    // another folder altogether.
    std::string name = object->GetName().IsValid() ? object->GetName()->CStr() : "";
    for (char& c : name)
        if (c == '/' || c == '\\' || c == '\0') c = '_';
    if (name.empty() || name == "." || name == "..") name = "Object";
    const std::string folder = SnippetFolder(*assets, path);
    if (folder.empty()) {
        PL_ERROR("Unable to save a snippet in %s: there is no such folder", path);
        return false;
    }
    const std::string destination = folder + "/" + name + ".snip";
    const std::string key = assets->MakeKey(destination.c_str());

    Handle<SnippetAsset> snippet = assets->FindOrAddEmpty<SnippetAsset>(key.c_str());
    if (!snippet.IsValid()) {
        PL_ERROR("Unable to save the snippet %s: the name belongs to another asset", destination.c_str());
        return false;
    }
    std::vector<Handle<GameObject>> tree, unlinked;
    CollectTree(object, tree);
    for (const Handle<GameObject>& member : tree)
        if (!member->GetComponent<SnippetComponent>().IsValid()) unlinked.push_back(member);
    snippet->CaptureObject(object);
    if (!assets->Save(Handle<Asset>(snippet.Get()))) {
        // No link may point at a file that was never written.
        for (const Handle<GameObject>& member : unlinked)
            for (int32_t i = member->GetComponentCount(); i-- > 0;) {
                const Handle<GameComponent> component = member->GetComponentAt(i);
                if (component.IsValid() && component->GetTypeCode() == SnippetComponent::kTypeCode)
                    member->RemoveComponent(i);
            }
        PL_ERROR("Unable to write the snippet %s", destination.c_str());
        return false;
    }
    MarkProjectDirty();
    return true;
}

namespace {
Handle<ImageAssetImportSettings> FindImageSettings(const char* path) {
    Handle<Project> project = TakeService(GetEditorAppRoot(false), &AppRoot::project);
    if (!project.IsValid() || !path) return Handle<ImageAssetImportSettings>();
    Handle<AssetImportSettings> settings = project->FindImportSettings(path);
    auto* image = settings.IsValid() ? dynamic_cast<ImageAssetImportSettings*>(settings.Get()) : nullptr;
    return image ? Handle<ImageAssetImportSettings>(image) : Handle<ImageAssetImportSettings>();
}
} // namespace

void Project_add_image_import_settings(const char* path) {
    ReportEditorCommand("Project_add_image_import_settings");
    Handle<AppRoot> root = GetEditorAppRoot(false);
    Handle<Project> project = TakeService(root, &AppRoot::project);
    if (!project.IsValid() || !path || !*path || FindImageSettings(path).IsValid()) return;
    Handle<ImageAssetImportSettings> settings = NewObject<ImageAssetImportSettings>(root->GetPool());
    project->AddImportSettings(path, Handle<AssetImportSettings>(settings));
}

const ClassDescriptor* Project_get_image_import_settings_descriptor(const char* path) {
    return FindImageSettings(path).IsValid() ? ImageAssetImportSettings::GetClassDescriptor() : nullptr;
}

FieldValue* Project_get_image_import_settings_values(const char* path) {
    Handle<ImageAssetImportSettings> settings = FindImageSettings(path);
    return settings.IsValid() ? settings->GetFields(false) : nullptr;
}

void Project_set_image_import_settings_values(const char* path, FieldValue* values) {
    Handle<ImageAssetImportSettings> settings = FindImageSettings(path);
    if (!settings.IsValid() || !values) return;
    ClampFieldValues(ImageAssetImportSettings::GetClassDescriptor(), values);
    if (!settings->SetFields(values)) return;
    ClearChangedFlags(values, int32_t(ImageAssetImportSettings::GetClassDescriptor()->Count()));
    MarkEditorProjectDirty();
    Handle<AssetDatabase> assets = TakeService(GetEditorAppRoot(false), &AppRoot::assetDatabase);
    if (!assets.IsValid()) return;
    // A loaded image takes the settings now: an immediate read applies none.
    Handle<Asset> image = assets->FindTyped<ImageAsset>(path);
    if (!image.IsValid() || !image->IsLoaded()) return;
    settings->Apply(image);
    assets->Reload(path);
}
