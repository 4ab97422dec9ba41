#pragma once
// The records of Preferences.h declared only, for headers that pass them on
// by reference.
struct TDateSelection;
struct TProxyParams;
struct TTnCopySettings;
struct TTnSecCopySettings;
struct TTnViewSettings;
struct TTnStartSettings;
struct TTnShutdownSettings;
struct TTnLogSettings;
struct TTnOtherSettings;
struct TTnDirectories;
struct TTnSettings;
