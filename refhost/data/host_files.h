// Folders on disk as the reference host uses them: the data root's files
// listed, folders made, a finished folder moved into place.
//
// Paths are host paths (GBK). They are joined with this platform's
// separator; natively, backslashes written by the plug-in ("ANALYSE\Data\...")
// become '/' in the file functions (platform/file.h NativePath).
#ifndef QUILLMARK_REFHOST_DATA_HOST_FILES_H_
#define QUILLMARK_REFHOST_DATA_HOST_FILES_H_

#include <string>
#include <string_view>
#include <vector>

namespace qm::refhost {

class Console;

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

// True when anything stands at `path`: a file, a folder, a link (dangling
// too), a pipe or a device, including items the system does not show as
// files (`path` holds no wildcard).
bool Exists(const std::string& path);

// What stands at a path, links followed. Only a regular file is read as
// input: opening a FIFO for reading waits for a writer, a device may never
// end (/dev/zero) or change state when opened, a socket cannot be opened.
enum class ItemKind {
  kMissing,      // nothing, or a link that leads to nothing
  kRegularFile,  // a regular file, or a link to one
  kFolder,
  kFifo,         // a named pipe
  kDevice,       // a character or block device
  kSocket,
  kOther,        // a special file the system does not say more about
};

// The kind of the item at `path`, following links, found without opening
// it natively (stat) and, under Windows, from its attributes and, for an
// item without attributes (wine shows FIFOs, devices and sockets so), the
// type of a handle opened without access, which never waits.
ItemKind KindOfItem(const std::string& path);

// What stands there, in a message's words: "a file", "a folder", "a FIFO",
// "a device", "a socket", "a special file" (for kMissing: "nothing").
const char* ItemKindName(ItemKind kind);

// For a kind that is not kRegularFile nor kMissing, the words a message
// gives after the path: "not a regular file (a FIFO)", "not a regular file
// (a device)", "not a regular file (a folder)", ...
std::string NotRegularFileText(ItemKind kind);

// The names of the entries directly inside `folder` that are not folders
// (links followed), in ascending byte order: its files, and any FIFO,
// device or socket standing among them, which ReadWholeFile (text_file.h)
// then refuses with its kind, so that none is passed over unseen. A link
// that leads to nothing is left out. False when the folder cannot be
// listed. A name that GBK cannot hold (an emoji, say) cannot be opened by
// a host path and is left out; with `unheld`, such names are put there,
// each as ShownName writes it. With `folders`, the names of the folders
// inside it (not "." and "..", and only names GBK holds), in ascending byte
// order, are put there, so that a caller can refuse a folder standing where
// it expects a file.
bool ListFiles(const std::string& folder, std::vector<std::string>& names,
               std::vector<std::string>* unheld = nullptr,
               std::vector<std::string>* folders = nullptr);

// The UTF-8 file name `utf8` as GBK text for a message: each character GBK
// cannot hold as the \xHH of its UTF-8 bytes.
std::string ShownName(std::string_view utf8);

// In the three functions below, a failure puts the system's reason in
// `reason` when it is given (GBK, platform/file.h SystemErrorText).

// Makes `path` and every missing parent folder; true when it exists afterwards.
bool MakeDirectories(const std::string& path, std::string* reason = nullptr);

// Writes `bytes` to the new or truncated file `path`; false on any failure.
// Only for files in a folder the caller has just made (the sample's); every
// file the user names, or that replaces one, goes through ReplaceWholeFile.
bool WriteWholeFile(const std::string& path, const std::string& bytes,
                    std::string* reason = nullptr);

// Replaces the file `path` with `bytes` through a new temporary file beside
// it, in one rename once all bytes are on disk (platform/file.h
// ReplaceFileAtomically): on failure `path` is unchanged and no temporary
// file is left. False on any failure.
bool ReplaceWholeFile(const std::string& path, const std::string& bytes,
                      std::string* reason = nullptr);

// Why the file `path` (with `folder`: the folder `path`) could not be made,
// for a message, from what stands on its path now: a file where one of its
// folders should be ("F is a file, not a folder"); for a file, its folder
// missing ("the folder F does not exist"); otherwise `reason`, the system's
// reason of the failed call. Paths as `console` shows them (as given
// without one).
std::string WriteFailureReason(const std::string& path, const std::string& reason,
                               const Console* console, bool folder = false);

// Why `name` cannot be the name of a file in a folder, or "" when it can:
// it is empty, ".", "..", holds a separator ('/' or '\\'), a control byte or
// one of < > : " | ? *, ends in a dot or a space, names a device (CON, PRN,
// AUX, NUL, COM1 to COM9, LPT1 to LPT9, CONIN$, CONOUT$, CLOCK$, with any
// extension, in any case) or
// is longer than 255 bytes. The same rule on every platform, so that a data
// root gives the same files everywhere. `name` is GBK: a trail byte that
// looks like a backslash is none.
std::string FileNameProblem(const std::string& name);

// What tells one file or folder from every other on the machine: its
// volume (device) and its index (inode) there.
struct ItemIdentity {
  std::uint64_t volume = 0;
  std::uint64_t index = 0;
  bool operator==(const ItemIdentity& other) const { return volume == other.volume && index == other.index; }
};

// The identity of the file or folder that `path` reaches (links followed);
// false when nothing does. Under Windows it opens a handle without access,
// which never waits.
bool IdentityOf(const std::string& path, ItemIdentity& id);

// True when `a` and `b` both name an existing file or folder and it is the
// same one (links followed, on any path that leads to it).
bool SameItem(const std::string& a, const std::string& b);

// The folder that holds `path` ("." for a bare name) and the last part of
// `path`, the name of its entry there. Separators at the end are dropped.
void SplitPath(const std::string& path, std::string& folder, std::string& name);

// Renames the folder or file `from` to `to`, which must not exist; false on failure.
bool RenamePath(const std::string& from, const std::string& to);

// Deletes `path` and, for a folder, everything in it; true when it is gone.
bool RemoveTree(const std::string& path);

}  // namespace qm::refhost

#endif  // QUILLMARK_REFHOST_DATA_HOST_FILES_H_
