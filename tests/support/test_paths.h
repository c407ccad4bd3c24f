#pragma once
// Where the files the tests read are: the project's tests/data folder and
// the build's run-files folder (textures, demo map). The two absolute paths
// are compiled into one small file of their own (test_paths.cpp), so that
// every other test object is the same whichever folder the project is
// cloned to and built in, and a compiler cache shares it between clones.
namespace cme::test {

const char* TestDataDir();
const char* RunFilesDir();

}  // namespace cme::test
