#pragma once
// Kinds, buttons and results of the suite's message boxes; the boxes
// themselves are in MessageBoxes.h.

#include "foundation/EnumSet.h"

#include <QtGlobal>

// Stored by ordinal: append only.
enum class TMsgDialogType : quint8 {
  mdtInformation,
  mdtWarning,
  mdtError,
  mdtConfirm,
  mdtConfirmError,
  mdtConfirmRetry,
  mdtConfirmCancel,
  mdtConfirmYesNo,
  mdtCustom
};

enum class TModalResult {
  mrNone = 0, mrOk = 1, mrCancel = 2, mrAbort = 3, mrRetry = 4, mrIgnore = 5,
  mrYes = 6, mrNo = 7, mrAll = 8, mrNoToAll = 9, mrYesToAll = 10, mrClose = 11
};

enum class TMsgDlgBtn { mbYes, mbNo, mbOK, mbCancel, mbAbort, mbRetry, mbIgnore, mbAll, mbNoToAll, mbYesToAll, mbHelp, mbClose };
using TMsgDlgButtons = TEnumSet<TMsgDlgBtn>;
enum class TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };
// Which monitor a box appears on.
enum class TDefaultMonitor { dmDesktop, dmPrimary, dmMainForm, dmActiveForm };
