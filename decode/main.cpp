// pictavo-decode: decodes one frame of a file whose decoder must not run
// inside the calling program. Started by the loader, never by hand.

#include "imaging/readers/isolated_run.h"

int main(int argc, char** argv) { return pictavo::formats::ServeIsolatedDecode(argc, argv); }
