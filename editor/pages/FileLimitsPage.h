#pragma once
// The page "Files" of the selected source entry: its file-name filter, the
// attribute conditions, the size limits and the time slot. Each change goes
// into the entry at once and asks for a recount (EntrySelectionChanged);
// the time slot's dates take effect with "Apply settings". An invalid size
// is refused with a message and leaves the limit as it was.
//
// GUI thread only.

#include "editor/pages/TaskPage.h"

class QCheckBox;
class QComboBox;
class QDateEdit;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTimeEdit;
class TExtensionList;

class TFileLimitsPage : public TTaskPage {
  Q_OBJECT
public:
  explicit TFileLimitsPage(TBackupTask& task, QWidget* parent = nullptr);

  // Reads a size field: false (with a message) when it holds no size.
  bool ReadMinSize();
  bool ReadMaxSize();

  // Filter
  QComboBox* cbFilterMode;
  QLineEdit* edFilter;
  QCheckBox* cbRegular;
  QPushButton* CopyBtn;
  // "Settings" (the filter dialog), "Files" for an entry of chosen files.
  QPushButton* FilterBtn;
  // Attributes: "Only" and "Not" for archive, read-only, hidden, system.
  QCheckBox* cbOnly[4];
  QCheckBox* cbNot[4];
  // Size
  QGroupBox* gbSize;
  QRadioButton* rbSzAll;
  QRadioButton* rbSzSmaller;
  QRadioButton* rbSzLarger;
  QRadioButton* rbSzBetween;
  QLineEdit* edMin;
  QLineEdit* edMax;
  // Time slot
  QComboBox* cbTimeSlot;
  QGroupBox* rgTimeSelect;
  QRadioButton* rbModified;
  QRadioButton* rbCreated;
  QRadioButton* rbBoth;
  QDateEdit* FromDate;
  QDateEdit* ToDate;
  QTimeEdit* FromTime;
  QSpinBox* edDays;
  QLabel* laSince;
  QPushButton* bbApplyTimeslot;
  QPushButton* CopyTimeBtn;

signals:
  // The entry's selection changed: the form renews its text and counts.
  void EntrySelectionChanged(int index);

protected:
  void LoadControls() override;

private:
  TExtensionList* Entry() const { return SelectedEntry(); }
  void EntryChanged();
  void ApplyFilter();
  void CopyFilterFromPrevious();
  void EditFilterSettings();
  void AttributeClick(int index, bool only);
  void SizeModeClick(int mode);
  void SizeFieldExit(bool minimum);
  void TimeSlotLayout();
  void cbTimeSlotCloseUp(int index);
  void ApplyTimeSlot();
  void CopyTimeFromPrevious();
  bool ReadSize(QLineEdit* field, qint64& value);

};
