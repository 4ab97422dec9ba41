#pragma once
// The starter from its process arguments to its exit code: the settings,
// the translation and, for "/force", the batch start, which needs no
// display; its errors and log go to standard error as well. Only the
// end-action question of "/prompt" opens a window, and only on a display.

namespace brisken {

int RunBrisken(int argc, char** argv);

}  // namespace brisken
