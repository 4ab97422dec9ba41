#pragma once
// What is done with the computer after a run. Stored by ordinal in task and
// settings files: append only.
enum class TDownMode { dmNone, dmPowerOff, dmShutdown, dmLogOff, dmRestart, dmIdleOff, dmHybrid };
enum class TSuspendMode { smNone, smStandby, smHibernate };
