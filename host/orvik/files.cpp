/*
 * Serves the host's external files through a table of upper-cased fileref names mapped to paths,
 * and through open files kept as heap HostFile records. The handle given out is the record's first
 * member. Assign and Remove refuse any path that KeptAs names as one of the job's own files.
 * Writes reach WriteFile through the handle, which finds its owning Files to report failures
 * through the callback. Open adds each handle to m_open, Close and Flush accept only handles in
 * that set, and the destructor closes whatever is still open.
 */
#include "host/orvik/files.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <sys/stat.h>

namespace orvik::host {
namespace {

// Filerefs and device names are fixed 8-byte fields padded with blanks.
constexpr size_t kRefWidth = 8;
constexpr int32_t kMaxPath = 4096;

// base must stay the first member, because the handle passed out is &base and the code casts it
// straight back to HostFile.
struct HostFile {
    OrvikHostFile base;
    std::FILE* stream;
    Files* owner;
    std::string path;
};

// Trailing blanks are dropped and letters upper-cased, so "log     " becomes "LOG"; an all-blank
// field becomes empty.
std::string RefName(const char fileref[8])
{
    std::string name(fileref, kRefWidth);
    while (!name.empty() && name.back() == ' ')
        name.pop_back();
    for (char& c : name)
        c = static_cast<char>(c >= 'a' && c <= 'z' ? c - ('a' - 'A') : c);
    return name;
}

int32_t WriteFile(OrvikHostFile* self, const char* text, int64_t length)
{
    auto* file = reinterpret_cast<HostFile*>(self);
    // A non-positive length writes nothing and succeeds, even when text is null.
    if (length <= 0)
        return ORVIK_RC_OK;
    if (!text)
        return ORVIK_RC_INVALID;
    // errno is cleared so that a short write leaves 0 when the stream sets nothing; WriteFailed
    // then reports EIO.
    errno = 0;
    const size_t written = std::fwrite(text, 1, static_cast<size_t>(length), file->stream);
    if (written == static_cast<size_t>(length))
        return ORVIK_RC_OK;
    file->owner->WriteFailed(file->path, errno);
    return ORVIK_RC_FILE_ERROR;
}

int32_t CodeOfErrno(int error) { return error == ENOENT ? ORVIK_RC_NOT_FOUND : ORVIK_RC_FILE_ERROR; }

} // namespace

bool SameFile(const std::string& a, const std::string& b)
{
    struct stat first {};
    struct stat second {};
    const bool firstExists = ::stat(a.c_str(), &first) == 0;
    const bool secondExists = ::stat(b.c_str(), &second) == 0;
    if (firstExists && secondExists)
        return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
    // If exactly one path exists, they cannot be the same file. If neither exists, the normalized
    // absolute paths are compared, so "out/../a.csv" and "a.csv" from the same folder match.
    if (firstExists != secondExists)
        return false;
    std::error_code error;
    const std::filesystem::path x = std::filesystem::weakly_canonical(std::filesystem::absolute(a, error), error);
    const std::filesystem::path y = std::filesystem::weakly_canonical(std::filesystem::absolute(b, error), error);
    return !error && x == y;
}

bool RegularOrMissing(const std::string& path)
{
    struct stat info {};
    // A path that stat cannot reach counts as missing.
    return ::stat(path.c_str(), &info) != 0 || S_ISREG(info.st_mode);
}

bool DumpCouldWrite(const std::string& path, const std::string& dumpFolder)
{
    const std::filesystem::path file(path);
    // A file without a folder part is compared against ".", so "WORK.csv" matches when the dump
    // folder is the current folder.
    return !path.empty() && !dumpFolder.empty() && file.extension() == ".csv" &&
           SameFile(file.parent_path().empty() ? "." : file.parent_path().string(), dumpFolder);
}

void Files::Keep(const std::string& what, const std::string& path)
{
    if (path.empty())
        m_kept.erase(what);
    else
        m_kept[what] = path;
}

std::string Files::KeptAs(const std::string& path) const
{
    // Devices, pipes and folders are never reported as kept, and neither is an empty path.
    if (path.empty() || !RegularOrMissing(path))
        return std::string();
    for (const auto& [what, kept] : m_kept) {
        if (SameFile(path, kept))
            return what;
    }
    return DumpCouldWrite(path, m_dumpFolder) ? "a data set file of --dump-work" : std::string();
}

Files::~Files()
{
    for (OrvikHostFile* file : m_open) {
        auto* f = reinterpret_cast<HostFile*>(file);
        std::fclose(f->stream);
        delete f;
    }
}

void Files::WriteFailed(const std::string& path, int error)
{
    if (m_onWriteFailure)
        m_onWriteFailure("the file " + path + " could not be written: " + std::strerror(error != 0 ? error : EIO));
}

int32_t Files::Assign(char fileref[8], const char device[8], const char* path, int32_t length,
                      bool warnNew)
{
    // Only the blank-padded device name "DISK" is accepted.
    if (!fileref || !device || std::memcmp(device, "DISK    ", kRefWidth) != 0)
        return ORVIK_RC_INVALID;
    // Paths containing a zero byte are rejected, because the path is later handed on as a C
    // string.
    if (!path || length <= 0 || length > kMaxPath || std::memchr(path, '\0', static_cast<size_t>(length)))
        return ORVIK_RC_INVALID;
    const std::string target(path, static_cast<size_t>(length));
    if (!KeptAs(target).empty())
        return ORVIK_RC_FILE_KEPT;
    std::string name = RefName(fileref);
    // A blank fileref gets "#LN" plus a five-digit counter, such as "#LN00001". The name is
    // written back into the caller's field padded with blanks, and the counter wraps modulo
    // 100000.
    if (name.empty()) {
        char chosen[16];
        std::snprintf(chosen, sizeof chosen, "#LN%05d", m_nextName++ % 100000);
        name = chosen;
        std::memset(fileref, ' ', kRefWidth);
        std::memcpy(fileref, name.data(), name.size());
    }
    // Assigning an existing name replaces its path. The assignment is recorded before the
    // existence check, so it stands even when ORVIK_RC_NEW_FILE is returned.
    m_filerefs[name] = target;
    struct stat info {};
    if (warnNew && ::stat(target.c_str(), &info) != 0)
        return ORVIK_RC_NEW_FILE;
    return ORVIK_RC_OK;
}

std::string Files::PathOf(const char fileref[8]) const
{
    if (!fileref)
        return std::string();
    const auto found = m_filerefs.find(RefName(fileref));
    return found == m_filerefs.end() ? std::string() : found->second;
}

int32_t Files::Open(const char fileref[8], int32_t mode, OrvikHostFile** file)
{
    if (!file)
        return ORVIK_RC_INVALID;
    *file = nullptr;
    const std::string path = PathOf(fileref);
    if (path.empty())
        return ORVIK_RC_INVALID;
    const char* how = nullptr;
    switch (mode) {
    case ORVIK_FILE_INPUT: how = "rb"; break;
    case ORVIK_FILE_OUTPUT: how = "wb"; break;
    case ORVIK_FILE_APPEND: how = "ab"; break;
    default: return ORVIK_RC_INVALID;
    }
    // Output mode truncates the file. When fopen fails, ENOENT maps to ORVIK_RC_NOT_FOUND and any
    // other errno to ORVIK_RC_FILE_ERROR.
    std::FILE* stream = std::fopen(path.c_str(), how);
    if (!stream)
        return CodeOfErrno(errno);
    // The record holds WriteFile as the handle's write function and stays owned by this Files
    // until Close or destruction.
    auto* opened = new HostFile{{&WriteFile}, stream, this, path};
    m_open.insert(&opened->base);
    *file = &opened->base;
    return ORVIK_RC_OK;
}

int32_t Files::Exists(const char fileref[8]) const
{
    const std::string path = PathOf(fileref);
    if (path.empty())
        return ORVIK_RC_INVALID;
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0)
        return ORVIK_RC_OK;
    return CodeOfErrno(errno);
}

int32_t Files::Deassign(const char fileref[8])
{
    if (!fileref)
        return ORVIK_RC_INVALID;
    return m_filerefs.erase(RefName(fileref)) != 0 ? ORVIK_RC_OK : ORVIK_RC_NOT_FOUND;
}

int32_t Files::Close(OrvikHostFile* file)
{
    // Erasing from the set first means a repeated Close of the same handle returns
    // ORVIK_RC_INVALID instead of closing it twice. A failing fclose is reported, but the record
    // is freed either way.
    if (m_open.erase(file) == 0)
        return ORVIK_RC_INVALID;
    auto* f = reinterpret_cast<HostFile*>(file);
    errno = 0;
    const int failed = std::fclose(f->stream);
    if (failed)
        WriteFailed(f->path, errno);
    delete f;
    return failed ? ORVIK_RC_FILE_ERROR : ORVIK_RC_OK;
}

int32_t Files::Flush(OrvikHostFile* file)
{
    if (m_open.count(file) == 0)
        return ORVIK_RC_INVALID;
    auto* f = reinterpret_cast<HostFile*>(file);
    errno = 0;
    if (std::fflush(f->stream) == 0)
        return ORVIK_RC_OK;
    WriteFailed(f->path, errno);
    return ORVIK_RC_FILE_ERROR;
}

int32_t Files::Remove(const char* path, int32_t length)
{
    if (!path || length <= 0 || length > kMaxPath)
        return ORVIK_RC_INVALID;
    const std::string target(path, static_cast<size_t>(length));
    if (target.find('\0') != std::string::npos)
        return ORVIK_RC_INVALID;
    // The protection check runs on the exact path given, before anything is removed.
    if (!KeptAs(target).empty())
        return ORVIK_RC_FILE_KEPT;
    return std::remove(target.c_str()) == 0 ? ORVIK_RC_OK : CodeOfErrno(errno);
}

} // namespace orvik::host
