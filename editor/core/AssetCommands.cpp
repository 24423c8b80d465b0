// Asset commands.
#include "editor/core/AssetCommands.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "editor/core/CommandFrame.h"
#include "engine/core/Log.h"
#include "engine/media/AssetDatabase.h"
#include "engine/scene/SceneAsset.h"
#include "engine/scene/SceneManager.h"

using namespace PL;

float Assets_get_progress() {
    Handle<AssetDatabase> assets = TakeService(CurrentRoot(), &AppRoot::assetDatabase);
    return assets.IsValid() ? assets->GetProgress() : 1.0f;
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

void CopyFileToFolder(const char* source, const char* folder) {
    if (!source || !folder || !*source || !*folder) return;
    const std::string from(source);
    const size_t slash = from.rfind('/');
    const std::string name = slash == std::string::npos ? from : from.substr(slash + 1);
    if (name.empty() || name == "." || name == "..") return;
    std::string destination(folder);
    if (destination.back() != '/') destination += '/';
    destination += name;

    const int in = ::open(source, O_RDONLY | O_CLOEXEC);
    if (in < 0) return;
    struct stat sourceInfo {};
    struct stat destinationInfo {};
    if (::fstat(in, &sourceInfo) != 0 || !S_ISREG(sourceInfo.st_mode)) {
        ::close(in);
        return;
    }
    // Dropped into the folder it already lies in: copying would empty it.
    if (::stat(destination.c_str(), &destinationInfo) == 0 && destinationInfo.st_dev == sourceInfo.st_dev &&
        destinationInfo.st_ino == sourceInfo.st_ino) {
        ::close(in);
        return;
    }
    // Written beside the destination and renamed over it only when complete,
    // so a failed read never empties a file that was there.
    std::string temporary = destination + ".XXXXXX";
    const int out = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (out < 0) {
        PL_ERROR("Unable to copy %s to %s: %s", source, destination.c_str(), std::strerror(errno));
        ::close(in);
        return;
    }
    const bool copied = CopyBytes(in, out);
    ::fchmod(out, 0644);
    const bool closed = ::close(out) == 0;
    ::close(in);
    if (!copied || !closed || ::rename(temporary.c_str(), destination.c_str()) != 0) {
        PL_ERROR("Unable to copy %s to %s", source, destination.c_str());
        ::unlink(temporary.c_str());
    }
}
