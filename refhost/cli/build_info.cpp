// The two generated headers are read here only, so that a new commit
// recompiles this one file.
#include "refhost/cli/build_info.h"

#include "quillmark_commit.h"
#include "quillmark_version.h"

namespace qm::refhost {

const char* BuildVersion() { return QM_VERSION; }
const char* BuildCommit() { return QM_COMMIT; }

}  // namespace qm::refhost
