// The host's external files: filerefs (8-character names, blank-padded) assigned to paths on
// the device "DISK", and the open files behind the OrvikHostFile handles.
#ifndef ORVIK_HOST_ORVIK_FILES_H
#define ORVIK_HOST_ORVIK_FILES_H

#include "abi/host.h"

#include <functional>
#include <map>
#include <set>
#include <string>

namespace orvik::host {

// Whether two paths name the same file: the same device and inode when both exist, else the
// same path once made absolute and normal.
bool SameFile(const std::string& a, const std::string& b);
// Whether the path is a regular file or names nothing yet (a device, a pipe or a folder is neither).
bool RegularOrMissing(const std::string& path);
// Whether --dump-work could write over the file: a NAME.csv in the dump folder.
bool DumpCouldWrite(const std::string& path, const std::string& dumpFolder);

class Files {
public:
    Files() = default;
    ~Files();
    Files(const Files&) = delete;
    Files& operator=(const Files&) = delete;

    // Assigns a path to a fileref (a blank fileref receives a name the host chooses).
    // warnNew: ORVIK_RC_NEW_FILE when the path does not exist (the assignment stands).
    int32_t Assign(char fileref[8], const char device[8], const char* path, int32_t length,
                   bool warnNew);
    int32_t Open(const char fileref[8], int32_t mode, OrvikHostFile** file);
    int32_t Exists(const char fileref[8]) const;
    int32_t Deassign(const char fileref[8]);
    int32_t Close(OrvikHostFile* file);
    int32_t Flush(OrvikHostFile* file);
    int32_t Remove(const char* path, int32_t length);

    // The files of the job itself, which no module may write, truncate or remove: a path that is
    // one of them (SameFile) or that --dump-work may write (DumpCouldWrite) is neither assigned
    // nor removed (ORVIK_RC_FILE_KEPT). A device, a pipe or a folder is not held to this, as
    // for --log and --lst. Keep names a file by what it is to the job ("the log"); an empty
    // path forgets it.
    void Keep(const std::string& what, const std::string& path);
    void KeepDumpFolder(const std::string& folder) { m_dumpFolder = folder; }
    // What the path is to the job ("the job file", "a data set file of --dump-work", ...);
    // empty when it is none of its files.
    std::string KeptAs(const std::string& path) const;

    size_t OpenFiles() const { return m_open.size(); }

    // Called with the reason when a write, flush or close of a file fails.
    void OnWriteFailure(std::function<void(const std::string&)> report) { m_onWriteFailure = std::move(report); }
    void WriteFailed(const std::string& path, int error);
    // The path a fileref is assigned to; empty when it is not assigned.
    std::string PathOf(const char fileref[8]) const;

private:
    std::map<std::string, std::string> m_filerefs;
    std::map<std::string, std::string> m_kept; // what it is to the job -> path
    std::string m_dumpFolder;
    std::set<OrvikHostFile*> m_open;
    int m_nextName = 1;
    std::function<void(const std::string&)> m_onWriteFailure;
};

} // namespace orvik::host

#endif // ORVIK_HOST_ORVIK_FILES_H
