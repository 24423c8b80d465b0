// The editor's preferences: layout.ini through ImGui, and "plotloom.prefs".
#include <fcntl.h>
#include <imgui.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "editor/core/Commands.h"
#include "editor/core/StageCommands.h"
#include "editor/ui/EditorUI.h"
#include "editor/ui/PrefsFile.h"
#include "engine/core/FreeName.h"
#include "engine/core/GenericStorage.h"
#include "engine/core/Log.h"
#include "engine/core/RegularFile.h"

namespace PL {

namespace {
constexpr const char* kPrefsName = "plotloom.prefs";

// Makes the folder and its missing parents, owner-only.
bool MakeFolder(const std::string& folder) {
    std::string path;
    for (size_t i = 0; i <= folder.size(); ++i) {
        if (i == folder.size() || folder[i] == '/') {
            if (!path.empty() && ::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return false;
        }
        if (i < folder.size()) path += folder[i];
    }
    struct stat st {};
    return ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Renames without replacing: renameat2's no-replace flag, or where the kernel
// or the file system has none, a second link under the new name and then the
// old name's removal (a link never replaces either). 0, or -1 with errno.
int RenameNoReplace(const std::string& from, const std::string& to,
                    const std::function<int(const char*, const char*)>& rename) {
    const int renamed = rename ? rename(from.c_str(), to.c_str())
                               : ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE);
    if (renamed == 0 || (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)) return renamed;
    if (::link(from.c_str(), to.c_str()) != 0) return -1;
    // Left under both names, the file is still kept under the new one.
    ::unlink(from.c_str());
    return 0;
}

// Moves a damaged file aside under the first free name of "<path>.bad",
// "<path>.bad 2" ..., never over an earlier copy, owner-only (it may hold
// tokens). The new name, or empty with why when it could not be moved.
std::string MoveAside(const std::string& path, const std::function<int(const char*, const char*)>& rename,
                      std::string* why) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) ::chmod(path.c_str(), 0600);
    for (int attempt = 0; attempt < 8; ++attempt) {
        const std::string bad = FirstFreeName(path + ".bad", "", [](const std::string& name) {
            struct stat st {};
            return ::lstat(name.c_str(), &st) == 0;
        });
        if (bad.empty()) break;
        if (RenameNoReplace(path, bad, rename) == 0) return bad;
        if (errno == EEXIST) continue; // taken meanwhile: the next free one
        *why = std::strerror(errno);
        return {};
    }
    *why = "no free name";
    return {};
}
} // namespace

void EditorUI::InitPrefs() {
    if (ImGui::GetCurrentContext()) {
        m_dock.InstallSettingsHandler();
        ImGuiIO& io = ImGui::GetIO();
        if (io.IniFilename && *io.IniFilename) {
            // Read here rather than by ImGui, which would wait on a pipe put
            // in the layout's place; one of another kind is neither read nor
            // written over.
            std::vector<uint8_t> layout;
            const WholeFile read = ReadWholeRegularFile(io.IniFilename, &layout);
            if (read == WholeFile::kRead) {
                layout.push_back(0); // an empty file is read as ""
                ImGui::LoadIniSettingsFromMemory(reinterpret_cast<const char*>(layout.data()), layout.size() - 1);
            }
            else if (read == WholeFile::kRefused)
                io.IniFilename = nullptr;
        }
    }
    // A pane the file does not name (a first start, a pane newer than the
    // file) starts as the default layout has it: closed unless it is one of
    // the layout's own.
    for (int32_t id : kClosedUntilOpened)
        if (m_panes[id]) m_panes[id]->open = false;
    for (int i = 0; i < kPaneCount; ++i) m_storedOpen[i] = m_panes[i] && m_panes[i]->open;
    // Without a folder (a test's own host) only the layout is read.
    bool read = true;
    if (!m_prefsFolder.empty()) {
        read = LoadPrefs();
        if (!read) SavePrefs();
    }
    buildDefaultLayout = !read || !m_dock.HasLoadedLayout();
    // Transient panes always start closed, and panes with nothing in them yet
    // never open, layout or not.
    for (auto& pane : m_panes)
        if (pane && (!pane->available || pane->IsTransient())) pane->open = false;
}

bool EditorUI::LoadPrefs() {
    m_prefsKeptInMemory = false;
    m_prefsFolderFailed = !MakeFolder(m_prefsFolder);
    if (m_prefsFolderFailed)
        PL_LOG("The preferences folder %s cannot be made; the preferences are not kept.", m_prefsFolder.c_str());
    const std::string path = m_prefsFolder + kPrefsName;
    // Another program writing the file makes it change while it is read, or
    // read as damage (cut short, empty) for as long as it pauses mid-file:
    // it is read again, and damage counts as the file's own only when every
    // read found it alike and nothing has written it for longer than a
    // writer pauses.
    const SettledRead settledRead = ReadSettledFile(
        path.c_str(), kMaxPrefsFileSize,
        [](const std::vector<uint8_t>& bytes, bool) {
            PrefsValues values;
            bool damaged = false;
            return ReadPrefsFile(bytes.data(), bytes.size(), &values, &damaged) && !damaged;
        },
        prefsReader, prefsClock);
    const WholeFile state = settledRead.last.state;
    const std::vector<uint8_t>& bytes = settledRead.last.bytes;
    const bool settled = settledRead.settled, alike = settledRead.alike;
    PrefsValues values;
    bool damaged = false;
    bool read = state == WholeFile::kRead && ReadPrefsFile(bytes.data(), bytes.size(), &values, &damaged);
    if (!settled || state == WholeFile::kRefused || state == WholeFile::kFailed) {
        // Not the file's own bytes, or none: neither moved aside nor
        // written over, as the settings file.
        read = false;
        m_prefsKeptInMemory = true;
        const std::string why = settled ? "could not be read"
                                : alike
                                    ? "reads as damaged but was written in the last " + std::to_string(kQuietSeconds) +
                                          " seconds (another program may still be writing it)"
                                    : "changed each time it was read (another program may be writing it)";
        PL_LOG("The preferences file %s %s: this run starts on the default preferences, and does not write the "
               "file.",
               path.c_str(), why.c_str());
    } else if (state != WholeFile::kMissing && (!read || damaged)) {
        // Kept for the user to look at: a fresh file is written in its place,
        // with whatever was read before the damage.
        std::string why;
        const std::string bad = MoveAside(path, prefsRenameNoReplace, &why);
        if (!bad.empty()) {
            PL_LOG("The preferences file %s could not be read%s; it was moved to %s.", path.c_str(),
                   read ? " whole" : "", bad.c_str());
        } else {
            // Written over, it would be lost: it stays for the user to look at.
            m_prefsKeptInMemory = true;
            PL_LOG("The preferences file %s could not be read%s and could not be moved aside (%s): it is left as "
                   "it is, and this run keeps its preferences in memory only.",
                   path.c_str(), read ? " whole" : "", why.c_str());
        }
    }
    if (read) {
        // It holds tokens: nobody else may read it.
        RestrictToOwner(path.c_str());
        for (int i = 0; i < kPaneCount; ++i) {
            Pane* pane = m_panes[i].get();
            if (!pane || pane->IsTransient()) continue;
            for (const auto& [code, flag] : values.panes)
                if (code == pane->code) {
                    pane->open = flag != 0;
                    m_storedOpen[i] = flag != 0;
                    break;
                }
        }
        if (values.colourScheme) colourScheme = *values.colourScheme;
        if (values.lastProject) lastProject = *values.lastProject;
        if (const auto& a = values.account) {
            auto text = [](const std::optional<std::string>& t) { return t ? t->c_str() : nullptr; };
            Account_set_info(a->loggedIn, text(a->email), text(a->userId), text(a->idToken), text(a->expiresIn),
                             text(a->refreshToken), a->credits, a->usedCredits, 0, 0, a->subscribed);
        }
    }
    if (read && values.clientId) {
        m_clientId = *values.clientId;
    } else {
        char fresh[22] = {};
        MakeAnalyticsClientId(fresh, sizeof(fresh));
        m_clientId = fresh;
    }
    Analytics_start(m_clientId.c_str());
    // The statistics replace an id not of their form; keep theirs.
    const char* started = Analytics_get_client_id();
    if (started && *started) m_clientId = started;
    // What was read of a damaged file goes into a fresh one at once.
    if (read && damaged) SavePrefs();
    return read;
}

void EditorUI::SavePrefs() {
    if (m_prefsFolder.empty() || m_prefsKeptInMemory) return;
    PrefsValues values;
    for (int i = 0; i < kPaneCount; ++i) {
        const Pane* pane = m_panes[i].get();
        if (!pane || pane->IsTransient()) continue;
        const bool open = pane->available ? pane->open : m_storedOpen[i];
        values.panes.emplace_back(pane->code, open ? 1 : 0);
    }
    values.colourScheme = colourScheme;
    values.lastProject = lastProject;
    const char* started = Analytics_get_client_id();
    values.clientId = started && *started ? std::string(started) : m_clientId;
    PrefsAccount account;
    const char* texts[5] = {};
    Account_get_info(&account.loggedIn, &texts[0], &texts[1], &texts[2], &texts[3], &texts[4], &account.credits,
                     &account.usedCredits, nullptr, nullptr, &account.subscribed);
    std::optional<std::string>* fields[5] = {&account.email, &account.userId, &account.idToken, &account.expiresIn,
                                             &account.refreshToken};
    for (int i = 0; i < 5; ++i)
        if (texts[i]) *fields[i] = texts[i];
    values.account = account;
    const std::vector<uint8_t> bytes = WritePrefsFile(values);
    if (bytes.empty()) return;
    const std::string path = m_prefsFolder + kPrefsName;
    // A folder that cannot be made is said once, not again at every save.
    const bool folderFailed = !MakeFolder(m_prefsFolder);
    if (folderFailed && m_prefsFolderFailed) return;
    if (folderFailed) {
        m_prefsFolderFailed = true;
        PL_LOG("The preferences folder %s cannot be made; the preferences are not kept.", m_prefsFolder.c_str());
        return;
    }
    m_prefsFolderFailed = false;
    const bool written = prefsWriter ? prefsWriter(path.c_str(), bytes.data(), bytes.size())
                                     : WritePrivateFile(path.c_str(), bytes.data(), bytes.size());
    if (!written) PL_LOG("The preferences could not be saved to %s.", path.c_str());
}

} // namespace PL
