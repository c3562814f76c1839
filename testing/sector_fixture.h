// SectorFixture: a plug-in object initialised against a FakeHost whose data
// root holds a sector history file, for tests of the sector computations.
//
// The members of sector kSectorCode (number 1) are those of `members`; the
// test adds the members' stocks and series to `host` and computes through
// a FakeCalcContext. Buffers of the context are laid out as the bars'
// floats preset to kUnwritten followed by kGuardCount guard floats, so that
// a test sees what a computation wrote and that it wrote nothing past the
// bars.
#ifndef QUILLMARK_TESTING_SECTOR_FIXTURE_H_
#define QUILLMARK_TESTING_SECTOR_FIXTURE_H_

#include <cstdint>
#include <string>
#include <vector>

#include "testing/history_test_files.h"
#include "plugin/plugin_core.h"
#include "interface/plugin_interfaces.h"
#include "testing/fake_host.h"
#include "testing/temp_dir.h"

namespace qm::testing {

constexpr char kSectorCode[] = "880001";
constexpr std::uint32_t kSectorNumber = 1;

constexpr float kUnwritten = -7777.5f;
constexpr float kGuard = 31337.25f;
constexpr std::size_t kGuardCount = 4;

class SectorFixture {
 public:
  // Writes the history file with one membership row per `members` entry,
  // (code, first date, last date), of sector kSectorNumber, and initialises
  // a new plug-in object with the host.
  struct Member {
    std::string code;
    std::uint32_t first;
    std::uint32_t last;
  };
  explicit SectorFixture(const std::vector<Member>& members);
  // Releases the plug-in object.
  ~SectorFixture();
  SectorFixture(const SectorFixture&) = delete;
  SectorFixture& operator=(const SectorFixture&) = delete;

  // Gives output `id` of `context` a buffer for its bars plus the guard.
  static void AddBuffer(FakeCalcContext& context, int id);
  // The bars' part of the buffer of output `id`.
  static std::vector<float> Bars(const FakeCalcContext& context, int id);
  // True when the guard floats after the bars of output `id` are intact.
  static bool GuardIntact(const FakeCalcContext& context, int id);

  // The plug-in object's core, which groups made by the test share.
  CoreRef core() const;

  TempDir root;
  FakeHost host;
  FakeSecurity sector{kSectorCode};
  PluginMain* plugin = nullptr;
};

// An output table that hands out the ids of a list in order, so that
// positions can share an id; it records the ids withdrawn.
class ListedIdTable : public OutputTable {
 public:
  explicit ListedIdTable(std::vector<int> ids) : ids_(std::move(ids)) {}
  int QM_CALL RegisterOutput(IndicatorSet*) override { return ids_.at(next_++); }
  void QM_CALL UnregisterOutput(int id) override { unregistered.push_back(id); }
  int QM_CALL FindOutput(const char*, int*) override { return 0; }
  std::vector<int> unregistered;

 private:
  std::vector<int> ids_;
  std::size_t next_ = 0;
};

}  // namespace qm::testing

#endif  // QUILLMARK_TESTING_SECTOR_FIXTURE_H_
