// The inputs of a data root, and where a path that a command is about to
// write stands among them.
//
// A load of a root reads its sectors.csv, and its units.csv and
// calendar.csv when they are there, and every file of its quotes/ folder
// whose name ends in .csv (a stock's file, a long table and a supplement
// alike); the plug-in started on the root reads
// ANALYSE\Data\HisBoard\HisBoard.dat and PJGJParams.dat. Whatever a
// command writes at one of those places replaces that input, or becomes one
// at the next load where there was none. So anything in quotes/ counts,
// whatever its name (a rename away from being read), and, for the root a
// command runs on, every file directly in the sector history's folder, where
// the plug-in keeps its own.
//
// Places are compared as file systems compare them, not as text. A name
// matches an input's in any case of its letters and with trailing dots and
// spaces dropped, as Windows reads it: a root made natively may be copied
// there. Folders and files compare by identity (device and inode natively,
// volume serial and file index on Windows), so that a link, a second name of
// a file or a path through ".." is taken for what it reaches. A ".." after a
// folder that does not exist yet is resolved by its text, as the system
// resolves it once a command has made that folder. Nothing here writes.
#ifndef QUILLMARK_REFHOST_CLI_ROOT_INPUTS_H_
#define QUILLMARK_REFHOST_CLI_ROOT_INPUTS_H_

#include <string>

namespace qm::refhost {

// One input of a data root.
struct RootInput {
  enum class Shape {
    kFile,          // the file itself
    kTree,          // a folder: everything under it, at any depth
    kFilesInUse,    // a folder: the files directly in it, in the root a command runs on
  };
  const char* relative;  // under the root, '\\' between folders
  const char* what;      // how a message names it ("the sector list")
  Shape shape;
};

// Where a path that a command would write stands among a root's inputs.
struct InputHit {
  enum class Relation {
    kNone,    // among none of them
    kIs,      // it is `input` (or, without one, the root itself)
    kLiesIn,  // it lies in the folder `input`
    kHolds,   // a folder that holds `input` (or, without one, the root)
  };
  Relation relation = Relation::kNone;
  const RootInput* input = nullptr;
  std::string root;  // the data root whose input it is
  // With kIs of the quote folder: the name of its file that the output is
  // by another path, when it is one.
  std::string quoteFile;
};

// Where `out`, a file that a command is about to write (with `folder`, a
// folder it makes and fills), stands among the inputs of the data root
// `root`, the root the command runs on: the place itself by its names, then
// `out` as a file that already exists, by identity, against every input
// file (quote files included); a folder also when it holds the root or its
// quote folder. kNone when `root` does not exist (the load then fails before
// anything is written).
InputHit FindInputOfRoot(const std::string& out, bool folder, const std::string& root);

// The same for every data root above `out`: each folder on its way up that
// holds sectors.csv, a quotes folder or the sector history's folder, nearest
// first, by the names below it (the history folder's two files, not the
// folder itself). The input whose relative path is `allowed` (hisboard
// build's HisBoard.dat) is no hit; null allows none.
InputHit FindInputOfRootAbove(const std::string& out, bool folder, const char* allowed = nullptr);

}  // namespace qm::refhost

#endif  // QUILLMARK_REFHOST_CLI_ROOT_INPUTS_H_
