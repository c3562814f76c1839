// What a build of qmhost is: the project's version and the commit it was
// built from, which `qmhost --version` reports.
#ifndef QUILLMARK_REFHOST_CLI_BUILD_INFO_H_
#define QUILLMARK_REFHOST_CLI_BUILD_INFO_H_

namespace qm::refhost {

// The project's version, "1.2.3"; static text.
const char* BuildVersion();
// The commit's full id, followed by "-modified" when the build's tracked
// files differed from it, or "unknown" for sources outside a git checkout;
// static text.
const char* BuildCommit();

}  // namespace qm::refhost

#endif  // QUILLMARK_REFHOST_CLI_BUILD_INFO_H_
