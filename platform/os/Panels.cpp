/*
 * Turns what was typed into a save panel into either a folder to show, a file path to write or a
 * message to display, and plays panels and sheets from queued answers. A typed folder is resolved
 * first, then the folder part of the typed name against it, and the last part gets its extension
 * only once it proves not to name a folder. Path lengths are checked before the system is asked
 * about a path, so a refusal can say which limit was passed. The fake's calls only store a
 * completion; a later Update hands it the next queued answer.
 */
#include "platform/os/Panels.h"

#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "editor/ui/ModalDialog.h"
#include "engine/core/FileSystem_Base.h"

namespace PL {

// Expects a bare name: a dot in a folder part would be taken for the extension's. With types
// {"png"}, "art" becomes "art.png" and "art.jpg" becomes "art.jpg.png".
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

// The root keeps its one slash: "/" and "a" give "/a". An empty folder leaves the name relative.
std::string Joined(const std::string& folder, const std::string& name) {
    return folder.empty() || folder.back() == '/' ? folder + name : folder + "/" + name;
}

// 4095 as "4,095"; a character at a time, as GCC 12 at -O3 warns of a
// false overlap in an insert.
std::string Grouped(size_t n) {
    const std::string digits = std::to_string(n);
    std::string out;
    for (size_t i = 0; i < digits.size(); ++i) {
        // Commas go where a multiple of three digits is left: for 4095 at i = 1, 4 - 1 = 3.
        // Without i > 0, 123 would become ",123".
        if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return out;
}

std::string NoFolder(const std::string& path) { return "No folder " + Quoted(path) + "."; }

// The folder's absolute form when it is one; empty otherwise, with why in
// `why` when asked. A folder the system reaches at `path` whose own absolute
// form is longer than it takes (through a link) keeps the path it was
// reached by, which the system takes.
std::string ExistingFolder(const std::string& path, const std::string& typed = {}, std::string* why = nullptr) {
    if (std::string refused = PathRefusal(path); !refused.empty()) {
        if (why) *why = std::move(refused);
        return {};
    }
    char resolved[PATH_MAX];
    struct stat info {};
    if (::realpath(path.c_str(), resolved)) {
        // Something that exists but is no folder falls through to the "No folder" message.
        if (::stat(resolved, &info) == 0 && S_ISDIR(info.st_mode)) return resolved;
    } else if (errno == ENAMETOOLONG && IsFolder(path)) {
        return path;
    }
    if (why) *why = NoFolder(typed);
    return {};
}

} // namespace

bool IsFolder(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::string PathRefusal(const std::string& path) {
    // The reason first, the path after it: a path this long takes lines.
    // PATH_MAX counts the terminating zero.
    if (path.size() > PATH_MAX - 1)
        return "This path is " + Grouped(path.size()) + " bytes long; the system takes at most " +
               Grouped(PATH_MAX - 1) + ": " + Quoted(path) + ".";
    for (size_t start = 0; start < path.size();) {
        size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        // Counts bytes, not characters. Doubled slashes give an empty name, which passes.
        if (end - start > NAME_MAX)
            return "This name is " + Grouped(end - start) + " bytes long; the system takes at most " +
                   Grouped(NAME_MAX) + ": " + Quoted(path.substr(start, end - start)) + ".";
        start = end + 1;
    }
    return {};
}

std::string FolderRefusal(const std::string& path, const std::string& typed) {
    if (std::string refused = PathRefusal(path); !refused.empty()) return refused;
    return IsFolder(path) ? std::string() : NoFolder(typed);
}

SaveTarget ResolveSaveTarget(const std::string& folder, const std::string& folderField, const std::string& name,
                             const PanelRequest& request) {
    SaveTarget target;
    auto against = [](const std::string& base, const std::string& typed) {
        return !typed.empty() && typed[0] == '/' ? typed : Joined(base, typed);
    };
    std::string base = folder;
    // An unchanged field leaves base the same string as folder, which the "Type a file name." test
    // below relies on.
    if (!folderField.empty() && folderField != folder) {
        base = ExistingFolder(against(folder, folderField), folderField, &target.message);
        if (base.empty()) return target;
    }
    std::string file = name;
    const size_t slash = name.rfind('/');
    if (slash != std::string::npos) {
        // For "/notes" the part before the slash is empty, so the root is named outright;
        // "sub/notes" gives "sub".
        const std::string typedFolder = slash == 0 ? "/" : name.substr(0, slash);
        const std::string resolved = ExistingFolder(against(base, typedFolder), typedFolder, &target.message);
        if (resolved.empty()) return target;
        base = resolved;
        file = name.substr(slash + 1);
    }
    // No file is named: "sub/" leads to that folder, ".." to the parent of base, and an empty name
    // to the folder field's folder if that differs.
    if (file.empty() || file == "." || file == "..") {
        if (file.empty() && slash == std::string::npos && base == folder) {
            target.message = "Type a file name.";
            return target;
        }
        const std::string shown = file.empty() ? base : ExistingFolder(Joined(base, file), name, &target.message);
        if (shown.empty()) return target;
        target.kind = SaveTarget::kFolder;
        target.path = shown;
        return target;
    }
    const std::string typedPath = Joined(base, file);
    // Tried before the extension is added, so typing "src" opens an existing folder src instead of
    // saving "src.png".
    if (const std::string existing = ExistingFolder(typedPath); !existing.empty()) {
        target.kind = SaveTarget::kFolder;
        target.path = existing;
        return target;
    }
    // Never a path the system would cut or refuse: said before anything is
    // written.
    const std::string path = Joined(base, AddForcedExtension(file, request));
    // Checked with the extension on, as that can pass the limit: a 253-byte name with ".png" is
    // 257 bytes, over Linux's 255.
    if (std::string refused = PathRefusal(path); !refused.empty()) {
        target.message = std::move(refused);
        return target;
    }
    target.path = path;
    const std::string existing = ExistingFolder(target.path);
    // kFile only means that no folder has this path; a file may already be there.
    target.kind = existing.empty() ? SaveTarget::kFile : SaveTarget::kFolder;
    if (!existing.empty()) target.path = existing;
    return target;
}

// The request is recorded even when another is open; that one is then cancelled before this
// returns.
void Panels_Fake::RunPanel(const PanelRequest& request, PanelCompletion completion) {
    panels.push_back(request);
    if (IsOpen()) {
        if (completion) completion(kCancel, {});
        return;
    }
    // An empty completion is replaced by one that does nothing, as Update tells a waiting panel by
    // m_panel being set.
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

// Gives at most one answer per call, to a panel before a sheet; with no answer queued, the request
// stays open.
void Panels_Fake::Update() {
    // Taken out first: a completion may ask for the next panel.
    if (m_panel && !panelAnswers.empty()) {
        PanelCompletion completion = std::move(m_panel);
        // A moved-from std::function may still hold a target, so it is cleared explicitly.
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
