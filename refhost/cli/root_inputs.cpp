#include "refhost/cli/root_inputs.h"

#include <cstdint>
#include <vector>

#include "platform/file.h"
#include "platform/gbk.h"
#include "plugin/avg_price_params.h"
#include "plugin/plugin_core.h"
#include "refhost/data/host_files.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <sys/stat.h>

#include <cstdlib>
#endif

namespace qm::refhost {
namespace {

using Shape = RootInput::Shape;
using Relation = InputHit::Relation;

constexpr char kQuoteFolder[] = "quotes";
constexpr char kHistoryFolder[] = "ANALYSE\\Data\\HisBoard";
constexpr char kSectorList[] = "sectors.csv";

// Matched in this order: the folders first, so that a file in the sector
// history's folder of the root in use is said to lie there.
constexpr RootInput kRootInputs[] = {
    {kQuoteFolder, "the quote folder", Shape::kTree},
    {kHistoryFolder, "the sector history's folder", Shape::kFilesInUse},
    {kSectorList, "the sector list", Shape::kFile},
    {"calendar.csv", "the calendar", Shape::kFile},
    {"units.csv", "the units table", Shape::kFile},
    {kHistoryFile, "the sector history", Shape::kFile},
    {kAvgPriceParamsFile, "the average-price parameters", Shape::kFile},
};
const RootInput& kQuotes = kRootInputs[0];

using Identity = ItemIdentity;

#if defined(_WIN32)

// The size of the file `path`, without opening it (a quote folder can hold
// thousands, and only one of the same size can be the same file).
bool SizeOf(const std::string& path, std::uint64_t& size) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data) == 0) return false;
  size = (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
  return true;
}

// The full path that the system makes of `path` before it opens anything:
// relative to the current folder, with "." and ".." taken by their text.
std::string LocatedPath(const std::string& path, bool) {
  const DWORD needed = GetFullPathNameA(path.c_str(), 0, nullptr, nullptr);
  if (needed == 0) return path;
  std::string full(needed, '\0');
  const DWORD length = GetFullPathNameA(path.c_str(), needed, full.data(), nullptr);
  if (length == 0 || length >= needed) return path;
  full.resize(length);
  return full;
}

#else

bool SizeOf(const std::string& path, std::uint64_t& size) {
  struct stat st;
  if (::stat(NativePath(path).c_str(), &st) != 0) return false;
  size = static_cast<std::uint64_t>(st.st_size);
  return true;
}

// The path of the folder `path` with every link and "." or ".." resolved;
// empty when there is none.
std::string RealPath(const std::string& path) {
  char* real = ::realpath(NativePath(path).c_str(), nullptr);
  if (real == nullptr) return std::string();
  std::string resolved = real;
  std::free(real);
  return resolved;
}

// The absolute path of what `path` reaches, as the system walks it: each
// folder on the way that exists is resolved (links followed, ".." from
// where the link leads); below the first one that does not, the names are
// taken by their text, for a command makes those folders plainly before it
// writes there. A file's own entry is never followed (a write replaces the
// entry, not what a link there names); a folder's is.
std::string LocatedPath(const std::string& path, bool folder) {
  const std::string native = NativePath(path);
  std::vector<std::string> parts;
  for (std::size_t start = 0; start < native.size();) {
    std::size_t end = native.find('/', start);
    if (end == std::string::npos) end = native.size();
    if (end > start) parts.push_back(native.substr(start, end - start));
    start = end + 1;
  }
  std::string base = !native.empty() && native[0] == '/' ? std::string("/") : RealPath(".");
  if (base.empty()) return path;
  std::vector<std::string> missing;  // the names below `base`, none of them there yet
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const std::string& part = parts[i];
    if (part == ".") continue;
    if (!missing.empty()) {
      if (part == "..")
        missing.pop_back();
      else
        missing.push_back(part);
      continue;
    }
    if (part == "..") {  // `base` is resolved: the folder above it is its parent
      std::string up, name;
      SplitPath(base, up, name);
      base = up;
      continue;
    }
    const std::string next = JoinPath(base, part);
    std::string real;
    const bool ownEntry = !folder && i + 1 == parts.size();
    if (!ownEntry && IsDirectory(next) && !(real = RealPath(next)).empty())
      base = real;
    else
      missing.push_back(part);
  }
  for (const std::string& name : missing) base = JoinPath(base, name);
  return base;
}

#endif

// Calls `visit(at, below)` for `path` and then every folder above it,
// nearest first, `below` holding the names from `at` down to `path`, until
// `visit` returns true; returns whether one did.
template <typename Visit>
bool WalkUp(const std::string& path, Visit visit) {
  std::string at = path;
  std::vector<std::string> below;
  for (int depth = 0; depth < 4096; ++depth) {
    if (visit(at, below)) return true;
    std::string up, name;
    SplitPath(at, up, name);
    if (name.empty() || up == at) break;
    below.insert(below.begin(), name);
    at = up;
  }
  return false;
}

// The names of `relative` between its backslashes.
std::vector<std::string> PartsOf(const char* relative) {
  std::vector<std::string> parts(1);
  for (const char* c = relative; *c != '\0'; ++c) {
    if (*c == '\\')
      parts.emplace_back();
    else
      parts.back().push_back(*c);
  }
  return parts;
}

// Whether the entry `name` is the one named `input` where names ignore case
// and lose trailing dots and spaces, as on Windows. (No GBK trail byte is a
// dot or a space.)
bool SameName(std::string name, const std::string& input) {
  while (!name.empty() && (name.back() == '.' || name.back() == ' ')) name.pop_back();
  return gbk::CompareNoCase(name, input) == 0;
}

// What the names `below`, from a root down to an output, reach among that
// root's inputs; `inUse` for the root the command runs on (whose history
// folder counts whole). `allowed` as for FindInputOfRootAbove.
InputHit Match(const std::vector<std::string>& below, bool folder, bool inUse,
               const char* allowed) {
  InputHit hit;
  if (below.empty()) {
    if (inUse && folder) hit.relation = Relation::kIs;  // the root itself
    return hit;
  }
  for (const RootInput& input : kRootInputs) {
    if (allowed != nullptr && std::string(allowed) == input.relative) continue;
    if (input.shape == Shape::kFilesInUse && !inUse) continue;
    const std::vector<std::string> parts = PartsOf(input.relative);
    if (below.size() < parts.size()) continue;
    bool under = true;
    for (std::size_t i = 0; i < parts.size() && under; ++i) under = SameName(below[i], parts[i]);
    if (!under) continue;
    const std::size_t deeper = below.size() - parts.size();
    if (deeper == 0)
      hit.relation = Relation::kIs;
    else if (input.shape == Shape::kTree ||
             (input.shape == Shape::kFilesInUse && deeper == 1 && !folder))
      hit.relation = Relation::kLiesIn;
    else
      continue;
    hit.input = &input;
    return hit;
  }
  return hit;
}

// Whether the folder `folder` holds, at any depth, the folder `inner`.
bool Holds(const Identity& folder, const std::string& inner) {
  if (!IsDirectory(inner)) return false;
  return WalkUp(LocatedPath(inner, true), [&](const std::string& at,
                                              const std::vector<std::string>& below) {
    Identity id;
    return !below.empty() && IdentityOf(at, id) && id == folder;
  });
}

// Whether a folder that holds sectors.csv, a quote folder or a sector
// history's folder, so that a load may be pointed at it.
bool LooksLikeRoot(const std::string& folder) {
  return IsFile(JoinPath(folder, kSectorList)) || IsDirectory(JoinPath(folder, kQuoteFolder)) ||
         IsDirectory(JoinPath(folder, kHistoryFolder));
}

}  // namespace

InputHit FindInputOfRoot(const std::string& out, bool folder, const std::string& root) {
  InputHit hit;
  Identity rootId;
  if (!IdentityOf(root, rootId)) return hit;
  // The root's input folders that exist, which a link or a bind elsewhere may reach.
  struct Known {
    const RootInput* input;
    Identity id;
  };
  std::vector<Known> folders;
  for (const RootInput& input : kRootInputs) {
    Identity id;
    if (input.shape != Shape::kFile && IdentityOf(JoinPath(root, input.relative), id))
      folders.push_back({&input, id});
  }
  // The place by its names: the nearest folder above it that is the root or
  // one of those folders tells what the names below it reach.
  const std::string located = LocatedPath(out, folder);
  WalkUp(located, [&](const std::string& at, const std::vector<std::string>& below) {
    Identity id;
    if (!IdentityOf(at, id)) return false;
    if (id == rootId) {
      hit = Match(below, folder, true, nullptr);
      return true;  // nothing above the root is one of its inputs
    }
    for (const Known& known : folders) {
      if (!(known.id == id)) continue;
      std::vector<std::string> fromRoot = PartsOf(known.input->relative);
      fromRoot.insert(fromRoot.end(), below.begin(), below.end());
      hit = Match(fromRoot, folder, true, nullptr);
      if (hit.relation != Relation::kNone) return true;
    }
    return false;
  });
  hit.root = root;
  if (hit.relation != Relation::kNone) return hit;

  Identity outId;
  if (!IdentityOf(located, outId)) return hit;
  if (folder) {
    // A folder above the root, or above its quote folder where that is a link elsewhere.
    if (Holds(outId, root)) {
      hit.relation = Relation::kHolds;
      return hit;
    }
    if (Holds(outId, JoinPath(root, kQuotes.relative))) {
      hit.relation = Relation::kHolds;
      hit.input = &kQuotes;
    }
    return hit;
  }
  // The same file by another name (a hard link, or a link to it).
  std::uint64_t size = 0;
  if (!SizeOf(located, size)) return hit;
  const auto same = [&](const std::string& path) {
    std::uint64_t other = 0;
    Identity id;
    return SizeOf(path, other) && other == size && IdentityOf(path, id) && id == outId;
  };
  for (const RootInput& input : kRootInputs) {
    if (input.shape == Shape::kFile && same(JoinPath(root, input.relative))) {
      hit.relation = Relation::kIs;
      hit.input = &input;
      return hit;
    }
  }
  const std::string quotes = JoinPath(root, kQuotes.relative);
  std::vector<std::string> names;
  if (!ListFiles(quotes, names)) return hit;
  for (const std::string& name : names) {
    if (same(JoinPath(quotes, name))) {
      hit.relation = Relation::kIs;
      hit.input = &kQuotes;
      hit.quoteFile = name;
      return hit;
    }
  }
  return hit;
}

InputHit FindInputOfRootAbove(const std::string& out, bool folder, const char* allowed) {
  InputHit hit;
  const std::string located = LocatedPath(out, folder);
  WalkUp(located, [&](const std::string& at, const std::vector<std::string>& below) {
    if (below.empty() || !LooksLikeRoot(at)) return false;
    InputHit found = Match(below, folder, false, allowed);
    if (found.relation == Relation::kNone) return false;
    hit = found;
    hit.root = at;
    return true;
  });
  return hit;
}

}  // namespace qm::refhost
