/*
 * Hands out two folder paths that the build defines as macros.
 */
#include "support/test_paths.h"

namespace cme::test {

const char* TestDataDir() { return CME_TESTDATA_DIR; }
const char* RunFilesDir() { return CME_RUN_FILES_DIR; }

}  // namespace cme::test
