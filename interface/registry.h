// The host's indicator registry: output ids, formula outputs and the two
// catalogues that indicator groups and chart indicators are filed with.
// Padding operations as in host_app.h.
//
// Threads: OnStage, which the host calls one at a time with Initialize and
// Release, files the groups and the chart indicator (the catalogues and
// their operations). The output table serves the groups and their sets: a
// set's output ids are registered as it is made and withdrawn as its group
// ends, and a computation looks formula outputs up; both may happen on any
// of the host's threads, several at once (indicator_interfaces.h).
//
// Ownership: the registry, the output table and the catalogues are the
// host's; the plug-in never releases them. A group or indicator handed to
// AddGroup or AddIndicator is the host's from that call on.
#ifndef QUILLMARK_INTERFACE_REGISTRY_H_
#define QUILLMARK_INTERFACE_REGISTRY_H_

#include "interface/host_app.h"

namespace qm {

// The host's registry of indicators and their outputs.
class IndicatorRegistry {
 public:
  virtual void QM_CALL Unused0() {}
  virtual void QM_CALL Unused1() {}
  virtual void QM_CALL Unused2() {}
  virtual void QM_CALL Unused3() {}
  virtual void QM_CALL Unused4() {}
  // 5: the table of output ids and formula outputs; owned by the host. Any
  // thread.
  virtual OutputTable* QM_CALL GetOutputTable() = 0;
  // 6: the catalogue of indicator groups; owned by the host. Called in OnStage.
  virtual GroupCatalog* QM_CALL GetGroupCatalog() = 0;
  // 7: the catalogue of chart indicators; owned by the host. Called in OnStage.
  virtual IndicatorCatalog* QM_CALL GetIndicatorCatalog() = 0;

 protected:
  ~IndicatorRegistry() = default;
};

// Output ids of computing sets, and the host's named formula outputs.
class OutputTable {
 public:
  virtual void QM_CALL Unused0() {}
  virtual void QM_CALL Unused1() {}
  virtual void QM_CALL Unused2() {}
  virtual void QM_CALL Unused3() {}
  // 4: a new output id for an output of `set` (one id per call). `set` stays
  // its group's; the host keeps the pointer until the id is withdrawn. Any
  // thread.
  virtual int QM_CALL RegisterOutput(IndicatorSet* set) = 0;
  // 5: withdraws output `id`. Any thread.
  virtual void QM_CALL UnregisterOutput(int id) = 0;
  // 6: nonzero when formula output `name` exists; *field (preset to -1 by the
  // caller) then holds its DaySeries field number. `name` and `field` are the
  // caller's, used during the call. Any thread, several at once.
  virtual int QM_CALL FindOutput(const char* name, int* field) = 0;

 protected:
  ~OutputTable() = default;
};

// Where indicator groups are filed; the host owns what it is given.
class GroupCatalog {
 public:
  virtual void QM_CALL Unused0() {}
  virtual void QM_CALL Unused1() {}
  virtual void QM_CALL Unused2() {}
  // 3: files `group` under `category`. The group is the host's from this call
  // on, and the host ends it with its Release. The host gives no result: a
  // host may leave anything in the result register, so none is declared.
  // Called in OnStage.
  virtual void QM_CALL AddGroup(IndicatorGroup* group, int category) = 0;
  virtual void QM_CALL Unused4() {}
  virtual void QM_CALL Unused5() {}
  virtual void QM_CALL Unused6() {}
  // 7: the id of category `name` (one id per name), created when `create` is 1.
  // `name` is the caller's, read during the call. Called in OnStage.
  virtual int QM_CALL GetCategory(const char* name, int create) = 0;

 protected:
  ~GroupCatalog() = default;
};

// Where chart indicators are filed; the host owns what it is given.
class IndicatorCatalog {
 public:
  virtual void QM_CALL Unused0() {}
  // 1: the id of category `name`, created when `create` is 1. `name` is the
  // caller's, read during the call. Called in OnStage.
  virtual int QM_CALL GetCategory(const char* name, int create) = 0;
  // 2: files `indicator` under `category`. The indicator is the host's from
  // this call on, and the host ends it with its Release. No result, as AddGroup.
  // Called in OnStage.
  virtual void QM_CALL AddIndicator(ChartIndicator* indicator, int category) = 0;

 protected:
  ~IndicatorCatalog() = default;
};


}  // namespace qm

#endif  // QUILLMARK_INTERFACE_REGISTRY_H_
