#pragma once
// The mail-profile program from its process arguments to its exit code:
// the settings, the translation and, for "/force", the unattended backup,
// which needs no display and shows no window (its errors go to standard
// error, and the exit code tells the caller); else the main window.

namespace quillon {

int RunQuillon(int argc, char** argv);

}  // namespace quillon
