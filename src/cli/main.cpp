// cbm: the map tool of the cube map editor.
#include <cstdio>

#include "cli/map_tool.h"

int main(int argc, char** argv) { return cme::RunMapTool(argc, argv, stdout, stderr); }
