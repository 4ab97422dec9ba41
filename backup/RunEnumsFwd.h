#pragma once
// The run enumerations of RunEnums.h declared only, for headers that pass
// them on without naming a member.
enum class TAction;
enum class TBuStatus;
enum class TBuResult;
