#include "platform/os/FolderWatch.h"

#include <dirent.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <utility>

#include "engine/core/Log.h"

namespace PL {

namespace {
// Writes are reported when the file is closed, so nothing is read half-written.
constexpr uint32_t kMask = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_CLOSE_WRITE | IN_DELETE_SELF |
                           IN_MOVE_SELF | IN_ONLYDIR | IN_DONT_FOLLOW;

bool IsBelow(const std::string& path, const std::string& folder) {
    return path == folder || (path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
                              path[folder.size()] == '/');
}
} // namespace

FolderWatch::FolderWatch(Clock clock) : m_clock(std::move(clock)) {}

FolderWatch::~FolderWatch() { Stop(); }

void FolderWatch::Stop() {
    m_wake.Disarm(); // before the descriptor it polls goes
    m_wakes = false;
    if (m_fd >= 0) ::close(m_fd); // drops every watch with it
    m_fd = -1;
    m_folders.clear();
    m_folder.clear();
    m_pending = false;
    m_batch = Batch();
    m_slots = {};
    m_hashes = {};
    m_warnedLimit = false;
}

bool FolderWatch::Watch(const std::string& folderPath) {
    Stop();
    std::string folder = folderPath;
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    m_fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (m_fd < 0) {
        PL_ERROR("Unable to watch the project folder %s: %s", folder.c_str(), std::strerror(errno));
        return false;
    }
    m_folder = folder;
    AddTree(folder, false);
    if (m_folders.empty()) {
        PL_ERROR("Unable to watch the project folder %s", folder.c_str());
        return false;
    }
    WakeAtNextChange();
    return true;
}

void FolderWatch::WakeAtNextChange() {
    if (m_fd < 0 || (m_wakes && m_wake.IsArmed())) return;
    m_wakes = m_wake.Arm({{m_fd, POLLIN, 0}}, -1);
}

double FolderWatch::SecondsUntilDue() const {
    if (!m_pending) return -1.0;
    const double now = m_clock ? m_clock() : 0.0;
    return std::max(0.0, kLatency - (now - m_firstEvent));
}

void FolderWatch::AddTree(const std::string& folder, bool noteFiles, std::vector<int>* seen) {
    if (m_fd < 0) return;
    int wd = ::inotify_add_watch(m_fd, folder.c_str(), kMask);
    // The stand-in limit, as the system's, counts only new watches.
    if (wd >= 0 && m_watchLimit && m_folders.size() >= m_watchLimit && !m_folders.count(wd)) {
        ::inotify_rm_watch(m_fd, wd);
        wd = -1;
        errno = ENOSPC;
    }
    if (wd >= 0) {
        m_folders[wd] = folder; // a folder renamed keeps its watch under its new path
        if (seen) seen->push_back(wd);
        errno = 0;
    }
    if (errno == ENOSPC) {
        if (!m_warnedLimit)
            PL_LOG("Warning: too many folders to watch in %s; changes below some of them are not seen "
                   "(raise fs.inotify.max_user_watches)",
                   m_folder.c_str());
        m_warnedLimit = true;
        return;
    }
    if (errno != 0) return; // gone already, or not a folder
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return;
    std::vector<std::string> below;
    while (const dirent* entry = ::readdir(dir)) {
        const char* name = entry->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
        std::string path = folder + "/" + name;
        bool isFolder = entry->d_type == DT_DIR, isLink = entry->d_type == DT_LNK;
        if (entry->d_type == DT_UNKNOWN) {
            struct stat info {};
            if (::lstat(path.c_str(), &info) == 0) {
                isFolder = S_ISDIR(info.st_mode);
                isLink = S_ISLNK(info.st_mode);
            }
        }
        if (isFolder) {
            below.push_back(std::move(path));
        } else if (noteFiles) {
            // A link is read as what it leads to: a file through it is noted
            // as the file is, a folder never followed (it may lead back up).
            struct stat target {};
            if (isLink && ::stat(path.c_str(), &target) == 0 && S_ISDIR(target.st_mode)) continue;
            Note(std::move(path));
        }
    }
    ::closedir(dir);
    for (const std::string& path : below) AddTree(path, noteFiles, seen);
}

void FolderWatch::WatchEveryFolder() {
    std::vector<int> seen;
    AddTree(m_folder, false, &seen);
    // The project folder itself away (moved off and not yet back): its
    // watches follow it, and nothing found says which of them went.
    if (seen.empty()) return;
    std::sort(seen.begin(), seen.end());
    // A watch not found again is of a folder moved out of the project (its
    // files would be named under the old path) or removed.
    for (auto it = m_folders.begin(); it != m_folders.end();) {
        if (std::binary_search(seen.begin(), seen.end(), it->first)) {
            ++it;
            continue;
        }
        ::inotify_rm_watch(m_fd, it->first);
        it = m_folders.erase(it);
    }
}

void FolderWatch::DropTree(const std::string& folder) {
    for (auto it = m_folders.begin(); it != m_folders.end();) {
        if (IsBelow(it->second, folder)) {
            ::inotify_rm_watch(m_fd, it->first);
            it = m_folders.erase(it);
        } else {
            ++it;
        }
    }
}

void FolderWatch::Begin() {
    if (m_pending) return;
    m_pending = true;
    m_firstEvent = m_clock ? m_clock() : 0.0;
}

void FolderWatch::Note(std::string path) {
    Begin();
    m_batch.rescan = true;
    m_batch.files.push_back(std::move(path));
    if (!IsNewInBatch(m_batch.files.size() - 1)) m_batch.files.pop_back();
}

bool FolderWatch::IsNewInBatch(size_t at) {
    const std::string& path = m_batch.files[at];
    const size_t hash = std::hash<std::string>()(path);
    if (m_slots.size() < 2 * (at + 1)) {
        // Grown to twice as many slots as files: probes stay short.
        m_slots.assign(std::max<size_t>(64, 2 * m_slots.size()), 0);
        const size_t mask = m_slots.size() - 1;
        for (size_t k = 0; k < m_hashes.size(); ++k) {
            size_t i = m_hashes[k] & mask;
            while (m_slots[i] != 0) i = (i + 1) & mask;
            m_slots[i] = uint32_t(k + 1);
        }
    }
    const size_t mask = m_slots.size() - 1;
    for (size_t i = hash & mask;; i = (i + 1) & mask) {
        const uint32_t slot = m_slots[i];
        if (slot == 0) {
            m_slots[i] = uint32_t(at + 1);
            m_hashes.push_back(hash);
            return true;
        }
        if (m_hashes[slot - 1] == hash && m_batch.files[slot - 1] == path) return false;
    }
}

void FolderWatch::MarkRescan() {
    Begin();
    m_batch.rescan = true;
}

void FolderWatch::ReadEvents() {
    if (m_fd < 0) return;
    alignas(inotify_event) char buffer[16 * 1024];
    size_t events = 0; // read, for the stand-in queue limit
    bool lost = false;
    for (;;) {
        const ssize_t got = ::read(m_fd, buffer, sizeof buffer);
        if (got <= 0) {
            if (got < 0 && errno == EINTR) continue;
            return; // EAGAIN: nothing more for now
        }
        for (ssize_t at = 0; at < got;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            at += ssize_t(sizeof(inotify_event) + event->len);
            const bool pastLimit = m_queueLimit && ++events > m_queueLimit;
            if (lost && pastLimit) continue; // dropped, as the system drops what follows a loss
            if ((event->mask & IN_Q_OVERFLOW) || pastLimit) {
                // Nothing names what changed meanwhile, nor the folders
                // made, whose files would never be heard of.
                MarkRescan();
                m_batch.overflowed = lost = true;
                WatchEveryFolder();
                continue;
            }
            const auto folder = m_folders.find(event->wd);
            if (event->mask & IN_IGNORED) {
                if (folder != m_folders.end()) m_folders.erase(folder);
                continue;
            }
            if (folder == m_folders.end()) continue;
            if (event->mask & (IN_DELETE_SELF | IN_MOVE_SELF)) {
                // The folder itself went: its parent reports the name, but
                // the project folder has no watched parent.
                MarkRescan();
                continue;
            }
            if (event->len == 0) continue;
            std::string path = folder->second + "/" + event->name;
            if (event->mask & IN_ISDIR) {
                MarkRescan();
                if (event->mask & (IN_CREATE | IN_MOVED_TO)) AddTree(path, true);
                else if (event->mask & IN_MOVED_FROM) DropTree(path);
                if (event->mask & (IN_MOVED_FROM | IN_DELETE)) m_batch.foldersGone.push_back(std::move(path));
                continue;
            }
            Note(std::move(path));
        }
    }
}

bool FolderWatch::Poll(Batch* batch) {
    ReadEvents();
    if (!m_pending) {
        WakeAtNextChange();
        return false;
    }
    const double now = m_clock ? m_clock() : 0.0;
    if (now - m_firstEvent < kLatency) {
        // Gathering: the loop's own wait runs out when the batch is due, and
        // further changes join it unwoken.
        m_wake.Disarm();
        return false;
    }
    if (batch) *batch = std::move(m_batch);
    m_batch = Batch();
    m_slots = {};
    m_hashes = {};
    m_pending = false;
    WakeAtNextChange();
    return true;
}

} // namespace PL
