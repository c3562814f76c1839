/*
 * Creates a uniquely named folder under the system's temporary folder, reads and writes files
 * below it, and deletes the tree on destruction. Relative names are appended to root_ by Path and
 * converted by FsPath before std::filesystem or a stream sees them.
 */
#include "testing/temp_dir.h"

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <system_error>

#include "platform/file.h"

namespace qm::testing {
namespace {

namespace fs = std::filesystem;

#if defined(_WIN32)
constexpr char kSeparator = '\\';
#else
constexpr char kSeparator = '/';
#endif

fs::path FsPath(const std::string& hostPath) { return fs::path(NativePath(hostPath)); }

}  // namespace

TempDir::TempDir() {
  static std::atomic<unsigned> counter{0};
  std::random_device random;
  const fs::path base = fs::temp_directory_path();
  for (;;) {
    const fs::path dir = base / ("qm-test-" + std::to_string(random()) + "-" +
                                 std::to_string(counter.fetch_add(1)));
    std::error_code error;
    // Returns false for a folder that already exists, so a taken name leads to another try and
    // never to sharing a folder.
    if (fs::create_directory(dir, error)) {
      root_ = dir.string();
      break;
    }
  }
  // Path joins by plain concatenation and relies on this separator.
  if (root_.back() != kSeparator) root_ += kSeparator;
}

TempDir::~TempDir() {
  std::error_code error;
  // Restores the owner's rights on the root in case a test withdrew them. The error_code overloads
  // keep a failed removal from throwing out of the destructor.
  fs::permissions(FsPath(root_), fs::perms::owner_all, fs::perm_options::add, error);
  fs::remove_all(FsPath(root_), error);
}

std::string TempDir::Path(const std::string& relative) const { return root_ + relative; }

void TempDir::WriteFile(const std::string& relative, const std::string& bytes) const {
  const fs::path path = FsPath(Path(relative));
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string TempDir::ReadFile(const std::string& relative, bool* exists) const {
  std::ifstream in(FsPath(Path(relative)), std::ios::binary);
  // Taken before reading, when the state still tells only whether the file opened.
  if (exists != nullptr) *exists = static_cast<bool>(in);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool TempDir::Exists(const std::string& relative) const {
  std::error_code error;
  return fs::exists(FsPath(Path(relative)), error);
}

void TempDir::MakeDir(const std::string& relative) const {
  fs::create_directories(FsPath(Path(relative)));
}

}  // namespace qm::testing
