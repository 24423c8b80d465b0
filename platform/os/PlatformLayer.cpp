#include "platform/os/PlatformLayer.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/core/GenericStorage.h"
#include "engine/core/Log.h"
#include "engine/core/RegularFile.h"

namespace PL {

float PlatformLayer::GetBackingScale() {
    int32_t w = 0, h = 0, dw = 0, dh = 0;
    GetWindowSize(&w, &h);
    GetDrawableSize(&dw, &dh);
    return w > 0 && dw > 0 ? float(dw) / float(w) : 1.0f;
}

std::vector<PlatformEvent> PlatformLayer::PumpEvents() {
    std::vector<PlatformEvent> events;
    PumpSystemEvents(events);
    RunMainQueue();
    return events;
}

void PlatformLayer::RunMainQueue() {
    std::vector<std::function<void()>> work;
    {
        std::lock_guard<std::mutex> lock(m_queueLock);
        work.swap(m_mainQueue);
    }
    for (auto& item : work)
        if (item) item();
}

void PlatformLayer::PostToMainQueue(std::function<void()> work) {
    {
        std::lock_guard<std::mutex> lock(m_queueLock);
        m_mainQueue.push_back(std::move(work));
    }
    Wake();
}

bool PlatformLayer::HasMainQueueWork() {
    std::lock_guard<std::mutex> lock(m_queueLock);
    return !m_mainQueue.empty();
}

bool IsOpenableWebAddress(const char* address) {
    if (!address) return false;
    const size_t n = std::strlen(address);
    size_t scheme = 0;
    if (n > 7 && strncasecmp(address, "http://", 7) == 0) scheme = 7;
    else if (n > 8 && strncasecmp(address, "https://", 8) == 0) scheme = 8;
    if (scheme == 0) return false;
    for (size_t i = 0; i < n; ++i) {
        const unsigned char c = static_cast<unsigned char>(address[i]);
        if (c <= 0x20 || c == 0x7F) return false;
    }
    return true;
}

bool PlatformLayer::OpenWebPage(const char* address) {
    // The address comes from game data: it is one argument, never a command.
    if (!IsOpenableWebAddress(address)) {
        PL_LOG("Refused to open a web page: not an http or https address");
        return false;
    }
    return Spawn({"xdg-open", address});
}

// ---- folders ----------------------------------------------------------------

std::string HomeFolder() {
    const char* home = std::getenv("HOME");
    if (home && *home) return home;
    if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) return pw->pw_dir;
    return {};
}

bool MakeFolders(const std::string& path, std::string* error) {
    if (path.empty()) {
        if (error) *error = "empty path";
        return false;
    }
    std::string partial;
    size_t at = 0;
    while (at <= path.size()) {
        size_t slash = path.find('/', at);
        if (slash == std::string::npos) slash = path.size();
        partial = path.substr(0, slash);
        at = slash + 1;
        if (partial.empty()) continue;
        if (::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) {
            if (error) *error = std::strerror(errno);
            return false;
        }
    }
    struct stat st;
    if (::stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        if (error) *error = "not a folder";
        return false;
    }
    return true;
}

namespace {
std::string XdgFolder(const char* variable, const char* fallback) {
    const char* value = std::getenv(variable);
    std::string base;
    // Relative values are invalid by the XDG rules and are ignored.
    if (value && value[0] == '/') base = value;
    else {
        const std::string home = HomeFolder();
        if (home.empty()) return {};
        base = home + "/" + fallback;
    }
    if (base.back() != '/') base += '/';
    return base + "plotloom/";
}
} // namespace

std::string ConfigFolder() { return XdgFolder("XDG_CONFIG_HOME", ".config"); }
std::string DataFolder() { return XdgFolder("XDG_DATA_HOME", ".local/share"); }

std::string ExecutableFolder() {
    char buffer[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0) return "./";
    std::string path(buffer, size_t(n));
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string("./") : path.substr(0, slash + 1);
}

// ---- settings ---------------------------------------------------------------

namespace {
std::string Escape(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // Blanks at either end would be trimmed away by the reader.
        const bool edge = i == 0 || i + 1 == text.size();
        if (c == '\\') out += "\\\\";
        else if (c == '\n') out += "\\n";
        else if (c == '\r') out += "\\r";
        else if (edge && c == ' ') out += "\\s";
        else if (edge && c == '\t') out += "\\t";
        else out += c;
    }
    return out;
}
bool Unescape(const std::string& text, std::string& out) {
    out.clear();
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            out += text[i];
            continue;
        }
        if (++i >= text.size()) return false;
        switch (text[i]) {
        case '\\': out += '\\'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 's': out += ' '; break;
        case 't': out += '\t'; break;
        default: return false;
        }
    }
    return true;
}
std::string Trim(const std::string& s) {
    size_t a = 0, b = s.size();
    while (a < b && (s[a] == ' ' || s[a] == '\t')) ++a;
    while (b > a && (s[b - 1] == ' ' || s[b - 1] == '\t' || s[b - 1] == '\r')) --b;
    return s.substr(a, b - a);
}
} // namespace

bool SettingsFile::Parse(const std::string& text, std::vector<int>* damagedLines) {
    std::map<std::string, std::string> values;
    std::vector<Line> lines;
    bool whole = true;
    size_t at = 0;
    for (int number = 1; at < text.size(); ++number) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        Line line{text.substr(at, end - at), {}, {}};
        at = end + 1;
        const std::string trimmed = Trim(line.text);
        const size_t eq = trimmed.find('=');
        const std::string key = eq == std::string::npos ? std::string() : Trim(trimmed.substr(0, eq));
        std::string value;
        if (trimmed.empty() || trimmed[0] == '#') {
            // a comment or a blank line, kept as it is
        } else if (key.empty() || trimmed.find('\0') != std::string::npos ||
                   !Unescape(Trim(trimmed.substr(eq + 1)), value)) {
            // One bad line costs only itself: the author's other settings
            // stay, and so does the line, for the author to mend.
            whole = false;
            if (damagedLines) damagedLines->push_back(number);
        } else {
            values[key] = value;
            line.key = key;
            line.value = value;
        }
        lines.push_back(std::move(line));
    }
    m_values = std::move(values);
    m_lines = std::move(lines);
    return whole;
}

void SettingsFile::Load(const std::string& path) {
    m_path = path;
    m_values.clear();
    m_lines.clear();
    m_refused = false;
    m_unwritten.clear();
    m_read = FileRead();
    m_settled = true;
    bool alike = true, taken = true;
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0 && (!S_ISREG(st.st_mode) || static_cast<uint64_t>(st.st_size) > kMaxFileSize)) {
        m_read.state = S_ISREG(st.st_mode) ? WholeFile::kTooLarge : WholeFile::kRefused;
    } else {
        // Read only up to the limit, even if the file grew since, and only a
        // regular file, even if one of another kind took its place since.
        // One that reads whole (every line key = value or a comment, the
        // last one ended) is taken at once, however lately written: the
        // start does not wait on it. But a writer paused after a whole line
        // leaves a file that reads whole too: only its times tell, so it
        // counts as its own, to be written over, only once quiet.
        const SettledRead read = ReadSettledFile(
            path.c_str(), kMaxFileSize,
            [](const std::vector<uint8_t>& bytes, bool quiet) { return quiet || ReadsWhole(bytes); }, reader, clock);
        m_read = read.last;
        taken = read.settled;
        m_settled = read.settled && (m_read.state != WholeFile::kRead ||
                                     (m_read.looked && QuietSince(m_read.st, WallClockNow(clock))));
        alike = read.alike;
    }
    switch (m_read.state) {
    case WholeFile::kMissing: return; // the defaults
    case WholeFile::kTooLarge:
    case WholeFile::kRefused:
    case WholeFile::kFailed:
        m_refused = true;
        m_unwritten = m_read.state == WholeFile::kTooLarge ? "is larger than 1 MiB"
                      : m_read.state == WholeFile::kRefused ? "is not a regular file"
                                                            : "could not be read";
        PL_LOG("Warning: the settings file %s %s; it is not read, the defaults are used, and it is not written over",
               path.c_str(), m_unwritten.c_str());
        return;
    case WholeFile::kChanged:
        m_unwritten = "changed each time it was read (another program may be writing it)";
        PL_LOG("Warning: the settings file %s %s; the defaults are used, and this run does not write it", path.c_str(),
               m_unwritten.c_str());
        return;
    case WholeFile::kRead: break;
    }
    const std::string text(m_read.bytes.begin(), m_read.bytes.end());
    std::vector<int> damaged;
    Parse(text, &damaged);
    for (const int number : damaged)
        PL_LOG("Warning: line %d of the settings file %s is damaged and was skipped", number, path.c_str());
    if (!m_settled) {
        m_unwritten = alike ? "was written in the last " + std::to_string(kQuietSeconds) +
                                  " seconds (another program may still be writing it)"
                            : "changed while it was read (another program may be writing it)";
        // One written lately that read whole at once is no sign of a writer:
        // only a save needs it quiet, and a save refused says so.
        if (!taken || !alike)
            PL_LOG("Warning: the settings file %s %s; this run uses what it read, and does not write the file "
                   "until nothing has written it for %d seconds",
                   path.c_str(), m_unwritten.c_str(), kQuietSeconds);
    }
}

bool SettingsFile::ReadsWhole(const std::vector<uint8_t>& bytes) {
    // A writer paused mid-line leaves a last line without its end.
    if (bytes.empty() || bytes.back() != '\n') return false;
    SettingsFile parsed;
    return parsed.Parse(std::string(bytes.begin(), bytes.end()));
}

std::string SettingsFile::Format() const {
    // The line that gives each key its value is the last one of that key.
    std::map<std::string, size_t> last;
    for (size_t i = 0; i < m_lines.size(); ++i)
        if (!m_lines[i].key.empty()) last[m_lines[i].key] = i;
    std::string out;
    for (size_t i = 0; i < m_lines.size(); ++i) {
        const Line& line = m_lines[i];
        const auto value = line.key.empty() ? m_values.end() : m_values.find(line.key);
        if (value != m_values.end() && last[line.key] == i && value->second != line.value)
            out += line.key + " = " + Escape(value->second) + "\n";
        else
            out += line.text + "\n";
    }
    for (const auto& [key, value] : m_values)
        if (!last.count(key)) out += key + " = " + Escape(value) + "\n";
    return out;
}

bool SettingsFile::StillAsRead(FileRead* now) {
    FileRead found = ReadFileOnce(m_path.c_str(), kMaxFileSize, reader);
    const bool same = m_read.state == WholeFile::kMissing ? found.state == WholeFile::kMissing : found == m_read;
    if (!same) {
        // Written over, the other program's lines would be lost.
        m_read.state = WholeFile::kChanged;
        m_unwritten = "was changed by another program since the editor read it";
        PL_LOG("Warning: the settings file %s %s; this run does not write it", m_path.c_str(), m_unwritten.c_str());
    }
    if (now) *now = std::move(found);
    return same;
}

bool SettingsFile::MayWrite() {
    if (m_refused || m_read.state == WholeFile::kChanged) return false;
    FileRead now;
    if (!StillAsRead(&now)) return false;
    // Found as it was read, and quiet by now: what was read was all of it.
    if (!m_settled && now.looked && QuietSince(now.st, WallClockNow(clock))) m_settled = true;
    return m_settled;
}

bool SettingsFile::Save(std::string* why) {
    if (m_path.empty()) return false;
    const auto tell = [&](const std::string& what) {
        if (why) *why = "The settings file " + m_path + " " + what + ".";
        return false;
    };
    if (!MayWrite()) return tell(m_unwritten + ": it is left as it is");
    // Keys of the online services live here: owner-only, replaced whole.
    const std::string text = Format();
    // Written, it would be refused whole at the next start.
    if (text.size() > kMaxFileSize) return tell("would be larger than 1 MiB with this setting: it is left as it is");
    // Looked at again once the new text is on the disk, just before it
    // takes the file's place: a change that came while it was written is
    // kept as well. Only one that comes during the rename itself is lost.
    ReplacingFile file;
    bool written = file.Open(m_path.c_str(), PrivateModeFor(m_path.c_str())) && file.Write(text.data(), text.size());
    written = written ? file.Commit([this] { return StillAsRead(nullptr); }) : (file.Discard(), false);
    if (!written && m_read.state == WholeFile::kChanged) return tell(m_unwritten + ": it is left as it is");
    if (!written) {
        const std::string failure = GenericStorage::WriteFailure(m_path.c_str());
        return tell("could not be written" + (failure.empty() ? std::string() : ": " + failure));
    }
    // What a later save must find there: another program's bytes are
    // never these, whatever its times.
    m_read.state = WholeFile::kRead;
    m_read.bytes.assign(text.begin(), text.end());
    m_read.looked = ::stat(m_path.c_str(), &m_read.st) == 0;
    m_settled = true;
    return true;
}

bool SettingsFile::SetAndSave(const std::string& key, const std::string& value, std::string* why) {
    Set(key, value);
    std::string unsaved;
    if (Save(&unsaved)) return true;
    PL_LOG("The setting %s holds for this run only: %s", key.c_str(), unsaved.c_str());
    if (why) *why = unsaved;
    return false;
}

std::string SettingsFile::Get(const std::string& key) const {
    auto it = m_values.find(key);
    return it == m_values.end() ? std::string() : it->second;
}

void SettingsFile::Set(const std::string& key, const std::string& value) {
    // Keys cannot hold the separator or line breaks, nor read back as a
    // blank key or a comment: the next read would skip them as damaged.
    const std::string trimmed = Trim(key);
    if (trimmed.empty() || trimmed[0] == '#' || key.find_first_of(std::string_view("=\n\r\0", 4)) != std::string::npos)
        return;
    // Nor can a value hold a zero byte, which makes its line read as damaged.
    if (value.find('\0') != std::string::npos) return;
    m_values[trimmed] = value;
}

} // namespace PL
