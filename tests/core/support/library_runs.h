#ifndef VELMARQ_TESTS_SUPPORT_LIBRARY_RUNS_H_
#define VELMARQ_TESTS_SUPPORT_LIBRARY_RUNS_H_

#include <string>

#include "velmarq/env/env.h"

namespace velmarq::test {

// The runs against a target library as the local processing service makes them, each holding the
// target's lock, with one reader thread, so that the calls come in the same order in every run
// and a fault or a stop at the n-th call meets the same step each time.

// Imports the source folder `sources` (emptied folders removed): scan, index lookup or, without a
// usable index, the hashing of the target, plan in dated folders, execution.
void importIntoLibrary(Env& env, const std::string& sources, const std::string& target,
                       const std::string& cachePath);

// "Refresh target index": organises "_unknown", hashes the target, writes the index.
void checkLibrary(Env& env, const std::string& target, const std::string& cachePath);

}  // namespace velmarq::test

#endif  // VELMARQ_TESTS_SUPPORT_LIBRARY_RUNS_H_
