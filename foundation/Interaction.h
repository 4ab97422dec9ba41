#pragma once
// How a job started automatically or from the command line ends and prompts.
// Stored by ordinal in task and settings files: append only.
enum class TInteraction { iaPrompt, iaDelay, iaQuiet, iaErrorPrompt, iaQuietError, iaNone };
