// The conformance host's report: the steps of the tests told in plain
// words, ending with the table of what the groups computed for the fixture
// sector (conformance_host --report).
#ifndef QUILLMARK_TESTS_CONFORMANCE_REPORT_H_
#define QUILLMARK_TESTS_CONFORMANCE_REPORT_H_

namespace conformance {

// Prints the report to standard output; 0, or 1 when the library could not
// be used.
int Report();

}  // namespace conformance

#endif  // QUILLMARK_TESTS_CONFORMANCE_REPORT_H_
