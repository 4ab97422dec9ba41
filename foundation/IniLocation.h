#pragma once
// Where the settings folder came from: default, the stored value, the
// command line. Stored by ordinal: append only.
enum class TIniLoc { ilNormal, ilValueStore, ilCommand };
