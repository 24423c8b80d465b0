#include "platform/os/FolderWatch.h"

#include <dirent.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <system_error>
#include <utility>

#include "engine/core/FileSystem_Base.h"
#include "engine/core/Log.h"

namespace PL {

namespace {
// Writes are reported when the file is closed, so nothing is read half-written.
constexpr uint32_t kMask = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_CLOSE_WRITE | IN_DELETE_SELF |
                           IN_MOVE_SELF | IN_ONLYDIR | IN_DONT_FOLLOW;

// What is watched of the things on the ways to held files. A link or a
// file: written, its link count changed (removed, or replaced by a rename
// over it), moved or removed; IN_DONT_FOLLOW, so a link's own watch is the
// link's. A folder: only moved or removed, so what else happens in it
// (another program's files in /tmp) wakes nothing. A folder in which the
// next part is missing: also what comes into it.
constexpr uint32_t kThingMask = IN_ATTRIB | IN_CLOSE_WRITE | IN_DELETE_SELF | IN_MOVE_SELF | IN_DONT_FOLLOW;
constexpr uint32_t kFolderMask = IN_DELETE_SELF | IN_MOVE_SELF | IN_DONT_FOLLOW | IN_ONLYDIR;
constexpr uint32_t kMissingMask = kFolderMask | IN_CREATE | IN_MOVED_TO;
// As the kernel's own limit, past which it gives up on a path: a loop, or a
// chain too long to follow.
constexpr int kMaxLinks = 40;
// The most events of the ways kept unread, as the system's usual queue
// length: the main thread reads none while an export runs.
constexpr size_t kMostFollowEventsKept = 16384;

bool IsBelow(const std::string& path, const std::string& folder) {
    return path == folder || PathIsBelow(path, folder);
}

// The parts of the path pushed onto the parts still to go, the first of
// them last, so that they are taken before those.
void PushParts(const std::string& path, std::vector<std::string>& rest) {
    size_t end = path.size();
    while (end > 0) {
        const size_t slash = path.rfind('/', end - 1);
        const size_t start = slash == std::string::npos ? 0 : slash + 1;
        if (end > start) rest.push_back(path.substr(start, end - start));
        if (slash == std::string::npos) break;
        end = slash;
    }
}
} // namespace

FolderWatch::FolderWatch(Clock clock) : m_clock(std::move(clock)) {}

FolderWatch::~FolderWatch() { Stop(); }

void FolderWatch::Stop() {
    m_wake.Disarm(); // before the descriptors it polls go
    m_wakes = false;
    StopFollowThread(); // before the instance it reads goes
    if (m_fd >= 0) ::close(m_fd); // drops every watch with it
    if (m_followFd >= 0) ::close(m_followFd);
    m_fd = m_followFd = -1;
    m_folders.clear();
    m_folder.clear();
    m_realFolder.clear();
    m_held.clear();
    m_followed.clear();
    m_followNames.clear();
    m_followEvents = {};
    m_followEventCount = 0;
    m_followLost = false;
    m_retrace.clear();
    m_warnedFollowLimit = false;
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
    m_followFd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (m_followFd < 0 || !StartFollowThread()) {
        PL_LOG("Warning: files of %s reached through links are not followed: %s", folder.c_str(),
               std::strerror(errno));
        StopFollowThread();
        if (m_followFd >= 0) ::close(m_followFd);
        m_followFd = -1;
    }
    if (char* real = ::realpath(folder.c_str(), nullptr)) {
        m_realFolder = real;
        std::free(real);
    }
    WakeAtNextChange();
    return true;
}

void FolderWatch::WakeAtNextChange() {
    if (m_fd < 0 || (m_wakes && m_wake.IsArmed())) return;
    std::vector<pollfd> descriptors{{m_fd, POLLIN, 0}};
    if (m_followKept >= 0) descriptors.push_back({m_followKept, POLLIN, 0});
    m_wakes = m_wake.Arm(std::move(descriptors), -1);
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
    ReadFolderEvents();
    ReadFollowEvents();
}

void FolderWatch::ReadQueue(const std::function<void(const inotify_event&)>& take) {
    if (m_fd < 0) return;
    alignas(inotify_event) char buffer[16 * 1024];
    QueueRead read;
    for (;;) {
        const ssize_t got = ::read(m_fd, buffer, sizeof buffer);
        if (got <= 0) {
            if (got < 0 && errno == EINTR) continue;
            return; // EAGAIN: nothing more for now
        }
        TakeEvents(buffer, size_t(got), true, read, take);
    }
}

void FolderWatch::TakeEvents(const char* data, size_t size, bool ofFolders, QueueRead& read,
                             const std::function<void(const inotify_event&)>& take) {
    for (size_t at = 0; at < size;) {
        const auto* event = reinterpret_cast<const inotify_event*>(data + at);
        at += sizeof(inotify_event) + event->len;
        const bool pastLimit = m_queueLimit && ++read.events > m_queueLimit;
        if (read.lost && pastLimit) continue; // dropped, as the system drops what follows a loss
        if ((event->mask & IN_Q_OVERFLOW) || pastLimit) {
            // Nothing names what changed meanwhile: the batch says so, and
            // whoever takes it looks again at everything.
            MarkRescan();
            m_batch.overflowed = true;
            if (!read.lost && ofFolders) WatchEveryFolder(); // the folders made meanwhile
            read.lost = true;
            continue;
        }
        take(*event);
    }
}

void FolderWatch::ReadFolderEvents() {
    ReadQueue([this](const inotify_event& event) {
        const auto folder = m_folders.find(event.wd);
        if (event.mask & IN_IGNORED) {
            if (folder != m_folders.end()) m_folders.erase(folder);
            return;
        }
        if (folder == m_folders.end()) return;
        if (event.mask & (IN_DELETE_SELF | IN_MOVE_SELF)) {
            // The folder itself went: its parent reports the name, but
            // the project folder has no watched parent.
            MarkRescan();
            return;
        }
        if (event.len == 0) return;
        std::string path = folder->second + "/" + event.name;
        if (event.mask & IN_ISDIR) {
            MarkRescan();
            if (event.mask & (IN_CREATE | IN_MOVED_TO)) AddTree(path, true);
            else if (event.mask & IN_MOVED_FROM) DropTree(path);
            if (event.mask & (IN_MOVED_FROM | IN_DELETE)) m_batch.foldersGone.push_back(std::move(path));
            return;
        }
        Note(std::move(path));
    });
}

void FolderWatch::ReadFollowEvents() {
    std::vector<char> events;
    {
        // What came since the thread's last read too, so that a look just
        // after a change hears it.
        std::lock_guard<std::mutex> lock(m_followLock);
        if (m_followFd >= 0) KeepPendingFollowEvents();
        events.swap(m_followEvents);
        m_followEventCount = 0;
        m_followLost = false;
        uint64_t count = 0;
        if (m_followKept >= 0 && ::read(m_followKept, &count, sizeof count) < 0) {
            // Nothing kept since the last read.
        }
    }
    // Events lost here are looked at as the folder's own are: the ways are
    // traced again as the batch is handed out.
    QueueRead read;
    TakeEvents(events.data(), events.size(), false, read, [this](const inotify_event& event) {
        const auto followed = m_followed.find(event.wd);
        if (followed == m_followed.end()) return;
        // An event of the thing itself (len 0: written, moved, removed, its
        // watch gone) concerns every way through it; one in a folder, only
        // the way missing that name there.
        for (const auto& [name, file] : followed->second.heldByName) {
            if (event.len != 0 && name != event.name) continue;
            Note(file);
            m_retrace.push_back(file);
        }
        if (event.mask & IN_IGNORED) {
            m_followed.erase(followed);
            std::lock_guard<std::mutex> lock(m_followLock);
            m_followNames.erase(event.wd);
        }
    });
    if (!m_retrace.empty()) TraceAgain(false);
}

bool FolderWatch::StartFollowThread() {
    m_followStop = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    m_followKept = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (m_followStop < 0 || m_followKept < 0) return false;
    try {
        m_followThread = std::thread([this] { KeepFollowEvents(); });
    } catch (const std::system_error& error) {
        errno = error.code().value();
        return false;
    }
    return true;
}

void FolderWatch::StopFollowThread() {
    if (m_followThread.joinable()) {
        const uint64_t one = 1;
        if (::write(m_followStop, &one, sizeof one) < 0) {
            // Already signalled (the counter is full): its wait ends anyway.
        }
        m_followThread.join();
    }
    for (int* fd : {&m_followStop, &m_followKept}) {
        if (*fd >= 0) ::close(*fd);
        *fd = -1;
    }
}

void FolderWatch::KeepFollowEvents() {
    pollfd waits[2] = {{m_followFd, POLLIN, 0}, {m_followStop, POLLIN, 0}};
    for (;;) {
        if (::poll(waits, 2, -1) < 0) {
            // Interrupted, or short of memory a moment.
            if (errno != EINTR) std::this_thread::sleep_for(std::chrono::milliseconds(10));
            continue;
        }
        if (waits[1].revents) return;
        std::lock_guard<std::mutex> lock(m_followLock);
        if (!KeepPendingFollowEvents()) continue;
        const uint64_t one = 1;
        if (::write(m_followKept, &one, sizeof one) < 0) {
            // The counter is full: the main thread has yet to read anyway.
        }
    }
}

bool FolderWatch::KeepPendingFollowEvents() {
    alignas(inotify_event) char buffer[16 * 1024];
    const size_t before = m_followEventCount;
    for (;;) {
        const ssize_t got = ::read(m_followFd, buffer, sizeof buffer);
        if (got <= 0) {
            if (got < 0 && errno == EINTR) continue;
            break; // EAGAIN: nothing more for now
        }
        for (ssize_t at = 0; at < got;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            const size_t size = sizeof(inotify_event) + event->len;
            at += ssize_t(size);
            if (!(event->mask & IN_Q_OVERFLOW)) {
                // Another program's file coming into a folder where a way's
                // next part is missing, or an event of a watch since dropped:
                // nothing held.
                const auto names = m_followNames.find(event->wd);
                if (names == m_followNames.end() || (event->len != 0 && !names->second.count(event->name)))
                    continue;
            }
            if (m_followLost) continue; // dropped until read, as the system drops them
            const char* bytes = reinterpret_cast<const char*>(event);
            if (m_followEventCount >= kMostFollowEventsKept) {
                // Past it the system would have said so in its place.
                static const inotify_event lost{-1, IN_Q_OVERFLOW, 0, 0};
                m_followEvents.insert(m_followEvents.end(), reinterpret_cast<const char*>(&lost),
                                      reinterpret_cast<const char*>(&lost) + sizeof lost);
                m_followLost = true;
            } else {
                m_followEvents.insert(m_followEvents.end(), bytes, bytes + size);
            }
            ++m_followEventCount;
        }
    }
    return m_followEventCount != before;
}

std::vector<FolderWatch::WayStep> FolderWatch::TraceWay(const std::string& file) const {
    std::vector<WayStep> steps;
    if (m_realFolder.empty() || file.size() <= m_folder.size() || !IsBelow(file, m_folder)) return steps;
    std::vector<std::string> rest;
    PushParts(file.substr(m_folder.size() + 1), rest);
    // Taken part by part as the system takes the path, from the folder as
    // it reaches it: each link met sends the way to its target. Until the
    // first link, the folder's own watch hears all there is.
    std::string at = m_realFolder;
    bool linked = false;
    int links = 0;
    while (!rest.empty()) {
        const std::string name = std::move(rest.back());
        rest.pop_back();
        if (name == ".") continue;
        if (name == "..") {
            const size_t slash = at.rfind('/');
            at = slash == 0 || slash == std::string::npos ? "/" : at.substr(0, slash);
            if (linked && at != "/") steps.push_back({at, "", kFolderMask});
            continue;
        }
        const std::string path = at == "/" ? "/" + name : at + "/" + name;
        struct stat info {};
        if (::lstat(path.c_str(), &info) != 0) {
            // Not there: looked for in its folder, to be heard as it comes.
            if (linked) steps.push_back({at, name, kMissingMask});
            break;
        }
        if (S_ISLNK(info.st_mode)) {
            linked = true;
            steps.push_back({path, "", kThingMask});
            // A loop, or a chain too long: the links met are watched, so
            // the one changed to end it is heard.
            if (++links > kMaxLinks) break;
            char target[PATH_MAX];
            const ssize_t length = ::readlink(path.c_str(), target, sizeof target);
            if (length <= 0 || size_t(length) >= sizeof target) break;
            if (target[0] == '/') at.assign(1, '/');
            PushParts(std::string(target, size_t(length)), rest);
            continue;
        }
        if (!rest.empty() && S_ISDIR(info.st_mode)) {
            at = path;
            if (linked) steps.push_back({path, "", kFolderMask});
            continue;
        }
        // The way's end: the file, or what stands where a folder was to be.
        if (linked) steps.push_back({path, "", S_ISDIR(info.st_mode) ? kFolderMask : kThingMask});
        break;
    }
    return steps;
}

void FolderWatch::FollowHeldFiles(const std::vector<std::string>& files) {
    if (m_followFd < 0) return;
    std::lock_guard<std::mutex> lock(m_followLock);
    std::map<std::string, std::vector<WayStep>> held;
    for (const std::string& file : files) held.emplace(file, std::vector<WayStep>());
    bool changed = false;
    for (auto& [file, way] : m_held) {
        const auto kept = held.find(file);
        if (kept != held.end()) kept->second = std::move(way);
        else changed = changed || !way.empty();
    }
    // Only the files new to the list are traced: the others' ways are
    // traced again as their events come.
    for (const std::string& file : files)
        if (!m_held.count(file)) {
            std::vector<WayStep>& way = held[file];
            way = TraceWay(file);
            changed = changed || !way.empty();
        }
    m_held = std::move(held);
    if (changed) WatchTheWays();
}

void FolderWatch::RetraceBelow(const std::string& path) {
    if (m_held.count(path)) m_retrace.push_back(path);
    const std::string folder = path + "/";
    for (auto it = m_held.lower_bound(folder); it != m_held.end() && it->first.compare(0, folder.size(), folder) == 0;
         ++it)
        m_retrace.push_back(it->first);
}

void FolderWatch::TraceAgain(bool every) {
    std::vector<std::string> files;
    if (every) {
        for (const auto& entry : m_held) files.push_back(entry.first);
    } else {
        files.swap(m_retrace);
        std::sort(files.begin(), files.end());
        files.erase(std::unique(files.begin(), files.end()), files.end());
    }
    m_retrace.clear();
    if (m_followFd < 0 || files.empty()) return;
    std::lock_guard<std::mutex> lock(m_followLock);
    // The watches are placed anew whatever the trace finds: a file replaced
    // by a rename lies on the same way, but is another file to watch. Then
    // traced once more: what came or went between a trace and its watch is
    // heard of that way.
    for (int round = 0; round < 3; ++round) {
        bool changed = false;
        for (const std::string& file : files) {
            const auto held = m_held.find(file);
            if (held == m_held.end()) continue;
            std::vector<WayStep> way = TraceWay(file);
            if (way == held->second) continue;
            held->second = std::move(way);
            // What it leads to may have changed with its way.
            Note(file);
            changed = true;
        }
        if (round > 0 && !changed) break;
        WatchTheWays();
    }
}

void FolderWatch::WatchTheWays() {
    std::map<std::string, uint32_t> masks;
    for (const auto& [file, way] : m_held)
        for (const WayStep& step : way) masks[step.path] |= step.mask;
    // A watch takes the mask given last for it: a thing reached by two
    // paths (a hard link) is given both paths' masks.
    std::map<std::string, int> watchOf;
    std::map<int, uint32_t> given;
    std::map<int, Followed> followed;
    for (const auto& [path, mask] : masks) {
        int wd = ::inotify_add_watch(m_followFd, path.c_str(), mask);
        if (const auto other = given.find(wd); wd >= 0 && other != given.end())
            wd = ::inotify_add_watch(m_followFd, path.c_str(), other->second | mask);
        if (wd < 0) {
            // Gone meanwhile, its trace's events to come; or past the limit.
            if (errno == ENOSPC && !m_warnedFollowLimit)
                PL_LOG("Warning: too many files to follow through links in %s; changes to some of them are not "
                       "seen (raise fs.inotify.max_user_watches)",
                       m_folder.c_str());
            m_warnedFollowLimit = m_warnedFollowLimit || errno == ENOSPC;
            continue;
        }
        watchOf[path] = wd;
        given[wd] |= mask;
        followed[wd];
    }
    for (const auto& [file, way] : m_held)
        for (const WayStep& step : way)
            if (const auto watch = watchOf.find(step.path); watch != watchOf.end())
                followed[watch->second].heldByName.emplace_back(step.name, file);
    for (const auto& [wd, unused] : m_followed)
        if (!followed.count(wd)) ::inotify_rm_watch(m_followFd, wd);
    m_followed = std::move(followed);
    // The thread's filter: the names heard of in each folder.
    m_followNames.clear();
    for (const auto& [wd, watch] : m_followed) {
        std::set<std::string>& names = m_followNames[wd];
        for (const auto& [name, file] : watch.heldByName)
            if (!name.empty()) names.insert(name);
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
    // A link made, removed or pointed elsewhere in the folder, or a folder
    // on a way moved: the ways through what the batch names are traced
    // again (every way after lost events), and a file whose way changed
    // joins the batch.
    if (m_batch.overflowed) {
        TraceAgain(true);
    } else if (!m_held.empty()) {
        for (const std::string& path : m_batch.files) RetraceBelow(path);
        for (const std::string& path : m_batch.foldersGone) RetraceBelow(path);
        TraceAgain(false);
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
