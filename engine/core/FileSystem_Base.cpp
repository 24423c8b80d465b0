/*
 * Gives one File interface to disk files and memory buffers, and locates files for the engine in a
 * search folder with the project folder as fallback. File_Disk wraps a C stream, while File_Memory
 * keeps a cursor and length over a buffer it may own or borrow. The file system lists folders
 * recursively into shared items, sorted in natural order, and opens files that the caller must
 * delete. Search and project folder are shared state, copied out under a lock before any disk
 * access. Get returns the installed file system if there is one, else a built-in instance set up
 * on first use.
 */
#include "engine/core/FileSystem_Base.h"

#include <atomic>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "engine/core/Log.h"
#include "engine/core/RegularFile.h"

// ---- File -------------------------------------------------------------------

uint64_t File::ReadAt(uint64_t offset, void* buffer, uint64_t length) {
    // The cursor is moved and not put back, so a following plain Read continues after this block.
    Seek(int64_t(offset), kFromStart);
    return Read(buffer, length);
}

uint64_t File::WriteAt(uint64_t offset, const void* data, uint64_t length) {
    // On an update stream, C requires a repositioning between a read and a following write; this
    // Seek provides it.
    Seek(int64_t(offset), kFromStart);
    return Write(data, length);
}

// ---- File_Disk --------------------------------------------------------------

File_Disk::File_Disk(std::string name, std::string path, int32_t mode, bool create)
    : m_name(std::move(name)), m_path(std::move(path)), m_mode(mode) {
    // Indexed by the mode, so the order must follow the mode numbers; the range check below has to
    // come before the lookup.
    static const char* const kModeText[] = {"rb", "wb", "r+b", "a+"};
    if (mode < kRead || mode > kAppend) {
        PL_LOG(" %s Invalid file open mode", "File_Disk");
        return;
    }
    m_file = PL::OpenRegularStream(m_path.c_str(), kModeText[mode]);
    // "w+b" would empty an existing file, so it is tried only when the error says that the file is
    // missing, not for example when access was denied.
    if (!m_file && mode == kUpdate && create && errno == ENOENT) m_file = PL::OpenRegularStream(m_path.c_str(), "w+b");
    if (!m_file) return;
    const long at = std::ftell(m_file);
    // The size is measured by going to the end; the position noted before is restored below, or
    // the first read would start at the end.
    if (std::fseek(m_file, 0, SEEK_END) == 0) {
        const long end = std::ftell(m_file);
        m_size = end > 0 ? uint64_t(end) : 0;
    }
    std::fseek(m_file, at < 0 ? 0 : at, SEEK_SET);
}

File_Disk::~File_Disk() {
    if (m_file) std::fclose(m_file);
}

// Returns null instead of a closed file, so callers need a single check. The caller owns the
// result.
File_Disk* File_Disk::Open(const std::string& path, int32_t mode, bool create) {
    auto* file = new File_Disk(path, path, mode, create);
    if (file->IsOpen()) return file;
    delete file;
    return nullptr;
}

uint64_t File_Disk::Read(void* buffer, uint64_t length) {
    if (length == 0) {
        PL_LOG("%s %s File is Empty!", "Read", m_name.c_str());
        return 0;
    }
    // Only these two modes may read here; append is refused although its stream would allow it.
    if (m_mode != kRead && m_mode != kUpdate) {
        PL_LOG("%s %s not opened in read mode", "Read", m_name.c_str());
        return 0;
    }
    if (!m_file || !buffer) return 0;
    const size_t got = std::fread(buffer, 1, size_t(length), m_file);
    // A short read alone is normal at the end of the file. Only a real error is logged, and
    // clearing it lets later calls try again.
    if (got < length && std::ferror(m_file)) {
        const int error = std::ferror(m_file);
        std::clearerr(m_file);
        PL_LOG("%s fread %s: fserror %d\n", "Read", m_name.c_str(), error);
    }
    return got;
}

uint64_t File_Disk::Write(const void* data, uint64_t length) {
    if (m_mode == kRead) {
        // Nothing was written, so nothing is reported as written.
        PL_LOG("%s %s not opened in write mode", "Write", m_name.c_str());
        return 0;
    }
    if (length == 0 || !m_file || !data) return 0;
    const auto* bytes = static_cast<const uint8_t*>(data);
    uint64_t done = 0;
    while (done < length) {
        // fwrite may take fewer bytes than asked, so the rest is offered again until it takes
        // none.
        const size_t n = std::fwrite(bytes + done, 1, size_t(length - done), m_file);
        if (n == 0) break;
        done += n;
    }
    // Overwriting inside the file (update mode) does not make it longer.
    const long at = std::ftell(m_file);
    // In a file of 100 bytes, writing 10 at offset 20 ends at 30 and leaves the size at 100;
    // writing 10 at 95 ends at 105 and raises it.
    if (at > 0 && uint64_t(at) > m_size) m_size = uint64_t(at);
    // All or nothing for the caller: a partial write returns 0, although some bytes may have
    // reached the stream.
    return done == length ? length : 0;
}

uint64_t File_Disk::Tell() const {
    if (!m_file) return 0;
    const long at = std::ftell(m_file);
    // ftell reports failure as -1, which would become a huge number when made unsigned.
    return at < 0 ? 0 : uint64_t(at);
}

uint32_t File_Disk::Seek(int64_t offset, int origin) {
    int whence;
    switch (origin) {
    case kFromCurrent: whence = SEEK_CUR; break;
    case kFromEnd: whence = SEEK_END; break;
    case kFromStart: whence = SEEK_SET; break;
    default: PL_LOG("%s bad origin for %s\n", "Seek", m_name.c_str()); return 0;
    }
    if (!m_file) return kSeekFailed;
    return std::fseek(m_file, long(offset), whence) == 0 ? 0 : kSeekFailed;
}

// ---- File_Memory ------------------------------------------------------------

File_Memory::File_Memory() : m_name("INVALID") {}
File_Memory::File_Memory(std::string name) : m_name(std::move(name)) {}
File_Memory::File_Memory(std::string name, std::string path) : m_name(std::move(name)), m_path(std::move(path)) {}

// Borrows a writable buffer that the caller keeps owning. The first write that does not fit moves
// the contents into a buffer of the file's own, and the caller's one is no longer updated.
File_Memory::File_Memory(std::string name, uint8_t* buffer, uint64_t size)
    : m_name(std::move(name)), m_maxSize(size), m_capacity(size), m_buffer(buffer), m_ownsBuffer(false) {}

// The whole buffer counts as content from the start, unlike with the writable constructor, which
// does not set the length.
File_Memory::File_Memory(std::string name, const uint8_t* buffer, uint64_t size)
    : m_name(std::move(name)), m_mode(0), m_length(size), m_capacity(size),
      // Never written through: every write path checks m_readOnly first.
      m_buffer(const_cast<uint8_t*>(buffer)), m_ownsBuffer(false), m_readOnly(true) {}

File_Memory::~File_Memory() {
    if (m_ownsBuffer) delete[] m_buffer;
}

bool File_Memory::Grow(uint64_t capacity, const char* operation) {
    // Exceeding the size of a borrowed buffer is logged but does not stop the growth. The limit is
    // reset to 0 below, so the message appears once per buffer.
    if (m_maxSize != 0) PL_LOG("%s exceeded maximum size %d", operation, int(m_maxSize));
    auto* grown = new (std::nothrow) uint8_t[capacity];
    // Nothing has been changed yet, so after a failed allocation the file keeps its old buffer and
    // contents.
    if (!grown) return false;
    if (m_buffer) std::memcpy(grown, m_buffer, size_t(std::min(m_capacity, capacity)));
    // Freed only after the copy, and only if owned; a borrowed buffer stays with its owner.
    if (m_ownsBuffer) delete[] m_buffer;
    // From here on the buffer is the file's own, whoever supplied the first.
    m_buffer = grown;
    m_capacity = capacity;
    m_ownsBuffer = true;
    m_maxSize = 0;
    return true;
}

uint64_t File_Memory::Read(void* buffer, uint64_t length) {
    if (m_mode != 0) PL_LOG("%s %s not opened in read mode", "Read", m_name.c_str());
    // Ruling out a cursor at or past the end also keeps the unsigned subtraction below from
    // wrapping around.
    if (!buffer || !m_buffer || m_cursor >= m_length) return 0;
    // With 10 bytes of content and the cursor at 7, a request for 5 returns 3.
    const uint64_t n = std::min(length, m_length - m_cursor);
    std::memcpy(buffer, m_buffer + m_cursor, size_t(n));
    m_cursor += n;
    return n;
}

uint64_t File_Memory::Write(const void* data, uint64_t length) {
    if (m_readOnly) {
        PL_LOG("%s %s not opened in write mode", "Write", m_name.c_str());
        return 0;
    }
    if (!data && length) return 0;
    // One extra byte is reserved for the closing zero, so 16 bytes do not fit into a capacity of
    // 16.
    const uint64_t need = m_cursor + length + 1;
    // Doubling keeps many small writes cheap: a first write of 10 bytes needs 11 and gets 1024,
    // and a need of 2000 gets 4000.
    if (need > m_capacity && !Grow(std::max<uint64_t>(2 * need, 1024), "Write")) return 0;
    if (length) std::memcpy(m_buffer + m_cursor, data, size_t(length));
    m_cursor += length;
    // Overwriting earlier bytes must not shorten the file, hence the maximum.
    m_length = std::max(m_length, m_cursor);
    // The zero lies just past the content and is not counted in the length, so text can be read as
    // a C string after a write.
    if (m_length < m_capacity) m_buffer[m_length] = 0;
    return length;
}

void File_Memory::SetLength(uint64_t length) {
    if (m_readOnly) {
        PL_LOG("%s %s not opened in write mode", "SetLength", m_name.c_str());
        return;
    }
    // Grows to exactly the given length, without the spare byte, so a Write at the new end has to
    // grow the buffer again.
    if (length > m_capacity && !Grow(length, "SetLength")) return;
    m_length = length;
    // Cutting the file pulls the cursor back, keeping the rule that it never lies past the end.
    m_cursor = std::min(m_cursor, m_length);
}

uint32_t File_Memory::Seek(int64_t offset, int origin) {
    int64_t target;
    switch (origin) {
    case kFromStart: target = offset; break;
    case kFromEnd: target = int64_t(m_length) + offset; break;
    case kFromCurrent: target = int64_t(m_cursor) + offset; break;
    default: PL_LOG("%s bad origin for %s\n", "Seek", m_name.c_str()); return 0;
    }
    if (target < 0) {
        m_cursor = 0;
        return kSeekFailed;
    }
    // A target outside the content is clamped and reported as failed: with length 10 and cursor 4,
    // moving by 9 stops at 10, and moving by -6 stops at 0.
    if (uint64_t(target) > m_length) {
        m_cursor = m_length;
        return kSeekFailed;
    }
    m_cursor = uint64_t(target);
    return 0;
}

void File_Memory::Clear(bool release) {
    if (m_readOnly) return;
    m_length = 0;
    m_cursor = 0;
    // Without release the buffer and its capacity stay for the next writes. With it, an owned
    // buffer is freed and a borrowed one just let go, and the next Write allocates a new one.
    if (release) {
        if (m_ownsBuffer) delete[] m_buffer;
        m_buffer = nullptr;
        m_capacity = 0;
        m_maxSize = 0;
        m_ownsBuffer = true;
    }
}

// ---- Names and natural order ------------------------------------------------

std::string GetExtension(const std::string& name) {
    const size_t dot = name.rfind('.');
    // A name without a dot, or with nothing after its last dot, is returned whole: "a.tar.gz"
    // gives "gz", but "README" gives "README".
    if (dot == std::string::npos || dot + 1 == name.size()) return name;
    return name.substr(dot + 1);
}

bool PathIsBelow(const std::string& path, const std::string& folder) {
    // The slash check keeps "/a/bc" from counting as below "/a/b". The folder is expected without
    // a trailing slash, and it is not below itself.
    return path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 && path[folder.size()] == '/';
}

// Works on the text alone without looking at the disk, and keeps separators as written. A final
// "." or ".." with no separator after it is copied unchanged.
std::string NormalisePath(const std::string& text) {
    auto isSep = [](char c) { return c == '/' || c == '\\'; };
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // A "./" segment is dropped; a name that ends in a dot ("v2./") keeps it.
        if (c == '.' && i + 1 < text.size() && isSep(text[i + 1]) && (i == 0 || isSep(text[i - 1]))) {
            // Skips the dot here and the separator through the loop's own step.
            ++i;
            continue;
        }
        if (c == '.' && i + 2 < text.size() && text[i + 1] == '.' && isSep(text[i + 2]) &&
            (i == 0 || isSep(text[i - 1]))) {
            const size_t n = out.size();
            // Needs a written segment to remove, and it must not be "..", or "../../x" would
            // collapse to "x". Where nothing can be removed, the "../" is kept.
            if (n >= 2 && isSep(out[n - 1]) && !(out[n - 2] == '.' && n >= 3 && out[n - 3] == '.')) {
                // Back up over the last written segment.
                size_t cut = n - 1;
                while (cut > 0 && !isSep(out[cut - 1])) --cut;
                // For "a/b/../c" the output is "a/b/" here, is cut back to "a/", and ends as
                // "a/c".
                out.resize(cut);
                i += 2;
                continue;
            }
            out.append(text, i, 3);
            i += 2;
            continue;
        }
        out += c;
    }
    return out;
}

// The length includes the leading zeros: "007" gives length 3 with 2 zeros, and "000" gives 3 and
// 3, so no significant digits remain. The closing zero of the string ends both loops.
DigitRun ScanDigitRun(const char* text) {
    DigitRun run;
    if (!text) return run;
    while (text[run.length] == '0') ++run.length;
    run.leadingZeros = run.length;
    while (text[run.length] >= '0' && text[run.length] <= '9') ++run.length;
    return run;
}

int CompareNatural(const std::string& a, const std::string& b) {
    auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
    auto upper = [](char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; };
    size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (isDigit(a[i]) && isDigit(b[j])) {
            const DigitRun ra = ScanDigitRun(a.c_str() + i), rb = ScanDigitRun(b.c_str() + j);
            const int sigA = ra.length - ra.leadingZeros, sigB = rb.length - rb.leadingZeros;
            // Without leading zeros, the longer number is the larger one, so "file2" sorts before
            // "file10". No number is converted, so long digit runs cannot overflow.
            if (sigA != sigB) return sigA < sigB ? -1 : 1;
            for (int k = 0; k < sigA; ++k) {
                const char da = a[i + ra.leadingZeros + k], db = b[j + rb.leadingZeros + k];
                if (da != db) return da < db ? -1 : 1;
            }
            // Equal values with different padding are still ordered: "file2" comes before
            // "file02".
            if (ra.leadingZeros != rb.leadingZeros) return ra.leadingZeros < rb.leadingZeros ? -1 : 1;
            i += ra.length;
            j += rb.length;
            continue;
        }
        // Case is ignored for ASCII letters only. Comparing as unsigned puts bytes above 127 after
        // ASCII, whatever the signedness of char.
        const unsigned char ca = upper(a[i]), cb = upper(b[j]);
        if (ca != cb) return ca < cb ? -1 : 1;
        ++i;
        ++j;
    }
    // When one name is the beginning of the other, the shorter one sorts first.
    if (i < a.size()) return 1;
    if (j < b.size()) return -1;
    return 0;
}

// ---- Folder items -----------------------------------------------------------

void FolderDescription::RequestPreview(const LoadThumbnail& load) {
    // Subfolders pass the request on to their own children, so the whole tree below is covered.
    for (const auto& child : children)
        if (child) child->RequestPreview(load);
}

void FolderDescription::SortChildren() {
    // Names that differ only in the case of letters compare as equal; the stable sort keeps them
    // in the order in which they were added.
    std::stable_sort(children.begin(), children.end(),
                     [](const auto& x, const auto& y) { return CompareNatural(x->name, y->name) < 0; });
}

namespace {
// Atomic because the last reference to an item may be dropped on a different thread than the one
// that sets the releaser.
std::atomic<FileDesc::ReleaseTexture> g_releaseTexture{nullptr};
}

void FileDesc::SetTextureReleaser(ReleaseTexture release) { g_releaseTexture = release; }

FileDesc::~FileDesc() {
    if (thumbnailTexture == kNoTexture) return;
    // Loaded once into a local, so the pointer tested is the pointer called even if it is replaced
    // meanwhile. Without a releaser the texture is not released here.
    if (ReleaseTexture release = g_releaseTexture.load()) release(thumbnailTexture);
}

void FileDesc::RequestPreview(const LoadThumbnail& load) {
    // The shared pointer passed on lets the loader keep the item alive, and it requires that the
    // item is itself held by one, as those made in ListDirectory are. The match is exact, so "PNG"
    // gets no preview.
    if (load && extension == "png")
        load(std::static_pointer_cast<FileDesc>(shared_from_this()), 128, 128);
}

// ---- FileSystem_Base --------------------------------------------------------

void FileSystem_Base::Init(const char* path, const char* subFolder) {
    std::string folder = path ? path : "";
    // The slashes added here matter because MakePath joins without one: "data" and "ui" become
    // "data/ui/". If both are empty, the folder stays empty and names resolve against the working
    // directory.
    if (!folder.empty() && folder.back() != '/') folder += '/';
    if (subFolder) folder += subFolder;
    if (!folder.empty() && folder.back() != '/') folder += '/';
    folder = NormalisePath(folder);
    std::lock_guard<std::mutex> lock(m_foldersLock);
    m_searchFolder = std::move(folder);
}

bool FileSystem_Base::Exists(const std::string& path) const { return ::access(path.c_str(), F_OK) == 0; }

std::string FileSystem_Base::MakePath(const std::string& folder, const std::string& name) const {
    return folder + name;
}

std::string FileSystem_Base::FileName(const std::string& path) const {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

void FileSystem_Base::ListDirectory(const std::string& path, FolderDescription& folder) {
    // The replaced items go once nothing else (a queued thumbnail, a drag) holds them.
    folder.children.clear();
    folder.path = path;
    folder.kind = DirectoryItem::kFolder;
    std::string base = path;
    if (base.empty() || base.back() != '/') base += '/';
    const std::string project = GetProjectFolder();
    // Files below the project folder get their path relative to it.
    const bool inProject =
        project.empty() || (base.compare(0, project.size(), project) == 0 && base.size() > project.size() &&
                            base[project.size()] == '/');
    if (DIR* dir = ::opendir(path.c_str())) {
        while (const dirent* entry = ::readdir(dir)) {
            const char* name = entry->d_name;
            // Skips hidden entries as well as "." and "..", which would otherwise make the
            // recursion endless.
            if (name[0] == '.') continue;
            const std::string full = base + name;
            struct stat st;
            // Links are listed as files and never followed; a vanished entry is skipped.
            if (::lstat(full.c_str(), &st) != 0) continue;
            // lstat describes the link itself, so a link to a folder is not a directory here and a
            // loop of links cannot trap the recursion.
            if (S_ISDIR(st.st_mode)) {
                auto sub = std::make_shared<FolderDescription>();
                sub->name = name;
                sub->kind = DirectoryItem::kFolder;
                folder.children.push_back(sub);
                // The recursive call sets the subfolder's path, with a trailing slash, and fills
                // and sorts its children.
                ListDirectory(full + "/", *sub);
            } else {
                auto file = std::make_shared<FileDesc>();
                file->name = name;
                file->extension = GetExtension(file->name);
                // A weak reference, since the folder already owns the file and a strong one back
                // would keep both alive for good.
                file->parent = folder.weak_from_this();
                file->kind = DirectoryItem::kFile;
                file->path = full;
                // With the project "/p/game", "/p/game/img/a.png" loses its first 8 characters and
                // becomes "img/a.png".
                file->relativePath = inProject ? full.substr(std::min(full.size(), project.size() + 1)) : full;
                folder.children.push_back(std::move(file));
            }
        }
        ::closedir(dir);
    }
    // readdir gives no useful order, so sorting waits until every entry is in.
    folder.SortChildren();
}

File* FileSystem_Base::OpenFile(const char* name) {
    if (!name || !*name) return nullptr;
    std::string search, project;
    {
        // Both folders are copied under one lock so that they belong together, and the lock is
        // gone before the slow disk access.
        std::lock_guard<std::mutex> lock(m_foldersLock);
        search = m_searchFolder;
        project = m_projectFolder;
    }
    // The search folder wins when both folders contain the name.
    if (File* f = File_Disk::Open(MakePath(search, name), File_Disk::kRead)) return f;
    if (project.empty()) return nullptr;
    return File_Disk::Open(MakePath(project + "/", name), File_Disk::kRead);
}

File* FileSystem_Base::CreateFile(const char* name) {
    if (!name || !*name) return nullptr;
    // Write mode empties a file that already exists. Only the search folder is used, with no
    // fallback to the project folder.
    return File_Disk::Open(MakePath(GetSearchFolder(), name), File_Disk::kWrite);
}

File* FileSystem_Base::OpenFileForUpdate(const char* name) {
    if (!name || !*name) return nullptr;
    // Update mode keeps the existing contents, unlike CreateFile.
    return File_Disk::Open(MakePath(GetSearchFolder(), name), File_Disk::kUpdate);
}

void FileSystem_Base::SetProjectFolder(const std::string& folder) {
    std::lock_guard<std::mutex> lock(m_foldersLock);
    // Stored as given. OpenFile and ListDirectory supply the slash after it themselves, so the
    // folder is expected without one at the end.
    m_projectFolder = folder;
}

std::string FileSystem_Base::GetSearchFolder() const {
    // Returns a copy made under the lock; a reference could be read while another thread assigns a
    // new folder.
    std::lock_guard<std::mutex> lock(m_foldersLock);
    return m_searchFolder;
}

std::string FileSystem_Base::GetProjectFolder() const {
    std::lock_guard<std::mutex> lock(m_foldersLock);
    return m_projectFolder;
}

namespace {
// Read without a lock, so Install belongs before other threads start to call Get.
FileSystem_Base* g_installed = nullptr;
} // namespace

FileSystem_Base& FileSystem_Base::Get() {
    if (g_installed) return *g_installed;
    static FileSystem_Base builtin;
    // A second static runs the setup exactly once, even if several threads make the first call
    // together.
    static const bool initialised = [] {
#ifdef PL_ASSETS_DIR
        builtin.Init(PL_ASSETS_DIR, nullptr);
#endif
        return true;
    }();
    (void)initialised;
    return builtin;
}

// Only the pointer is kept, so the object must outlive its use and is never deleted here. Passing
// null brings back the built-in one.
void FileSystem_Base::Install(FileSystem_Base* fileSystem) { g_installed = fileSystem; }
