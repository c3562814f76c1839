// A fresh, empty folder for one test, removed with everything in it when the
// object goes out of scope.
#ifndef QUILLMARK_TESTING_TEMP_DIR_H_
#define QUILLMARK_TESTING_TEMP_DIR_H_

#include <string>

namespace qm::testing {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  // The folder in the host's form, ending in a separator ("C:\...\" on
  // Windows, "/tmp/.../" natively), ready to have names appended.
  const std::string& root() const { return root_; }
  // root() + `relative`, with `relative` in host form ("a\\b.dat").
  std::string Path(const std::string& relative) const;

  // Writes `bytes` to root() + `relative`, creating folders on the way.
  void WriteFile(const std::string& relative, const std::string& bytes) const;
  // The bytes of root() + `relative`; `exists` tells whether it was there.
  std::string ReadFile(const std::string& relative, bool* exists = nullptr) const;
  bool Exists(const std::string& relative) const;
  // Creates folder root() + `relative` and its parents.
  void MakeDir(const std::string& relative) const;

 private:
  std::string root_;
};

}  // namespace qm::testing

#endif  // QUILLMARK_TESTING_TEMP_DIR_H_
