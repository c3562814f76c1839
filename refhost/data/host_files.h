// Folders on disk as the reference host uses them: the data root's files
// listed, folders made, a finished folder moved into place.
//
// Paths are host paths (GBK). They are joined with this platform's
// separator; natively, backslashes written by the plug-in ("ANALYSE\Data\...")
// become '/' in the file functions (platform/file.h NativePath).
#ifndef QUILLMARK_REFHOST_DATA_HOST_FILES_H_
#define QUILLMARK_REFHOST_DATA_HOST_FILES_H_

#include <string>
#include <vector>

namespace qm::refhost {

#if defined(_WIN32)
constexpr char kPathSeparator = '\\';
#else
constexpr char kPathSeparator = '/';
#endif

// `folder` and `name` joined by one separator (none added when `folder` is
// empty or already ends in a separator).
std::string JoinPath(const std::string& folder, const std::string& name);

// `folder` ending in a separator.
std::string WithTrailingSeparator(const std::string& folder);

// True when `path` names an existing folder.
bool IsDirectory(const std::string& path);

// True when `path` names an existing file (not a folder).
bool IsFile(const std::string& path);

// The names of the plain files directly inside `folder`, in ascending byte
// order. False when the folder cannot be listed.
bool ListFiles(const std::string& folder, std::vector<std::string>& names);

// Makes `path` and every missing parent folder; true when it exists afterwards.
bool MakeDirectories(const std::string& path);

// Writes `bytes` to the new or truncated file `path`; false on any failure.
bool WriteWholeFile(const std::string& path, const std::string& bytes);

// Renames the folder or file `from` to `to`, which must not exist; false on failure.
bool RenamePath(const std::string& from, const std::string& to);

// Deletes `path` and, for a folder, everything in it; true when it is gone.
bool RemoveTree(const std::string& path);

}  // namespace qm::refhost

#endif  // QUILLMARK_REFHOST_DATA_HOST_FILES_H_
