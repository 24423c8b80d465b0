#include "platform/os/Panels.h"

#include <sys/stat.h>

#include <climits>
#include <cstdlib>

#include "engine/core/FileSystem_Base.h"

namespace PL {

std::string AddForcedExtension(const std::string& name, const PanelRequest& request) {
    if (name.empty() || request.types.empty() || request.allowOtherTypes) return name;
    // A leading '.' starts a hidden name, not an extension.
    const size_t dot = name.rfind('.');
    const std::string extension = dot != std::string::npos && dot > 0 ? name.substr(dot + 1) : std::string();
    for (const std::string& type : request.types)
        if (extension == type) return name;
    return name + "." + request.types.front();
}

bool PanelAllowsFile(const std::string& name, const PanelRequest& request) {
    if (request.types.empty()) return true;
    const std::string extension = GetExtension(name);
    if (extension == name) return false;
    for (const std::string& type : request.types)
        if (extension == type) return true;
    return false;
}

namespace {

std::string Joined(const std::string& folder, const std::string& name) {
    return folder.empty() || folder.back() == '/' ? folder + name : folder + "/" + name;
}

// The folder's absolute form when it is one; empty otherwise.
std::string ExistingFolder(const std::string& path) {
    char resolved[PATH_MAX];
    struct stat info {};
    if (!::realpath(path.c_str(), resolved) || ::stat(resolved, &info) != 0 || !S_ISDIR(info.st_mode)) return {};
    return resolved;
}

std::string NoFolder(const std::string& path) { return "No folder \xE2\x80\x9C" + path + "\xE2\x80\x9D."; }

} // namespace

SaveTarget ResolveSaveTarget(const std::string& folder, const std::string& folderField, const std::string& name,
                             const PanelRequest& request) {
    SaveTarget target;
    auto against = [](const std::string& base, const std::string& typed) {
        return !typed.empty() && typed[0] == '/' ? typed : Joined(base, typed);
    };
    std::string base = folder;
    if (!folderField.empty() && folderField != folder) {
        base = ExistingFolder(against(folder, folderField));
        if (base.empty()) {
            target.message = NoFolder(folderField);
            return target;
        }
    }
    std::string file = name;
    const size_t slash = name.rfind('/');
    if (slash != std::string::npos) {
        const std::string typedFolder = slash == 0 ? "/" : name.substr(0, slash);
        const std::string resolved = ExistingFolder(against(base, typedFolder));
        if (resolved.empty()) {
            target.message = NoFolder(typedFolder);
            return target;
        }
        base = resolved;
        file = name.substr(slash + 1);
    }
    if (file.empty() || file == "." || file == "..") {
        if (file.empty() && slash == std::string::npos && base == folder) {
            target.message = "Type a file name.";
            return target;
        }
        target.kind = SaveTarget::kFolder;
        target.path = file.empty() ? base : ExistingFolder(Joined(base, file));
        return target;
    }
    const std::string typedPath = Joined(base, file);
    if (const std::string existing = ExistingFolder(typedPath); !existing.empty()) {
        target.kind = SaveTarget::kFolder;
        target.path = existing;
        return target;
    }
    target.path = Joined(base, AddForcedExtension(file, request));
    const std::string existing = ExistingFolder(target.path);
    target.kind = existing.empty() ? SaveTarget::kFile : SaveTarget::kFolder;
    if (!existing.empty()) target.path = existing;
    return target;
}

void Panels_Fake::RunPanel(const PanelRequest& request, PanelCompletion completion) {
    panels.push_back(request);
    if (IsOpen()) {
        if (completion) completion(kCancel, {});
        return;
    }
    m_panel = completion ? std::move(completion) : [](int32_t, const std::string&) {};
}

void Panels_Fake::RunSheet(const SheetRequest& request, SheetCompletion completion) {
    sheets.push_back(request);
    if (IsOpen()) {
        if (completion) completion(request.cancelResponse);
        return;
    }
    m_sheet = completion ? std::move(completion) : [](int32_t) {};
}

void Panels_Fake::Update() {
    // Taken out first: a completion may ask for the next panel.
    if (m_panel && !panelAnswers.empty()) {
        PanelCompletion completion = std::move(m_panel);
        m_panel = nullptr;
        const Answer answer = panelAnswers.front();
        panelAnswers.pop_front();
        completion(answer.response, answer.path);
    } else if (m_sheet && !sheetAnswers.empty()) {
        SheetCompletion completion = std::move(m_sheet);
        m_sheet = nullptr;
        const int32_t answer = sheetAnswers.front();
        sheetAnswers.pop_front();
        completion(answer);
    }
}

} // namespace PL
