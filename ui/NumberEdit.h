#pragma once
// Edit controls for numbers: TNumberEdit (a 64-bit integer in a base, or
// byte by byte), TRangeEdit (with a range checked on leaving), TFloatEdit
// (a floating-point value) and TNumUpDown (two arrow buttons bound to one
// of them). The texts are made by NumberText.h.

#include "NumberText.h"

#include <QLineEdit>
#include <QPointer>

// Common base: alignment, the filter of typed characters and the step.
class TCustomNumEdit : public QLineEdit {
  Q_OBJECT
public:
  explicit TCustomNumEdit(QWidget* parent = nullptr);

  Qt::Alignment Alignment() const { return alignment(); }
  void SetAlignment(Qt::Alignment a) { setAlignment(a); }

  // Whether a typed character is taken; the base takes every one.
  virtual bool IsValidChar(QChar ch);
  // One step of the up-down buttons; the base does nothing.
  virtual void IncrementValue(qint64 delta);

signals:
  // After leaving the control, unless the leave was refused.
  void exited();

protected:
  void keyPressEvent(QKeyEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  // Reads and normalises the text when the user leaves; false keeps the
  // focus in the edit and suppresses exited().
  virtual bool LeaveField() { return true; }
};

class TNumberEdit : public TCustomNumEdit {
  Q_OBJECT
public:
  explicit TNumberEdit(QWidget* parent = nullptr);

  qint64 Value();
  virtual void SetValue(qint64 value);
  // The last read had an unreadable group (counted as 0).
  bool CheckError() const { return FConvertError; }

  const TNumberFormat& Format() const { return FFormat; }
  TNumMode NumMode() const { return FFormat.NumMode; }
  void SetNumMode(TNumMode mode);
  void SetBits(int bits);
  void SetDigits(int digits);
  void SetGroupDigits(int group);
  void SetPrefix(bool prefix);
  void SetBytes(bool bytes);

  bool IsValidChar(QChar ch) override;
  void IncrementValue(qint64 delta) override;
  bool LeaveField() override;

protected:
  void keyReleaseEvent(QKeyEvent* event) override;
  qint64 ReadText();
  void WriteText();

private:
  void SetFormat(const TNumberFormat& format);

  TNumberFormat FFormat;
  TNumMode FInpNumMd = TNumMode::nmDecimal;
  bool FConvertError = false;
  qint64 FValue = 0;
};

class TRangeEdit : public TNumberEdit {
  Q_OBJECT
public:
  explicit TRangeEdit(QWidget* parent = nullptr);

  qint64 MinValue() const { return FMinValue; }
  qint64 MaxValue() const { return FMaxValue; }
  void SetMinValue(qint64 v);
  void SetMaxValue(qint64 v);
  bool RangeCheck() const { return FRangeCheck; }
  void SetRangeCheck(bool on) { FRangeCheck = on; }
  bool RangeError() const { return FRangeError; }

  void SetValue(qint64 value) override;
  // A value outside the range beeps, shows "Range check error (min .. max)"
  // and keeps the focus.
  bool LeaveField() override;

private:
  qint64 FMinValue = 0;
  qint64 FMaxValue = 100;
  bool FRangeCheck = true;
  bool FRangeError = false;
};

class TFloatEdit : public TCustomNumEdit {
  Q_OBJECT
public:
  explicit TFloatEdit(QWidget* parent = nullptr);

  // Reads the text; an unreadable one shows "'…' is not a valid floating
  // point value" and leaves the value as it was.
  double Value();
  void SetValue(double value);

  TNumFloatFormat FloatFormat() const { return FFloatFormat; }
  void SetFloatFormat(TNumFloatFormat f);
  void SetDigits(int digits);
  void SetDecimal(int decimals);
  void SetThSeparator(QChar sep);
  double StepMultiplier() const { return FStepMultiplier; }
  void SetStepMultiplier(double m) { FStepMultiplier = m; }

  bool IsValidChar(QChar ch) override;
  void IncrementValue(qint64 delta) override;
  bool LeaveField() override;

protected:
  void keyReleaseEvent(QKeyEvent* event) override;

private:
  bool ReadText(bool report);
  void WriteText();

  double FValue = 0;
  TNumFloatFormat FFloatFormat = TNumFloatFormat::ffFixed;
  int FDigits = 10;
  int FDecimal = 2;
  QChar FThSeparator;
  double FStepMultiplier = 1.0;
};

enum class TUDAlignButton { udLeft, udRight };

// Two small arrow buttons beside a number edit: one step per click, and the
// plus and minus keys.
class TNumUpDown : public QWidget {
  Q_OBJECT
public:
  explicit TNumUpDown(QWidget* parent = nullptr);

  TCustomNumEdit* Associate() const { return FAssociate; }
  // Binds the edit (same parent only); raises Exception when another
  // up-down of the parent already serves it.
  void SetAssociate(TCustomNumEdit* edit);
  int Increment() const { return FIncrement; }
  void SetIncrement(int increment) { FIncrement = increment; }
  TUDAlignButton AlignButton() const { return FAlignButton; }
  void SetAlignButton(TUDAlignButton align);

  void StepUp();
  void StepDown();

signals:
  void upClicked();
  void downClicked();

protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

private:
  QRect UpRect() const;
  QRect DownRect() const;
  void PlaceBesideEdit();

  QPointer<TCustomNumEdit> FAssociate;
  int FIncrement = 1;
  bool FUpPressed = false;
  bool FDownPressed = false;
  TUDAlignButton FAlignButton = TUDAlignButton::udRight;
};
