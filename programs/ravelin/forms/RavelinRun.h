#pragma once
// The restore program from its process arguments to its exit code: the
// translation, the application, the window and the event loop. There is
// no unattended mode: without a display the program says so and ends with 1.
// An interrupt (SIGINT, SIGTERM: the session ends) closes the window, which
// saves the settings.

namespace ravelin {

int RunRavelin(int argc, char** argv);

}  // namespace ravelin
