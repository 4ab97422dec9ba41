#pragma once
// What the desktop's accessibility bus says about assistive technology.

// True when the session bus answers that a screen reader runs; false when
// it says no, when there is no session bus or no answer within timeoutMs.
bool ScreenReaderEnabled(int timeoutMs = 1000);
